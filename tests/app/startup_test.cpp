// The start-up screen, compared cell by cell with the fixed layout, and the
// screen and cursor given back at exit.
#include <cstring>
#include <string>

#include "app/klvo1.hpp"
#include "app/run.hpp"
#include "tests/app/app_fixture.hpp"

namespace kelvaro::test {
namespace {

using platform::Cell;
using platform::Screen;

void put(Screen& s, int row, int col, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    s.at(row, col + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), attr};
}

void fill(Screen& s, int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) s.at(r, c) = Cell{ch, attr};
}

// The layout while typing, built from the screen map rather than from the
// calls that draw it.
Screen expected_layout(const char* ruler_text) {
  Screen s;
  fill(s, 0, 0, 24, 79, 0xB2, 0x78);  // background
  fill(s, 0, 0, 10, 79, ' ', 0x1F);   // paper
  put(s, 11, 0, ruler_text, 0x4F);    // ruler row
  fill(s, 12, 0, 12, 79, ' ', 0x1F);  // typing row
  // Welcome box: double border, rows 16-21, columns 12-67.
  fill(s, 16, 12, 21, 67, ' ', 0x1F);
  fill(s, 16, 13, 16, 66, 0xCD, 0x1F);
  fill(s, 21, 13, 21, 66, 0xCD, 0x1F);
  fill(s, 17, 12, 20, 12, 0xBA, 0x1F);
  fill(s, 17, 67, 20, 67, 0xBA, 0x1F);
  s.at(16, 12).ch = 0xC9;
  s.at(16, 67).ch = 0xBB;
  s.at(21, 12).ch = 0xC8;
  s.at(21, 67).ch = 0xBC;
  // Inner columns 13-66 (54 wide): texts centred at 27 - length / 2.
  put(s, 17, 13 + 27 - 13, "Welcome to the Kelvaro(tm)", 0x1F);
  put(s, 18, 13 + 27 - 6, "Version 1.0B", 0x1F);
  // Shadow keeps the background's characters.
  for (int r = 17; r <= 21; ++r)
    for (int c = 68; c <= 69; ++c) s.at(r, c).attr = 0x08;
  for (int c = 14; c <= 69; ++c) s.at(22, c).attr = 0x08;
  const std::string status =
      "Press [F1] for Help -- Press [Ctrl-R] to Edit Ruler -- Press [ESC] to Exit";
  fill(s, 24, 0, 24, 79, ' ', 0x4F);
  put(s, 24, 40 - static_cast<int>(status.size()) / 2, status, 0x4F);
  return s;
}

TEST_F(AppTest, StartupScreenMatchesTheLayoutCellByCell) {
  Screen seen;
  bool waited = false;
  backend.at_wait([&](const Screen& s) {
    seen = s;
    waited = true;
  });
  EXPECT_EQ(run(), 0);
  ASSERT_TRUE(waited);
  Screen want = expected_layout(builtin_ruler);
  for (int r = 0; r < platform::kRows; ++r)
    for (int c = 0; c < platform::kCols; ++c) {
      const Cell& got = seen.at(r, c);
      const Cell& exp = want.at(r, c);
      EXPECT_TRUE(got == exp) << "row " << r << " col " << c << ": got ch " << int(got.ch)
                              << " attr " << int(got.attr) << ", want ch " << int(exp.ch)
                              << " attr " << int(exp.attr);
    }
  // The typing field waits with the underline cursor at its first column.
  EXPECT_TRUE(seen.cursor.visible);
  EXPECT_EQ(seen.cursor.row, 12);
  EXPECT_EQ(seen.cursor.col, 0);
  EXPECT_FALSE(platform::cursor_is_block(seen.cursor));
  EXPECT_GT(backend.presents(), 0);
}

TEST_F(AppTest, ExitGivesBackTheScreenAndCursor) {
  Screen before;
  for (int r = 0; r < platform::kRows; ++r)
    put(before, r, 0, "line " + std::to_string(r) + " of what the terminal showed", 0x07);
  before.cursor = {7, 33, platform::kUnderlineStart, platform::kUnderlineEnd, true};
  platform::screen() = before;
  backend.type(0x011B);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(platform::screen() == before);
  EXPECT_TRUE(backend.shut_down());
}

TEST_F(AppTest, ExitShowsAHiddenCursor) {
  platform::screen().cursor = {3, 4, platform::kUnderlineStart, platform::kUnderlineEnd, false};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(platform::screen().cursor.row, 3);
  EXPECT_EQ(platform::screen().cursor.col, 4);
  EXPECT_TRUE(platform::screen().cursor.visible);
}

TEST_F(AppTest, OtherKeysDoNotEndTheProgram) {
  bool still_up = false;
  backend.type({0x1E61, 0x1C0D});
  backend.at_wait([&](const Screen& s) { still_up = row_text(s, 11) == builtin_ruler; });
  backend.type(0x011B);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(still_up);
}

// Without colours the same layout is shown, in normal, intense and reverse
// video.
TEST_F(AppTest, MonochromeShowsTheSameLayoutInMonochromeAttributes) {
  platform::HeadlessBackend mono(platform::HeadlessBackend::Options{.mono = true});
  Screen seen;
  mono.at_wait([&](const Screen& s) { seen = s; });
  EXPECT_EQ(run_program(mono), 0);
  Screen want = expected_layout(builtin_ruler);
  for (int r = 0; r < platform::kRows; ++r)
    for (int c = 0; c < platform::kCols; ++c) {
      ASSERT_EQ(seen.at(r, c).ch, want.at(r, c).ch) << r << "," << c;
      const int attr = seen.at(r, c).attr;
      EXPECT_TRUE(attr == 0x07 || attr == 0x0F || attr == 0x70) << r << "," << c << ": " << attr;
    }
  EXPECT_EQ(seen.at(13, 0).attr, 0x70);  // the background, dark grey on light grey
  EXPECT_EQ(seen.at(0, 0).attr, 0x0F);   // the paper, bright white on blue
}

}  // namespace
}  // namespace kelvaro::test
