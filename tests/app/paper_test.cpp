// Rolling the paper window back: the kept lines, the views that PgUp, PgDn and
// the wheel give cell by cell, and that nothing else changes with them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/paper.hpp"
#include "app/run.hpp"
#include "app/typewriter.hpp"
#include "kit/kit.hpp"
#include "platform/keycodes.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/layout.hpp"

namespace kelvaro::test {
namespace {

using platform::Cell;
using platform::Screen;

using namespace kelvaro::platform::keys;

// ---------------------------------------------------------------------------
// The kept lines.

std::string text_of(const PaperLine& l) {
  return std::to_string(l.col) + ":" + std::string(l.text);
}

TEST(PaperLines, KeepsWhatTheRowShowsWithoutTheBlanksAround) {
  struct Case {
    int col;
    std::string text;
    std::string kept;
  };
  const Case cases[] = {
      {0, "hello", "0:hello"},
      {0, "  two words  ", "2:two words"},
      {10, std::string(80, ' '), "10:"},  // a blank line
      {0, "", "0:"},
      {5, std::string(75, 'x') + "yz", "5:" + std::string(75, 'x')},  // past column 79
      {79, "ab", "79:a"},
      {3, "\xB2\x01 x", "3:\xB2\x01 x"},  // every character as it is
  };
  PaperLines lines;
  for (const Case& c : cases) lines.add(c.col, c.text);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(text_of(lines.line(i + 1)), cases[i].kept) << "line " << i + 1;
}

TEST(PaperLines, DropsTheOldestPastItsLimitAcrossBlocks) {
  PaperLines lines(300);
  const std::size_t added = 3 * PaperLines::kBlockLines + 77;
  for (std::size_t n = 1; n <= added; ++n)
    lines.add(static_cast<int>(n % 7), std::string("l").append(std::to_string(n)));
  EXPECT_EQ(lines.size(), 300U);
  EXPECT_EQ(lines.total(), added);
  EXPECT_EQ(lines.first(), added - 299);
  for (std::uint64_t n = lines.first(); n <= lines.total(); ++n)
    ASSERT_EQ(text_of(lines.line(n)), std::to_string(n % 7) + ":l" + std::to_string(n));
  EXPECT_EQ(text_of(lines.line(lines.first() - 1)), "0:");  // dropped: nothing
  EXPECT_EQ(text_of(lines.line(lines.total() + 1)), "0:");  // not printed yet: nothing
  lines.clear();
  EXPECT_EQ(lines.size(), 0U);
  EXPECT_EQ(lines.total(), 0U);
  // Cleared, it counts again from line 1, each line under its own number.
  lines.add(0, "first");
  lines.add(4, "second");
  EXPECT_EQ(text_of(lines.line(1)), "0:first");
  EXPECT_EQ(text_of(lines.line(2)), "4:second");
}

TEST(PaperLines, RollsNeverPastTheOldestPageNorTheNewestLine) {
  struct Case {
    std::size_t limit;
    int added;
    std::uint64_t bottom;
    std::int64_t by;
    std::uint64_t want;
  };
  const Case cases[] =
      {
          {100, 30, 30, -11, 19}, {100, 30, 19, -11, 11},
          {100, 30, 11, -11, 11}, {100, 30, 11, 11, 22},
          {100, 30, 22, 11, 30},  {100, 30, 28, 3, 30},
          {100, 10, 10, -11, 10},  // fewer lines than rows: no roll
          {100, 11, 11, -11, 11}, {100, 12, 12, -3, 11},
          {20, 50, 50, -100, 41},  // the oldest kept line is 31
      };
  for (const Case& c : cases) {
    PaperLines lines(c.limit);
    for (int i = 0; i < c.added; ++i) lines.add(0, "x");
    EXPECT_EQ(lines.rolled(c.bottom, c.by, 11), c.want)
        << c.added << " lines, from " << c.bottom << " by " << c.by;
  }
}

TEST(PaperLines, HoldsLittleMoreThanTheCharactersThemselves) {
  PaperLines lines;
  std::size_t characters = 0;
  for (int n = 0; n < 20000; ++n) {
    const std::string text =
        "line " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 60), '.');
    characters += text.size();
    lines.add(n % 20, text + "      ");
  }
  // A column byte and a two-byte end per line, the block headers, and the open
  // block's room to grow.
  EXPECT_LE(lines.memory(), characters + 20000 * 3 + 160 * 300 + 16384);
}

