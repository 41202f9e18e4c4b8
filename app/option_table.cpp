/*
 * Finds options by name in a table of rows and turns their text into typed settings, from the
 * command line and from configuration lines alike. Both go through the same lookup and the same
 * storing step, so a value is judged by one rule wherever it was written. The command line is read
 * first into its own set of values, with a note of which rows were given; settling then lays the
 * file's values over the defaults and the given ones over those, and checks the bounds that depend
 * on other settings. Errors travel back as message text, where empty or nothing means success. The
 * usage text is built from the same rows.
 */
#include "app/option_table.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "platform/ascii.hpp"

namespace kelvaro {
namespace {

// The whole text must be the number: "12x" stops before the end and is refused, as are a leading
// blank or plus sign and a value too big for an int. Both bounds are allowed values.
std::optional<int> whole_number(std::string_view text, int low, int high) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || stop != end || n < low || n > high) return std::nullopt;
  return n;
}

// Whether the two are the same word, letter case aside (ASCII letters only).
bool same_word(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so "o" does not match "on".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return platform::ascii_lower(static_cast<unsigned char>(x)) ==
           platform::ascii_lower(static_cast<unsigned char>(y));
  });
}

// yes/no, true/false, on/off, 1/0, letter case aside.
std::optional<bool> flag_word(std::string_view text) {
  for (const std::string_view yes : {"yes", "true", "on", "1"})
    if (same_word(text, yes)) return true;
  for (const std::string_view no : {"no", "false", "off", "0"})
    if (same_word(text, no)) return false;
  return std::nullopt;
}

// "a, b or c".
std::string choice_list(std::span<const std::string_view> choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The last choice is joined with "or", the ones between with a comma: with three choices, i =
    // 1 adds ", " and i = 2 adds " or ".
    if (i > 0) out += i + 1 == choices.size() ? " or " : ", ";
    out += choices[i];
  }
  return out;
}

// "takes WHAT, not 'VALUE'".
std::string takes_not(std::string_view what, std::string_view value) {
  std::string out = "takes ";
  out.append(what).append(", not '").append(value).append("'");
  return out;
}

std::string unknown_argument(std::string_view arg) {
  return "kelvaro: unknown argument '" + shown(arg) +
         "'\n"
         "Try 'kelvaro --help' for more information.\n";
}

