/*
 * Turns option rows into a bash completion script, built up as one string. value_arms() decides
 * what each option that takes a value has to offer, and bash_script() writes those arms between
 * two fixed pieces of shell text. The first piece stops inside an open `case $before in` and the
 * second begins with the `esac` of another case, so the generated lines between them must keep the
 * two in balance. Option names and choices enter the shell text as they are, which is why each
 * goes through checked() first; its exception leaves the caller without a script.
 */
#include "tools/completion/completion.hpp"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace kelvaro::completion {
namespace {

// A number whose range holds at most this many values has them offered.
constexpr int kFewValues = 10;

// What follows an option that takes a value.
enum class Values {
  nothing,           // a number of many values: nothing to offer
  words,             // the words given
  files,             // file names
  files_and_queues,  // file names and "|lp -d QUEUE" for each print queue
};

struct ValueArm {
  std::string option = {};  // with its dashes
  Values values = Values::nothing;
  std::vector<std::string> words = {};
  std::string comment = {};  // beside the arm in the script
};

// Keeps out blanks, quotes, `$`, `|` and `)`, which would split a word list or end a case pattern
// in the script. An empty word is refused too.
bool plain_word(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '.' && c != '_' && c != '+' && c != '-') return false;
  }
  return true;
}

std::string checked(std::string_view what, std::string_view word) {
  if (!plain_word(word))
    throw std::invalid_argument(std::string(what) + " '" + std::string(word) +
                                "' is not a plain word (letters, digits and . _ + -)");
  return std::string(word);
}

std::vector<ValueArm> value_arms(std::span<const Completed> options) {
  std::vector<ValueArm> arms;
  for (const Completed& row : options) {
    ValueArm arm{.option = "--" + checked("the option", row.name)};
    switch (row.kind) {
      case OptionKind::text:
        arm.values = row.print_queues ? Values::files_and_queues : Values::files;
        break;
      case OptionKind::number:
        // Both ends belong to the range, so 1 to 10 gives a difference of 9 and its ten values are
        // listed, while 0 to 10 gives 10 and is left without an offer.
        if (row.high - row.low < kFewValues) {
          arm.values = Values::words;
          for (int n = row.low; n <= row.high; ++n) arm.words.push_back(std::to_string(n));
        } else {
          arm.comment = "a number from " + std::to_string(row.low) + " to " +
                        std::to_string(row.high) + ": nothing to offer";
        }
        break;
      case OptionKind::choice:
        arm.values = Values::words;
        for (const std::string& choice : row.choices)
          arm.words.push_back(checked("the choice of " + arm.option, choice));
        break;
      case OptionKind::flag:
        // Goes on to the next row, past the push_back below: a flag takes no value and so gets no
        // arm. option_words() still offers it.
        continue;
    }
    arms.push_back(std::move(arm));
  }
  // Added by hand, to match the "--config=" among the fixed words of option_words(). It also means
  // that the list of arms is never empty.
  arms.push_back({.option = "--config", .values = Values::files});
  return arms;
}

std::string joined(const std::vector<std::string>& words, std::string_view between) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += between;
    out += w;
  }
  return out;
}

// The options as the first word of a completion offers them.
std::vector<std::string> option_words(std::span<const Completed> options) {
  std::vector<std::string> words;
  for (const Completed& row : options) {
    const std::string name = checked("the option", row.name);
    if (row.kind == OptionKind::flag) {
      words.push_back("--" + name);
      words.push_back("--no-" + name);
    } else {
      // The `=` at the end is what the script looks for when it decides whether to hold back the
      // blank after a completed word.
      words.push_back("--" + name + "=");
    }
  }
  for (const char* fixed : {"--config=", "--no-config", "--help", "--version"})
    words.emplace_back(fixed);
  return words;
}

// The script sets `option` to the arm to use, `cur` to the part typed so far and `prefix` to what
// must stand before each candidate. With --config=/et as one word these are --config, /et and
// --config=. Where bash has split the word at the `=`, just the value is being replaced, so
// `prefix` stays empty. The text ends inside `case $before in`, whose pattern bash_script() adds.
constexpr std::string_view kHead =
    R"(# bash completion for kelvaro                              -*- shell-script -*-
#
# Made from kelvaro's table of options when the program is built.
#
# Every option; after --NAME= (or --NAME and a blank) the values of an option
# that takes one of a few, file names after --printer= and --config=, and
# after --printer= also "|lp -d QUEUE" for each print queue that CUPS knows
# (lpstat -e), where lpstat is installed.