// ---------------------------------------------------------------------------
// The paper window in the running program.

// Where two screens differ, as text; empty when they are the same.
std::string differences(const Screen& got, const Screen& want) {
  std::string out;
  int shown = 0;
  for (int r = 0; r < platform::kRows; ++r)
    for (int c = 0; c < platform::kCols; ++c) {
      const Cell& g = got.at(r, c);
      const Cell& w = want.at(r, c);
      if (g == w || ++shown > 8) continue;
      char line[96];
      (void)std::snprintf(line, sizeof line, "row %d col %d: ch %02X attr %02X, want %02X %02X\n",
                          r, c, g.ch, g.attr, w.ch, w.attr);
      out += line;
    }
  return out;
}

std::string numbered(int n) {
  char text[16];
  (void)std::snprintf(text, sizeof text, "l%02d", n);
  return text;
}

// The screen while typing with the lines l01 ... up to `total` printed at
// column 0 and the paper window's bottom row showing line `bottom`.
Screen paper_page(int total, int bottom, const std::string& field = "") {
  Screen s = expected_layout(kBuiltinRuler);
  for (int row = 0; row < 11; ++row) {
    const int n = bottom - 10 + row;
    if (n >= 1 && n <= total) put_text(s, row, 0, numbered(n), 0x1F);
  }
  if (bottom != total)
    s = with_place(s, "lines " + std::to_string(bottom - 10) + "-" + std::to_string(bottom) +
                          " of " + std::to_string(total));
  put_text(s, 12, 0, field, 0x1F);
  return s;
}

class Paper : public AppTest {
 protected:
  void print_lines(platform::HeadlessBackend& b, int n) {
    for (int i = 1; i <= n; ++i) b.type(keys(numbered(i))).type(kEnter);
  }
  // The screen, cell by cell, and the cursor standing in the field.
  void expect_screen(platform::HeadlessBackend& b, Screen want, int cursor_col,
                     const std::string& what) {
    b.at_wait([want, cursor_col, what](const Screen& s) {
      EXPECT_EQ(differences(s, want), "") << what;
      EXPECT_TRUE(s.cursor.visible) << what;
      EXPECT_EQ(s.cursor.row, 12) << what;
      EXPECT_EQ(s.cursor.col, cursor_col) << what;
    });
  }
  std::string printed() {
    std::string bytes = read_file("KLVO.PRN");
    std::filesystem::remove(dir / "KLVO.PRN");
    return bytes;
  }
};

TEST_F(Paper, PgUpAndPgDnRollByThePageCellByCell) {
  print_lines(backend, 30);
  expect_screen(backend, paper_page(30, 30), 0, "the newest page");
  const struct {
    std::uint16_t key;
    int bottom;  // the line on the paper window's bottom row after it
    const char* what;
  } steps[] = {
      {kPgUp, 19, "one page back"},
      {kPgUp, 11, "back to the first line"},
      {kPgUp, 11, "never past the first line"},
      {kPgDn, 22, "a page forward"},
      {kPgDn, 30, "the newest again, nothing on the place row"},
      {kPgDn, 30, "never past the newest line"},
  };
  for (const auto& step : steps) {
    backend.type(step.key);
    expect_screen(backend, paper_page(30, step.bottom), 0, step.what);
  }
  EXPECT_EQ(run(), 0);
}

TEST_F(Paper, WithLessThanAWindowPrintedTheKeysChangeNothing) {
  print_lines(backend, 10);
  Screen before;
  backend.at_wait([&before](const Screen& s) { before = s; });
  backend.type(kPgUp).type(kPgDn).type(kPgUp);
  backend.at_wait([&before](const Screen& s) { EXPECT_TRUE(s == before); });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(differences(before, paper_page(10, 10)), "");
}

