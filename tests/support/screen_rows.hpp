// The characters shown on a row of the cell screen, for tests to compare
// with the text they expect.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen.hpp"

namespace kelvaro::test::screen_rows {

// The characters of `width` cells of a row from column `col` on (cut at the
// screen's right edge).
std::string row_text(const platform::Screen& s, int row, int col = 0, int width = platform::kCols);

// The characters of a row from column `from` to column `to`, both included.
inline std::string cells_text(const platform::Screen& s, int row, int from, int to) {
  return row_text(s, row, from, to - from + 1);
}

// The whole screen's characters, a line a row.
std::string screen_text(const platform::Screen& s);

// Whether every cell of a row from column `from` to column `to`, both
// included, has the attribute.
inline bool row_attr(const platform::Screen& s, int row, int from, int to, std::uint8_t attr) {
  for (int c = from; c <= to; ++c)
    if (s.at(row, c).attr != attr) return false;
  return true;
}

}  // namespace kelvaro::test::screen_rows
