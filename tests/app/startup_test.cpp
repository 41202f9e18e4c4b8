// The start-up screen, compared cell by cell with the fixed layout, and the
// screen and cursor given back at exit.
#include <cstring>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "app/typewriter.hpp"
#include "kit/kit.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/layout.hpp"

namespace kelvaro::test {
namespace {

using platform::Cell;
using platform::Screen;

// The start-up screen, cell by cell: in colour the fixed layout itself;
// without colours the same characters, each attribute in normal, intense or
// reverse video (the background dark grey on light grey, the paper bright
// white on blue).
TEST_F(AppTest, StartupScreenMatchesTheLayoutCellByCell) {
  struct Known {
    int row, col, attr;
  };
  const struct {
    const char* name;
    bool mono;
    bool (*attr_fits)(int got, int layout);
    std::vector<Known> known;
  } walks[] = {
      {"colour", false, [](int got, int layout) { return got == layout; }, {}},
      {"monochrome",
       true,
       [](int got, int) { return got == 0x07 || got == 0x0F || got == 0x70; },
       {{13, 0, 0x70}, {0, 0, 0x0F}}},
  };
  const Screen want = expected_layout(kBuiltinRuler);
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.name);
    platform::screen() = Screen{};
    platform::HeadlessBackend b(platform::HeadlessBackend::Options{.mono = walk.mono});
    Screen seen;
    bool waited = false;
    b.at_wait([&](const Screen& s) {
      seen = s;
      waited = true;
    });
    EXPECT_EQ(run_program(b), 0);
    ASSERT_TRUE(waited);
    for (int r = 0; r < platform::kRows; ++r)
      for (int c = 0; c < platform::kCols; ++c) {
        const Cell& got = seen.at(r, c);
        const Cell& exp = want.at(r, c);
        ASSERT_EQ(got.ch, exp.ch) << "row " << r << " col " << c;
        EXPECT_TRUE(walk.attr_fits(got.attr, exp.attr))
            << "row " << r << " col " << c << ": attr " << int(got.attr) << ", layout "
            << int(exp.attr);
      }
    for (const Known& k : walk.known) EXPECT_EQ(seen.at(k.row, k.col).attr, k.attr);
    // The typing field waits with the underline cursor at its first column.
    EXPECT_TRUE(seen.cursor.visible);
    EXPECT_EQ(seen.cursor.row, 12);
    EXPECT_EQ(seen.cursor.col, 0);
    EXPECT_FALSE(platform::cursor_is_block(seen.cursor));
    EXPECT_GT(b.presents(), 0);
  }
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

// A run left by an exception (here the script's end, which no Esc follows)
// gives the terminal back and puts the layers back on its way out, as a run
// that ended does, and what was printed is on the paper.
TEST_F(AppTest, ARunLeftByAnExceptionGivesEverythingBack) {
  platform::HeadlessBackend b(platform::HeadlessBackend::Options{.esc_after_script = 0});
  b.type(keys("abc"));
  b.type(kEnter);
  EXPECT_THROW((void)run_program(b), platform::ScriptExhausted);
  EXPECT_TRUE(b.shut_down());
  EXPECT_FALSE(platform::has_backend());
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_EQ(read_file("KLVO.PRN"), "abc" + blanks(77) + "\r\n");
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

}  // namespace
}  // namespace kelvaro::test