// The same session typed twice, once with the paper rolled about while the
// line is typed: what is printed and the screen after Enter are the same.
TEST_F(Paper, TypingWhileRolledBackPrintsAsWithoutTheRoll) {
  auto session = [this](bool roll) {
    platform::HeadlessBackend b;
    print_lines(b, 30);
    if (roll) b.type(kPgUp).type(kPgUp);
    b.type(keys("ab"));
    if (roll) {
      expect_screen(b, paper_page(30, 11, "ab"), 2, "typed while rolled back");
      b.type(kPgDn);
    }
    b.type(kTab).type(kHome).type(keys("X")).type(kEnd);
    if (roll) expect_screen(b, paper_page(30, 22, "Xb"), 2, "edited while rolled back");
    b.type(kEnter);
    Screen after;
    b.at_wait([&after](const Screen& s) { after = s; });
    EXPECT_EQ(run_program(b), 0);
    return std::make_pair(printed(), after);
  };
  const auto plain = session(false);
  const auto rolled = session(true);
  EXPECT_EQ(rolled.first, plain.first);
  EXPECT_EQ(differences(rolled.second, plain.second), "");
  EXPECT_TRUE(rolled.second.cursor == plain.second.cursor);
  Screen want = paper_page(30, 30);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 80; ++c) want.at(r, c) = want.at(r + 1, c);
  put_text(want, 10, 0, "Xb" + std::string(78, ' '), 0x1F);
  EXPECT_EQ(differences(plain.second, want), "");
}

TEST_F(Paper, CtrlRDropsTheLineAndTheMenuLeavesTheNewestPage) {
  print_lines(backend, 30);
  backend.type(kPgUp).type(keys("gone")).type(kCtrlR);
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(row_text(s, 3, 28, 24), " Load an existing ruler ");
    EXPECT_EQ(row_text(s, 0), numbered(20) + std::string(77, ' '));  // the newest page
  });
  backend.type(kPgUp);  // in the menu PgUp is the menu's
  backend.type(kEsc);
  expect_screen(backend, paper_page(30, 30), 0, "after the menu");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed().size(), 30U * 82);
}

