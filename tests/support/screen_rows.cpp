/*
 * Reads the screen one cell at a time, stopping at its right edge; the whole-screen text joins
 * full-width rows and ends each with a newline.
 */
#include "tests/support/screen_rows.hpp"

namespace kelvaro::test::screen_rows {

std::string row_text(const platform::Screen& s, int row, int col, int width) {
  std::string text;
  for (int c = col; c < col + width && c < platform::kCols; ++c)
    text += static_cast<char>(s.at(row, c).ch);
  return text;
}

std::string screen_text(const platform::Screen& s) {
  std::string text;
  for (int r = 0; r < platform::kRows; ++r) text += row_text(s, r) + "\n";
  return text;
}

}  // namespace kelvaro::test::screen_rows
