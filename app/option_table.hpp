// The options as one table. Each row is an option: its long name (also its
// name in the configuration file), its kind, the field of the settings
// (kelvaro::Options) its value goes to, what its value must be and its help
// lines. The command line, the usage's Options section and the configuration
// file are all read through the table, so an option is added by adding its
// row.
#pragma once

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
  choice,  // one of `choices`, stored as the Charset of its index (a Charset field)
  flag,    // on or off (a bool field): --NAME, --no-NAME; in the file yes or no
};

// The field of the settings that an option's value goes to.
using OptionField =
    std::variant<std::string Options::*, int Options::*, bool Options::*, Charset Options::*>;

struct OptionRow {
  std::string_view name = {};  // without the "--"
  OptionKind kind = OptionKind::text;
  OptionField field = {};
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
  int (*high_once_all_read)(const Options&) = nullptr;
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
struct CommandLine {
  Options values{};  // the options given, over the settings' defaults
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

// One entry of the usage's Options section: `left` (such as "--bell=N") and
// its help lines beside it, from column 20.
std::string usage_entry(std::string_view left, std::string_view help);

}  // namespace option_detail

// Reads the arguments after argv[0]: the table's options as --NAME=VALUE or
// --NAME VALUE (a flag as --NAME or --no-NAME), --config=FILE, --no-config,
// --help and --version. The first argument that is wrong ends the reading,
// with `refusal` set.
CommandLine read_command_line(std::span<const OptionRow> table, int argc, const char* const* argv);

// The settings in force, from the lowest to the highest: the defaults that
// `settings` holds, the file's lines (`file_name` names the file in the
// messages), the options of the command line; then the checks that need all
// of them. Returns the message (one line) that refuses them, else nothing.
// Every line of the file is checked, also one whose setting the command line
// or the environment overrides.
std::string settle_options(std::span<const OptionRow> table, const CommandLine& cli,
                           std::string_view file_name, const std::vector<ConfigLine>& file,
                           Options& settings);

// The usage's Options section, without its heading: a row for each option,
// then --config and --no-config.
std::string options_usage(std::span<const OptionRow> table);

}  // namespace kelvaro