# The word in $1 as the shell will read it, its quotes and backslashes taken
# away (a quote may be left open), into the variable named in $2.
_kelvaro_dequote()
{
    local in=$1 out='' quote='' c i
    for ((i = 0; i < ${#in}; i++)); do
        c=${in:i:1}
        if [[ -n $quote ]]; then
            if [[ $c == "$quote" ]]; then
                quote=''
                continue
            fi
            if [[ $quote == '"' && $c == '\' ]]; then
                ((i++))
                c=${in:i:1}
            fi
        elif [[ $c == [\'\"] ]]; then
            quote=$c
            continue
        elif [[ $c == '\' ]]; then
            ((i++))
            c=${in:i:1}
        fi
        out+=$c
    done
    printf -v "$2" %s "$out"
}

# "|lp -d QUEUE" for each print queue that begins with $2, each after $1.
_kelvaro_queues()
{
    command -v lpstat >/dev/null 2>&1 || return 0
    local queue
    while IFS= read -r queue; do
        [[ -n $queue && "|lp -d $queue" == "$2"* ]] && COMPREPLY+=("$1|lp -d $queue")
    done < <(lpstat -e 2>/dev/null)
}

_kelvaro()
{
    local word=${COMP_WORDS[COMP_CWORD]} before='' cur option='' prefix=''
    ((COMP_CWORD > 0)) && before=${COMP_WORDS[COMP_CWORD - 1]}
    _kelvaro_dequote "$word" cur
    if [[ $word == = ]] && ((COMP_CWORD > 1)); then
        # bash has split --NAME=VALUE at the = (COMP_WORDBREAKS): --NAME, =
        # and VALUE, here still empty.
        option=$before cur=''
    elif [[ $before == = ]] && ((COMP_CWORD > 2)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        # One word, where = does not split words.
        option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
    else
        # --NAME VALUE
        case $before in
)";

constexpr std::string_view kFoot = R"(    esac
}

complete -F _kelvaro kelvaro

# ex: filetype=sh
)";

}  // namespace

std::string bash_script(std::span<const Completed> options) {
  const std::vector<ValueArm> arms = value_arms(options);
  std::vector<std::string> takes_value;
  takes_value.reserve(arms.size());
  for (const ValueArm& arm : arms) takes_value.push_back(arm.option);

  std::string out(kHead);
  // One pattern for all options that take a value, as in `--a | --b) option=$before ;;`. With any
  // other word before the cursor `option` stays empty.
  out += "        " + joined(takes_value, " | ") + ") option=$before ;;\n";
  out += "        esac\n";
  out += "    fi\n";
  out += "    COMPREPLY=()\n";
  out += "    case $option in\n";
  // No option is waiting for a value, so the option names themselves are offered.
  out += "    '')\n";
  out += "        mapfile -t COMPREPLY < <(compgen -W '" + joined(option_words(options), " ") +
         "' -- \"$cur\")\n";
  // Tests all matches joined together: a single candidate with `=` holds back the blank, so that
  // the value can be typed straight after it.
  out += "        [[ ${COMPREPLY[*]} == *=* ]] && compopt -o nospace\n";
  out += "        ;;\n";
  for (const ValueArm& arm : arms) {
    out += "    " + arm.option + ")";
    switch (arm.values) {
      case Values::nothing:
        // The shell comment runs to the end of its line, so `;;` has to stand on the next line or
        // it would be swallowed.
        out += " # " + arm.comment + "\n        ;;\n";
        break;
      case Values::words:
        out += "\n        mapfile -t COMPREPLY < <(compgen -P \"$prefix\" -W '" +
               joined(arm.words, " ") + "' -- \"$cur\")\n        ;;\n";
        break;
      case Values::files:
      case Values::files_and_queues:
        // Has bash treat the candidates as file names, with a slash after a directory and special
        // characters quoted.
        out += "\n        compopt -o filenames\n";
        out += "        mapfile -t COMPREPLY < <(compgen -P \"$prefix\" -f -- \"$cur\")\n";
        // Must come after the mapfile line, which replaces COMPREPLY, whereas _kelvaro_queues
        // appends to it.
        if (arm.values == Values::files_and_queues)
          out += "        _kelvaro_queues \"$prefix\" \"$cur\"\n";
        out += "        ;;\n";
        break;
    }
  }
  out += kFoot;
  return out;
}

}  // namespace kelvaro::completion
