// The start-up screen, compared cell by cell with the fixed layout, and the
// screen and cursor given back at exit.
#include <cstring>
#include <string>

#include "app/run.hpp"
#include "app/typewriter.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/layout.hpp"

namespace kelvaro::test {
namespace {

using platform::Cell;
using platform::Screen;

TEST_F(AppTest, StartupScreenMatchesTheLayoutCellByCell) {
  Screen seen;
  bool waited = false;
  backend.at_wait([&](const Screen& s) {
    seen = s;
    waited = true;
  });
  EXPECT_EQ(run(), 0);
  ASSERT_TRUE(waited);
  Screen want = expected_layout(kBuiltinRuler);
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
    put_text(before, r, 0, "line " + std::to_string(r) + " of what the terminal showed", 0x07);
  before.cursor = {7, 33, platform::kUnderlineStart, platform::kUnderlineEnd, true};
  platform::screen() = before;
  backend.type(kEsc);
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
  backend.type({0x1E61, kEnter});  // a, Enter
  backend.at_wait([&](const Screen& s) { still_up = row_text(s, 11) == kBuiltinRuler; });
  backend.type(kEsc);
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
  Screen want = expected_layout(kBuiltinRuler);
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
