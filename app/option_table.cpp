#include "app/option_table.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/ascii.hpp"

namespace kelvaro::option_detail {

std::optional<int> whole_number(std::string_view text, int low, int high) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || stop != end || n < low || n > high) return std::nullopt;
  return n;
}

namespace {

// Whether the two are the same word, letter case aside (ASCII letters only).
bool same_word(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return platform::ascii_lower(static_cast<unsigned char>(x)) ==
           platform::ascii_lower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<bool> flag_word(std::string_view text) {
  for (const std::string_view yes : {"yes", "true", "on", "1"})
    if (same_word(text, yes)) return true;
  for (const std::string_view no : {"no", "false", "off", "0"})
    if (same_word(text, no)) return false;
  return std::nullopt;
}

std::string choice_list(std::span<const std::string_view> choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) out += i + 1 == choices.size() ? " or " : ", ";
    out += choices[i];
  }
  return out;
}

std::string takes_not(std::string_view what, std::string_view value) {
  std::string out = "takes ";
  out.append(what).append(", not '").append(value).append("'");
  return out;
}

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
      out.append(kHelpColumn - out.size(), ' ');
    }
    out += line;
    first = false;
  }
  out += '\n';
  return out;
}

std::string unknown_argument(std::string_view arg) {
  return "kelvaro: unknown argument '" + shown(arg) +
         "'\n"
         "Try 'kelvaro --help' for more information.\n";
}

}  // namespace kelvaro::option_detail
