// The options as one table. Each row is an option: its long name (also its
// name in the configuration file), its kind, the field of the settings its
// value goes to, what its value must be and its help lines. The command line,
// the usage's Options section and the configuration file are all read
// through the table, so an option is added by adding its row.
//
// The settings are any struct with default member values (the program's is
// kelvaro::Options); the functions here are templates over it.
#pragma once

#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/config_file.hpp"
#include "app/options.hpp"

namespace kelvaro {

enum class OptionKind {
  text,    // a path or a command: any value but an empty one (a std::string field)
  number,  // a whole number from `low` to `high` (an int field)
  choice,  // one of `choices`, stored as its index (an int or a Charset field)
  flag,    // on or off (a bool field): --NAME, --no-NAME; in the file yes or no (flag_word)
};

// A choice is stored as its index, in an int or as the Charset it names.
template <class S>
using OptionField = std::variant<std::string S::*, int S::*, bool S::*, Charset S::*>;

template <class S>
struct OptionRow {
  std::string_view name = {};  // without the "--"
  OptionKind kind = OptionKind::text;
  OptionField<S> field = {};
  std::string_view arg = {};  // the value's placeholder in the usage (DEST, N); none for a flag
  // What the value must be, as the messages say it: a text option "needs"
  // it, a number "takes" it. A choice's and a flag's are made from the kind.
  std::string_view takes = {};
  int low = 0;
  int high = 0;
  std::span<const std::string_view> choices = {};
  // A number whose upper bound depends on other settings: given all of them,
  // the highest value allowed. Checked once the file and the command line
  // have both been read.
  int (*high_once_all_read)(const S&) = nullptr;
  // An environment variable that wins over the file's value (but not over the
  // command line's) while it is set and not empty.
  const char* file_yields_to = nullptr;
  std::string_view help = {};  // the usage's lines for it, '\n' between them
};

// Where the configuration file comes from.
enum class ConfigChoice {
  usual,  // the usual place (default_config_path), when there is one
  named,  // --config=FILE: FILE, which must exist
  none,   // --no-config
};

// What the command line says, before the configuration file is read.
template <class S>
struct CommandLine {
  S values{};  // the options given, over the settings' defaults
  // For each row of the table: the value as given on the command line (for
  // a flag, empty), or nothing when the option was not given.
  std::vector<std::optional<std::string>> given;
  bool help = false;
  bool version = false;
  ConfigChoice config = ConfigChoice::usual;
  std::string config_path;  // with ConfigChoice::named
  std::string refusal;      // not empty: the message (whole lines) that refuses it
};

namespace option_detail {

std::optional<int> whole_number(std::string_view text, int low, int high);
// yes/no, true/false, on/off, 1/0, letter case aside.
std::optional<bool> flag_word(std::string_view text);
// "a, b or c".
std::string choice_list(std::span<const std::string_view> choices);
// "takes WHAT, not 'VALUE'".
std::string takes_not(std::string_view what, std::string_view value);
// One entry of the usage's Options section: `left` (such as "--bell=N") and
// its help lines beside it, from column 20.
std::string usage_entry(std::string_view left, std::string_view help);
std::string unknown_argument(std::string_view arg);

}  // namespace option_detail

template <class S>
const OptionRow<S>* find_option(std::span<const OptionRow<S>> table, std::string_view name) {
  for (const OptionRow<S>& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

// Stores `value` (as the command line or the file gives it) in the row's
// field. Nothing when it was taken; else what is wrong with it, as the
// message goes on after the option's name ("takes 1, 2 or 3, not '4'").
template <class S>
std::optional<std::string> store_option(const OptionRow<S>& row, std::string_view value,
                                        S& settings) {
  using namespace option_detail;
  switch (row.kind) {
    case OptionKind::text:
      if (value.empty()) return "needs " + std::string(row.takes);
      settings.*std::get<std::string S::*>(row.field) = std::string(value);
      return std::nullopt;
    case OptionKind::number:
      if (const std::optional<int> n = whole_number(value, row.low, row.high)) {
        settings.*std::get<int S::*>(row.field) = *n;
        return std::nullopt;
      }
      return takes_not(row.takes, value);
    case OptionKind::choice:
      for (std::size_t i = 0; i < row.choices.size(); ++i) {
        if (row.choices[i] != value) continue;
        if (const auto* set = std::get_if<Charset S::*>(&row.field)) {
          settings.** set = static_cast<Charset>(i);
        } else {
          settings.*std::get<int S::*>(row.field) = static_cast<int>(i);
        }
        return std::nullopt;
      }
      return takes_not(choice_list(row.choices), value);
    case OptionKind::flag:
      if (const std::optional<bool> on = flag_word(value)) {
        settings.*std::get<bool S::*>(row.field) = *on;
        return std::nullopt;
      }
      return takes_not("yes or no", value);
  }
  return std::nullopt;
}

// Reads the arguments after argv[0]: the table's options as --NAME=VALUE or
// --NAME VALUE (a flag as --NAME or --no-NAME), --config=FILE, --no-config,
// --help and --version. The first argument that is wrong ends the reading,
// with `refusal` set.
template <class S>
CommandLine<S> read_command_line(std::span<const OptionRow<S>> table, int argc,
                                 const char* const* argv) {
  using namespace option_detail;
  CommandLine<S> cli;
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
      cli.config_path.clear();
      continue;
    }
    const std::string_view name = arg.substr(0, arg.find('='));
    const bool has_value = name.size() < arg.size();
    const std::string_view inline_value = has_value ? arg.substr(name.size() + 1) : "";
    const OptionRow<S>* row = name.starts_with("--") ? find_option(table, name.substr(2)) : nullptr;
    const OptionRow<S>* negated =
        name.starts_with("--no-") ? find_option(table, name.substr(5)) : nullptr;
    if (negated != nullptr && negated->kind != OptionKind::flag) negated = nullptr;
    if (name != "--config" && row == nullptr && negated == nullptr) {
      cli.refusal = unknown_argument(arg);
      return cli;
    }
    if ((row != nullptr && row->kind == OptionKind::flag) || negated != nullptr) {
      if (has_value) return refuse(shown(name) + " " + takes_not("no value", shown(inline_value)));
      const OptionRow<S>& flag = row != nullptr ? *row : *negated;
      cli.values.*std::get<bool S::*>(flag.field) = row != nullptr;
      cli.given[static_cast<std::size_t>(&flag - table.data())] = std::string();
      continue;
    }
    std::string_view value = inline_value;
    if (!has_value) {
      if (i + 1 >= argc || argv[i + 1] == nullptr) return refuse(shown(name) + " needs a value");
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
    cli.given[static_cast<std::size_t>(row - table.data())] = std::string(value);
  }
  return cli;
}

// The settings in force, from the lowest to the highest: the defaults that
// `settings` holds, the file's lines (`file_name` names the file in the
// messages), the options of the command line; then the checks that need all
// of them. Returns the message (one line) that refuses them, else nothing.
// Every line of the file is checked, also one whose setting the command line
// or the environment overrides.
template <class S>
std::string settle_options(std::span<const OptionRow<S>> table, const CommandLine<S>& cli,
                           std::string_view file_name, const std::vector<ConfigLine>& file,
                           S& settings) {
  using namespace option_detail;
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
    const OptionRow<S>* row = find_option(table, line.name);
    if (row == nullptr) return "kelvaro: " + where + "unknown setting '" + shown(line.name) + "'\n";
    S checked = settings;
    if (const std::optional<std::string> fault = store_option(*row, line.value, checked))
      return "kelvaro: " + where + shown(row->name) + " " + shown(*fault) + "\n";
    if (row->file_yields_to != nullptr) {
      const char* env = std::getenv(row->file_yields_to);
      if (env != nullptr && *env != '\0') continue;
    }
    settings = std::move(checked);
    origin[static_cast<std::size_t>(row - table.data())] = Origin{where + line.name, line.value};
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!cli.given[i]) continue;
    std::visit([&](auto member) { settings.*member = cli.values.*member; }, table[i].field);
    origin[i] = Origin{"--" + std::string(table[i].name), *cli.given[i]};
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionRow<S>& row = table[i];
    if (row.high_once_all_read == nullptr || !origin[i]) continue;
    const int value = settings.*std::get<int S::*>(row.field);
    const int high = row.high_once_all_read(settings);
    if (value <= high) continue;
    const std::string takes = std::string(row.takes) + " (" + std::to_string(high) + ")";
    return "kelvaro: " + shown(origin[i]->where) + " " + shown(takes_not(takes, origin[i]->value)) +
           "\n";
  }
  return {};
}

// The usage's Options section, without its heading: a row for each option,
// then --config and --no-config.
template <class S>
std::string options_usage(std::span<const OptionRow<S>> table) {
  using namespace option_detail;
  std::string out;
  for (const OptionRow<S>& row : table) {
    std::string left = row.kind == OptionKind::flag ? "--[no-]" : "--";
    left += row.name;
    if (row.kind != OptionKind::flag) left.append("=").append(row.arg);
    out += usage_entry(left, row.help);
  }
  out += usage_entry("--config=FILE", "read the settings from FILE, not the usual file (below)");
  out += usage_entry("--no-config", "read no configuration file");
  return out;
}

}  // namespace kelvaro