TEST_F(Paper, HelpOverTheRolledPaperTurnsItsPagesAndLeavesTheView) {
  write_file("KLVO.HLP", read_bytes(KELVARO_BUILT_HELP_FILE));
  print_lines(backend, 30);
  backend.type(kPgUp);
  Screen before;
  backend.at_wait([&before](const Screen& s) { before = s; });
  backend.type(kF1);
  backend.type(kPgDn);  // the help window's next page
  backend.at_wait([](const Screen& s) { EXPECT_EQ(row_text(s, 21, 60, 9), "PgUp/PgDn"); });
  backend.type(kEsc);
  backend.at_wait([&before](const Screen& s) {
    EXPECT_TRUE(s == before);
    EXPECT_EQ(_winfo.help, kTypingHelp);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(differences(before, paper_page(30, 19)), "");
}

TEST_F(Paper, PgDnInTheFilePickerMovesItsBarNotThePaper) {
  for (int i = 1; i <= 20; ++i) {
    std::string r = kBuiltinRuler;
    r[40 + static_cast<std::size_t>(i)] = 'T';
    write_file(std::string("R").append(std::to_string(100 + i).substr(1)).append(".RUL"), r);
  }
  print_lines(backend, 30);
  backend.type(kPgUp).type(kCtrlR).type(keys("l"));
  backend.type(kPgDn).type(kEnter);  // loads the file a page down
  std::string ruler_row;
  backend.at_wait([&](const Screen& s) { ruler_row = row_text(s, 11); });
  backend.type(kEsc);
  backend.at_wait([](const Screen& s) {
    const Screen want = paper_page(30, 30);
    for (int r = 0; r < 11; ++r) EXPECT_EQ(row_text(s, r), row_text(want, r)) << "row " << r;
    EXPECT_EQ(s.at(0, 79).attr, 0x1F);
  });
  EXPECT_EQ(run(), 0);
  // The bar went down a page: past the parent's entry and more than one file.
  EXPECT_GT(ruler_row.find('T'), 42U) << ruler_row;
  EXPECT_NE(ruler_row.find('T'), std::string::npos) << ruler_row;
}

// Ctrl-L ends the page only in the typing field; pressed in the ruler menu or
// one of its dialogs it ends nothing and must not make PgUp and PgDn roll the
// paper there: they stay the picker's keys, and any key closes the error box.
TEST_F(Paper, CtrlLOutsideTheFieldLeavesPgUpAndPgDnToTheDialogs) {
  struct Case {
    const char* where;
    const char* item;  // the menu's letter for the dialog, or none
  };
  const std::vector<Case> cases = {
      {"the menu", ""},
      {"the ruler editor", "e"},
      {"the file picker", "l"},
      {"the name prompt", "s"},
  };
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += numbered(i) + std::string(77, ' ') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    platform::HeadlessBackend b;
    print_lines(b, 30);
    b.type(kCtrlR).type(keys(c.item)).type(kCtrlL);
    if (*c.item != '\0') b.type(kEsc);
    // A third margin: the error box, closed by PgDn.
    b.type(keys("e")).type(kHome).type(kRight).type(keys("m")).type(kEnter);
    b.at_wait(
        [](const Screen& s) { EXPECT_EQ(row_text(s, 16, 27, 26), "Press any key to continue."); });
    b.type(kPgDn);
    b.at_wait([](const Screen& s) {
      EXPECT_NE(row_text(s, 16, 27, 26), "Press any key to continue.");
      EXPECT_TRUE(s.cursor.visible);
      EXPECT_EQ(s.cursor.row, 11);
      EXPECT_EQ(s.cursor.col, 0);
    });
    // PgUp in the picker, then back to the field.
    b.type(kEsc).type(keys("l")).type(kPgUp).type(kEsc).type(kEsc);
    expect_screen(b, paper_page(30, 30), 0, "after the menu");
    EXPECT_EQ(run_program(b), 0);
    EXPECT_EQ(printed(), lines);
  }
}

// With pages the place row tells where the next printed line goes; without,
// it stays background.
TEST_F(Paper, ThePlaceRowShowsThePageAndLineTheNextLineGoesTo) {
  struct Case {
    const char* name;
    Options options;
    int lines;          // printed first
    bool eject;         // then Ctrl-L
    const char* place;  // empty: none
  };
  const Case cases[] = {
      {"at the start", paper_options(5), 0, false, "page 1 line 1 of 5"},
      {"after lines", paper_options(5), 2, false, "page 1 line 3 of 5"},
      {"after a page end", paper_options(5), 5, false, "page 2 line 1 of 5"},
      {"on the second page", paper_options(66), 79, false, "page 2 line 14 of 66"},
      {"after Ctrl-L", paper_options(5), 2, true, "page 2 line 1 of 5"},
      {"Ctrl-L on an empty page", paper_options(5), 0, true, "page 1 line 1 of 5"},
      {"double spacing", paper_options(5, 2), 1, false, "page 1 line 3 of 5"},
      {"double spacing, a page end", paper_options(5, 2), 3, false, "page 2 line 1 of 5"},
      {"a top margin at the start", paper_options(5, 1, 2), 0, false, "page 1 line 3 of 5"},
      {"a top margin after Ctrl-L", paper_options(5, 1, 2), 1, true, "page 2 line 3 of 5"},
      {"a top margin, lines on the page", paper_options(5, 1, 2), 4, false, "page 2 line 4 of 5"},
      {"without pages", paper_options(0), 12, false, ""},
      {"without pages, Ctrl-L and a top margin", paper_options(0, 2, 3), 12, true, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    platform::HeadlessBackend b;
    print_lines(b, k.lines);
    if (k.eject) b.type(kCtrlL);
    const Screen page = paper_page(k.lines, k.lines);
    expect_screen(b, *k.place != '\0' ? with_place(page, k.place) : page, 0, k.name);
    EXPECT_EQ(run_program(b, k.options), 0);
    std::filesystem::remove(dir / "KLVO.PRN");
  }
}

// The place gives way to the roll's lines while the paper is rolled back, and
// comes back with the newest line, telling what happened meanwhile.
TEST_F(Paper, RolledBackThePlaceRowShowsTheLinesInView) {
  print_lines(backend, 30);
  expect_screen(backend, with_place(paper_page(30, 30), "page 1 line 31 of 66"), 0, "newest");
  backend.type(kPgUp);
  expect_screen(backend, paper_page(30, 19), 0, "rolled back");
  backend.type(kCtrlL);
  expect_screen(backend, paper_page(30, 19), 0, "Ctrl-L while rolled back");
  backend.type(kPgDn).type(kPgDn);
  expect_screen(backend, with_place(paper_page(30, 30), "page 2 line 1 of 66"), 0, "forward");
  backend.type(kPgUp).type(keys("x")).type(kEnter);
  Screen after = paper_page(30, 30);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 80; ++c) after.at(r, c) = after.at(r + 1, c);
  put_text(after, 10, 0, "x" + std::string(79, ' '), 0x1F);
  expect_screen(backend, with_place(after, "page 2 line 2 of 66"), 0,
                "a line printed while rolled back");
  EXPECT_EQ(run_program(backend, paper_options(66)), 0);
}

// The place is told on the background under the typing row, never over the
// paper: lines as wide as the paper show whole while it is told, a shorter
// place leaves the background where a longer one stood, and the place reads
// in colour and in monochrome (intense on the reverse-video background).
TEST_F(Paper, ThePlaceCoversNoPrintedLine) {
  const std::string wide(79, 'x');
  Screen paper = expected_layout(kBuiltinRuler);
  for (int row = 0; row < 11; ++row) put_text(paper, row, 0, wide, 0x1F);
  const struct {
    const char* what;
    std::uint16_t key;  // then
    const char* place;
  } steps[] = {
      {"the next line's place", 0, "page 1 line 13 of 20"},
      {"a shorter place after Ctrl-L", kCtrlL, "page 2 line 1 of 20"},
      {"the lines in view, rolled back", kPgUp, "lines 1-11 of 12"},
      {"the next line's place again", kPgDn, "page 2 line 1 of 20"},
  };
  for (const bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "monochrome" : "colour");
    platform::HeadlessBackend b(platform::HeadlessBackend::Options{.mono = mono});
    for (int i = 0; i < 12; ++i) b.type(keys(wide)).type(kEnter);
    for (const auto& step : steps) {
      if (step.key != 0) b.type(step.key);
      const Screen want = with_place(paper, step.place);
      if (!mono) {
        expect_screen(b, want, 0, step.what);
        continue;
      }
      const int from = 80 - static_cast<int>(std::string(step.place).size()) - 2;
      b.at_wait([want, from, what = step.what](const Screen& s) {
        for (int r = 0; r < platform::kRows; ++r)
          EXPECT_EQ(row_text(s, r), row_text(want, r)) << what << ", row " << r;
        for (int c = 0; c < 80; ++c)
          EXPECT_EQ(s.at(kPlaceRow, c).attr, c < from ? 0x70 : 0x0F) << what << ", column " << c;
      });
    }
    EXPECT_EQ(run_program(b, paper_options(20)), 0);
    std::filesystem::remove(dir / "KLVO.PRN");
  }
}

