// The typewriter's rules as its user would state them, for the soaks to
// check the program against: which ruler is a ruler, what the ruler editor
// lets into a column, and what a finished line prints and carries over. Each
// is worked out its own way, not as the program does it, so that the two
// can disagree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/typist.hpp"

namespace kelvaro::soak {

// A ruler that can be in force: 80 columns on one line, exactly two of them
// M, and the second M not in the last column (which holds the label 8).
inline bool is_ruler(const std::string& r) {
  if (r.size() != 80) return false;
  for (const char line_end : {'\n', '\r', '\0'})
    if (std::count(r.begin(), r.end(), line_end) != 0) return false;
  if (std::count(r.begin(), r.end(), 'M') != 2) return false;
  return r.rfind('M') != 79;  // with two of them, the last M is the second
}

// The ruler a ruler file gives, or "" when the program must refuse it: the
// file's first 80 bytes, when they make a ruler (what follows them, a line end
// or anything else, does not count).
inline std::string ruler_in_file(const std::string& bytes) {
  if (bytes.size() < 80) return "";
  const std::string first = bytes.substr(0, 80);
  return is_ruler(first) ? first : "";
}

// What the ruler editor lets into each column (letters already made upper
// case): the label columns take a margin, a tab stop or their own label, the
// last column only its label 8, and every other column, the first among
// them, a margin, a tab stop or a plain column.
struct ColumnMarks {
  std::vector<int> columns;
  const char* marks;
};
inline const ColumnMarks kEditorColumns[] = {
    {{9}, "MT1"},  {{19}, "MT2"}, {{29}, "MT3"}, {{39}, "MT4"},
    {{49}, "MT5"}, {{59}, "MT6"}, {{69}, "MT7"}, {{79}, "8"},
};
inline constexpr const char* kOtherColumnMarks = "M-T";

inline bool admits(int col, char ch) {
  const char* marks = kOtherColumnMarks;
  for (const ColumnMarks& g : kEditorColumns)
    if (std::find(g.columns.begin(), g.columns.end(), col) != g.columns.end()) marks = g.marks;
  return ch != '\0' && std::strchr(marks, ch) != nullptr;
}

// The column check of the editor's field: the first column whose mark is
// refused, or -1; a field of blanks only passes it (and then fails for want
// of margins).
inline int first_refused_column(const std::string& field) {
  if (field.find_first_not_of(' ') == std::string::npos) return -1;
  for (int c = 0; c < 80; ++c)
    if (!admits(c, field[static_cast<std::size_t>(c)])) return c;
  return -1;
}

// The margins in a ruler as the editor counts them, in either case.
inline int margins_in(const std::string& r) {
  return static_cast<int>(std::count(r.begin(), r.end(), 'M') +
                          std::count(r.begin(), r.end(), 'm'));
}

// A finished line as it is printed and the word carried to the next one: the
// typist's rule that the other tests check the program against too.
using typist::cut;
using typist::Printed;

}  // namespace kelvaro::soak
