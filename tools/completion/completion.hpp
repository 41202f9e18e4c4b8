// The bash completion of the program's options, made from its table of
// options when the program is built, so that an option added to the table
// completes without more ado.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/option_table.hpp"

namespace kelvaro::completion {

// What the completion needs to know of an option.
struct Completed {
  std::string name = {};  // without the "--"
  OptionKind kind = OptionKind::text;
  std::vector<std::string> choices = {};  // a choice's words
  int low = 0;                            // a number's range
  int high = 0;
  bool print_queues = false;  // a text option that also takes "|lp -d QUEUE"
};

// The rows of a table of options; the text option whose field is `printer`
// takes print queues.
inline std::vector<Completed> completed_options(std::span<const OptionRow> table,
                                                std::string Options::*printer) {
  std::vector<Completed> out;
  for (const OptionRow& row : table) {
    Completed c{.name = std::string(row.name), .kind = row.kind, .low = row.low, .high = row.high};
    c.choices.assign(row.choices.begin(), row.choices.end());
    const auto* text = std::get_if<std::string Options::*>(&row.field);
    c.print_queues = text != nullptr && *text == printer;
    out.push_back(std::move(c));
  }
  return out;
}

// The script that bash sources (bash-completion loads it from its
// completions folder the first time `kelvaro` is completed). It completes
// every option (--NAME=, a flag as --NAME and --no-NAME, --config=,
// --no-config, --help, --version) and, after --NAME= or --NAME, its values:
// a choice's words, the numbers of a number with only a few of them (ten at
// most), file names for a text option and --config, and for a text option
// that takes print queues also "|lp -d QUEUE" for each queue that `lpstat
// -e` names where lpstat is installed. Throws std::invalid_argument for an
// option name or a choice that is not a plain word (letters, digits and . _
// + -), which the script could not carry as it stands.
std::string bash_script(std::span<const Completed> options);

}  // namespace kelvaro::completion