TEST_F(Paper, TheWheelOverThePaperRollsItThreeLinesANotch) {
  platform::HeadlessBackend::Options with_mouse;
  with_mouse.mouse = true;
  platform::HeadlessBackend b(with_mouse);
  print_lines(b, 30);
  b.mouse_move(5, 40).wheel(-1);
  expect_screen(b, paper_page(30, 27), 0, "one notch up");
  b.wheel(-2);
  expect_screen(b, paper_page(30, 21), 0, "two more");
  b.wheel(1);
  expect_screen(b, paper_page(30, 24), 0, "one down");
  b.wheel(-9);
  expect_screen(b, paper_page(30, 11), 0, "never past the first line");
  b.mouse_move(12, 40).wheel(1);  // over the typing row: nothing
  expect_screen(b, paper_page(30, 11), 0, "the wheel elsewhere");
  b.mouse_move(10, 3).wheel(9);
  expect_screen(b, paper_page(30, 30), 0, "back at the newest");
  // In the ruler menu the wheel does nothing, as before.
  Screen menu;
  b.type(kCtrlR).mouse_move(4, 40);
  b.at_wait([&menu](const Screen& s) { menu = s; });
  b.wheel(-2).wheel(2);
  b.at_wait([&menu](const Screen& s) { EXPECT_TRUE(s == menu); });
  b.type(kEsc);
  expect_screen(b, paper_page(30, 30), 0, "after the menu");
  EXPECT_EQ(run_program(b), 0);
  EXPECT_EQ(printed().size(), 30U * 82);
}

// The wheel rolls the paper only with the pointer over the paper window's
// rows, its top row included; over the ruler just under it, nothing moves.
TEST_F(Paper, TheWheelActsOverThePaperRowsOnly) {
  platform::HeadlessBackend::Options with_mouse;
  with_mouse.mouse = true;
  platform::HeadlessBackend b(with_mouse);
  print_lines(b, 30);
  std::vector<std::string> bottom_rows;
  const auto note = [&bottom_rows](const Screen& s) {
    bottom_rows.push_back(row_text(s, 10, 0, 3));
  };
  b.mouse_move(11, 40).wheel(-1).at_wait(note);  // over the ruler
  b.mouse_move(0, 40).wheel(-1).at_wait(note);   // over the paper's top row
  b.mouse_move(11, 3).wheel(1).at_wait(note);    // over the ruler again
  EXPECT_EQ(run_program(b), 0);
  EXPECT_EQ(bottom_rows, (std::vector<std::string>{"l30", "l27", "l27"}));
}

}  // namespace
}  // namespace kelvaro::test