// The pointer goes into the table itself, not to a copy: callers subtract table.data() from it to
// get the row's index. If two rows share a name, the first is found.
const OptionRow* find_option(std::span<const OptionRow> table, std::string_view name) {
  for (const OptionRow& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

// Stores `value` (as the command line or the file gives it) in the row's
// field. Nothing when it was taken; else what is wrong with it, as the
// message goes on after the option's name ("takes 1, 2 or 3, not '4'").
std::optional<std::string> store_option(const OptionRow& row, std::string_view value,
                                        Options& settings) {
  // The kind decides which member pointer is taken out of the row's field, so the two must agree
  // in the table; std::get throws on a mismatch. When a fault is returned, the settings are
  // unchanged.
  switch (row.kind) {
    case OptionKind::text:
      if (value.empty()) return "needs " + std::string(row.takes);
      settings.*std::get<std::string Options::*>(row.field) = std::string(value);
      return std::nullopt;
    case OptionKind::number:
      if (const std::optional<int> n = whole_number(value, row.low, row.high)) {
        settings.*std::get<int Options::*>(row.field) = *n;
        return std::nullopt;
      }
      return takes_not(row.takes, value);
    case OptionKind::choice:
      for (std::size_t i = 0; i < row.choices.size(); ++i) {
        if (row.choices[i] != value) continue;
        // The position in the row's choices becomes the enum value, so they must stand in the
        // order of Charset: the third one, i = 2, gives Charset::latin1. Unlike flag words,
        // choices must match in letter case.
        settings.*std::get<Charset Options::*>(row.field) = static_cast<Charset>(i);
        return std::nullopt;
      }
      return takes_not(choice_list(row.choices), value);
    case OptionKind::flag:
      if (const std::optional<bool> on = flag_word(value)) {
        settings.*std::get<bool Options::*>(row.field) = *on;
        return std::nullopt;
      }
      return takes_not("yes or no", value);
  }
  return std::nullopt;
}

}  // namespace

namespace option_detail {

std::string usage_entry(std::string_view left, std::string_view help) {
  constexpr std::size_t kHelpColumn = 20;
  std::string out = "  ";
  out += left;
  bool first = true;
  while (!help.empty()) {
    const std::size_t end = help.find('\n');
    const std::string_view line = help.substr(0, end);
    help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
    // The first help line beside the option when there is room for it, with
    // at least one blank between; else under it, as every further line.
    if (!first || out.size() + 1 > kHelpColumn) {
      out += '\n';
      out.append(kHelpColumn, ' ');
    } else {
      // For "--bell=N", out holds 10 characters with its indent, so 10 blanks lead to the help
      // column. An entry of 19 characters still gets one blank; one of 20 sends its help to the
      // next line.
      out.append(kHelpColumn - out.size(), ' ');
    }
    out += line;
    first = false;
  }
  out += '\n';
  return out;
}

}  // namespace option_detail

CommandLine read_command_line(std::span<const OptionRow> table, int argc, const char* const* argv) {
  CommandLine cli;
  // One slot for each row, in table order; settle_options indexes it the same way, so both must be
  // called with the same table.
  cli.given.resize(table.size());
  const auto refuse = [&](std::string message) {
    cli.refusal = "kelvaro: " + std::move(message) + "\n";
    return cli;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "--help") {
      cli.help = true;
      continue;
    }
    if (arg == "--version") {
      cli.version = true;
      continue;
    }
    if (arg == "--no-config") {
      cli.config = ConfigChoice::none;
      // Drops the path of an earlier --config, so whichever of the two comes last decides.
      cli.config_path.clear();
      continue;
    }
    const std::string_view name = arg.substr(0, arg.find('='));
    // Tells "--name=" (a value that is empty) from "--name" (no value yet): without "=", find
    // gives npos and name is the whole argument.
    const bool has_value = name.size() < arg.size();
    const std::string_view inline_value = has_value ? arg.substr(name.size() + 1) : "";
    const OptionRow* row = name.starts_with("--") ? find_option(table, name.substr(2)) : nullptr;
    const OptionRow* negated =
        name.starts_with("--no-") ? find_option(table, name.substr(5)) : nullptr;
    // Only flags can be negated, so "--no-" before the name of any other kind ends up as an
    // unknown argument.
    if (negated != nullptr && negated->kind != OptionKind::flag) negated = nullptr;
    if (name != "--config" && row == nullptr && negated == nullptr) {
      cli.refusal = unknown_argument(arg);
      return cli;
    }
    if ((row != nullptr && row->kind == OptionKind::flag) || negated != nullptr) {
      if (has_value) return refuse(shown(name) + " " + takes_not("no value", shown(inline_value)));
      // A reference, not a copy, because its address gives the row's index below. A row whose own
      // name matches goes before the negated reading.
      const OptionRow& flag = row != nullptr ? *row : *negated;
      cli.values.*std::get<bool Options::*>(flag.field) = row != nullptr;
      // An empty string still counts as given; that is how --no-NAME can turn off a flag which the
      // file turned on.
      cli.given[static_cast<std::size_t>(&flag - table.data())] = std::string();
      continue;
    }
    std::string_view value = inline_value;
    if (!has_value) {
      if (i + 1 >= argc || argv[i + 1] == nullptr) return refuse(shown(name) + " needs a value");
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // "--", and the loop then skips it.
      value = argv[++i];
    }
    if (row == nullptr) {  // --config
      if (value.empty()) return refuse("--config needs the name of a file");
      cli.config = ConfigChoice::named;
      cli.config_path = std::string(value);
      continue;
    }
    if (const std::optional<std::string> fault = store_option(*row, value, cli.values))
      return refuse(shown(name) + " " + shown(*fault));
    // A repeated option overwrites both its value and this text, so the last one wins and messages
    // quote that one.
    cli.given[static_cast<std::size_t>(row - table.data())] = std::string(value);
  }
  return cli;
}

