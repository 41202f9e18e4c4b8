// Rulers for the tests, written out by hand rather than taken from the
// program, so that a slip in the program's own shows as a difference.
#pragma once

#include <initializer_list>
#include <string>

namespace kelvaro::test {

// The ruler the typewriter starts with when there is no ruler file: margins
// at columns 0 and 78, the column labels 1 to 7 on the tenth, twentieth ...
// column and 8 on the last.
inline const std::string kBuiltinRuler =
    "M--------1---------2---------3---------4---------5---------6---------7--------M8";

// The labels and plain columns alone: no margin, no tab stop.
inline const std::string kBareRuler =
    "---------1---------2---------3---------4---------5---------6---------7---------8";

// The bare ruler with margins at `left` and `right` and tab stops at `tabs`.
inline std::string ruler_with(int left, int right, std::initializer_list<int> tabs = {}) {
  std::string r = kBareRuler;
  for (int t : tabs) r.at(static_cast<std::size_t>(t)) = 'T';
  r.at(static_cast<std::size_t>(left)) = 'M';
  r.at(static_cast<std::size_t>(right)) = 'M';
  return r;
}

}  // namespace kelvaro::test
