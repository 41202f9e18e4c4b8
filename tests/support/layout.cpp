/*
 * Paints a whole screen of 25 rows by 80 columns, a code page 437 character and an attribute for
 * each cell, with the ruler row supplied by the caller. Later steps paint over earlier ones, so
 * the background has to come first and the box before its border. A separate step lays a short
 * text, aligned right, over a copy of a finished screen.
 */
#include "tests/support/layout.hpp"

namespace kelvaro::test {

namespace {

using platform::Cell;
using platform::Screen;

// All four bounds are inclusive.
void fill(Screen& s, int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) s.at(r, c) = Cell{ch, attr};
}

}  // namespace

void put_text(Screen& s, int row, int col, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    s.at(row, col + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), attr};
}

Screen with_place(Screen s, const std::string& text) {
  const std::string told = " " + text + " ";
  // The two added blanks count too: a text of 10 characters fills columns 68 to 79.
  put_text(s, kPlaceRow, 80 - static_cast<int>(told.size()), told, kPlaceAttr);
  return s;
}

Screen expected_layout(const std::string& ruler_text) {
  Screen s;
  fill(s, 0, 0, 24, 79, 0xB2, 0x78);     // background
  fill(s, 0, 0, 10, 79, ' ', 0x1F);      // paper
  put_text(s, 11, 0, ruler_text, 0x4F);  // ruler row
  fill(s, 12, 0, 12, 79, ' ', 0x1F);     // typing row
  // Welcome box: double border, rows 16-21, columns 12-67.
  fill(s, 16, 12, 21, 67, ' ', 0x1F);
  fill(s, 16, 13, 16, 66, 0xCD, 0x1F);
  fill(s, 21, 13, 21, 66, 0xCD, 0x1F);
  fill(s, 17, 12, 20, 12, 0xBA, 0x1F);
  fill(s, 17, 67, 20, 67, 0xBA, 0x1F);
  // Only the characters are set, since the box fill has already given the corners their attribute.
  s.at(16, 12).ch = 0xC9;
  s.at(16, 67).ch = 0xBB;
  s.at(21, 12).ch = 0xC8;
  s.at(21, 67).ch = 0xBC;
  // Inner columns 13-66 (54 wide): texts centred at 27 - length / 2.
  put_text(s, 17, 13 + 27 - 13, "Welcome to the Kelvaro(tm)", 0x1F);
  put_text(s, 18, 13 + 27 - 6, "Version 1.0B", 0x1F);
  // The shadow keeps the background's characters.
  for (int r = 17; r <= 21; ++r)
    for (int c = 68; c <= 69; ++c) s.at(r, c).attr = 0x08;
  for (int c = 14; c <= 69; ++c) s.at(22, c).attr = 0x08;
  const std::string status =
      "Press [F1] for Help -- Press [Ctrl-R] to Edit Ruler -- Press [ESC] to Exit";
  fill(s, 24, 0, 24, 79, ' ', 0x4F);
  put_text(s, 24, 40 - static_cast<int>(status.size()) / 2, status, 0x4F);
  return s;
}

}  // namespace kelvaro::test