// On a refusal the settings may already hold part of the file's or command line's values, so they
// are only fit for use when the result is empty.
std::string settle_options(std::span<const OptionRow> table, const CommandLine& cli,
                           std::string_view file_name, const std::vector<ConfigLine>& file,
                           Options& settings) {
  // Where each row's value was set, for the checks at the end: its name as
  // the messages give it, and the value as it was written.
  struct Origin {
    std::string where;
    std::string value;
  };
  std::vector<std::optional<Origin>> origin(table.size());
  for (const ConfigLine& line : file) {
    const std::string where = std::string(file_name) + ":" + std::to_string(line.number) + ": ";
    if (!line.fault.empty()) return "kelvaro: " + where + line.fault + "\n";
    const OptionRow* row = find_option(table, line.name);
    if (row == nullptr) return "kelvaro: " + where + "unknown setting '" + shown(line.name) + "'\n";
    // The line is stored in a copy first, so that a value the environment overrides is still
    // checked but can be thrown away without touching the settings.
    Options checked = settings;
    if (const std::optional<std::string> fault = store_option(*row, line.value, checked))
      return "kelvaro: " + where + shown(row->name) + " " + shown(*fault) + "\n";
    if (row->file_yields_to != nullptr) {
      const char* env = std::getenv(row->file_yields_to);
      // Leaves the origin unset too, so the row does not count as set by the file in the last
      // check.
      if (env != nullptr && *env != '\0') continue;
    }
    settings = std::move(checked);
    origin[static_cast<std::size_t>(row - table.data())] = Origin{where + line.name, line.value};
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!cli.given[i]) continue;
    // Only the fields of given rows are copied. Taking cli.values whole would put its defaults
    // over the file: with bell set in the file and just --spacing=2 given, bell must keep the
    // file's value.
    std::visit([&](auto member) { settings.*member = cli.values.*member; }, table[i].field);
    origin[i] = Origin{"--" + std::string(table[i].name), *cli.given[i]};
  }
  // Runs after both sources are merged, since a bound may depend on a setting that came from the
  // other one. Rows left at their default have no origin and are not checked.
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionRow& row = table[i];
    if (row.high_once_all_read == nullptr || !origin[i]) continue;
    const int value = settings.*std::get<int Options::*>(row.field);
    const int high = row.high_once_all_read(settings);
    if (value <= high) continue;
    // The bound worked out from the settings is added in brackets, so that the message shows the
    // limit in force and not just the row's general wording.
    const std::string takes = std::string(row.takes) + " (" + std::to_string(high) + ")";
    return "kelvaro: " + shown(origin[i]->where) + " " + shown(takes_not(takes, origin[i]->value)) +
           "\n";
  }
  return {};
}

std::string options_usage(std::span<const OptionRow> table) {
  std::string out;
  for (const OptionRow& row : table) {
    // A flag is listed once for both its forms, as "--[no-]NAME"; the other kinds show the
    // placeholder of their value after "=".
    std::string left = row.kind == OptionKind::flag ? "--[no-]" : "--";
    left += row.name;
    if (row.kind != OptionKind::flag) left.append("=").append(row.arg);
    out += option_detail::usage_entry(left, row.help);
  }
  // These two are handled by name in read_command_line and have no row in the table, so their
  // entries are added by hand.
  out += option_detail::usage_entry("--config=FILE",
                                    "read the settings from FILE, not the usual file (below)");
  out += option_detail::usage_entry("--no-config", "read no configuration file");
  return out;
}

}  // namespace kelvaro
