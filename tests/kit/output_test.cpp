// Writing inside the active window and on its border.

#include <functional>
#include <string>

#include "tests/kit/kit_fixture.hpp"

namespace kit_test {
namespace {

TEST_F(KitTest, OperationsWithoutAnOpenWindowReportNoActive) {
  // Each entry wraps one call with fixed arguments so that calls of different signatures share the
  // loop below. The arguments are ordinary ones, which leaves the absence of an open window as the
  // reason for the refusal.
  const std::function<int()> ops[] = {
      [] { return wclose(); },
      [] { return whide(); },
      [] { return wactiv(1); },
      [] { return wunhide(0); },
      [] { return wcclear(0x07); },
      [] { return wscroll(1, SUP); },
      [] { return wprints(0, 0, 0x07, "x"); },
      [] { return wprintc(0, 0, 0x07, 'x'); },
      [] { return wputs("x"); },
      [] { return wcenters(0, 0x07, "x"); },
      [] { return wgotoxy(0, 0); },
      [] { return wshadow(0x08); },
      [] { return wtitle("x", TCENTER, 0x07); },
      [] { return wmessage("x", MSG_TOP, 1, 0x07); },
      [] { return wtextattr(0x07); },
  };
  const Screen before = scr();
  for (std::size_t i = 0; i < std::size(ops); ++i) {
    // Cleared before each call, or the W_NOACTIVE left by the operation before would satisfy the
    // second check even if this one never set it.
    _winfo.errno_ = 0;
    EXPECT_EQ(ops[i](), W_NOACTIVE) << "operation " << i;
    EXPECT_EQ(_winfo.errno_, W_NOACTIVE) << "operation " << i;
  }
  EXPECT_EQ(scr(), before);
}

// A window with a single border at rows 3-21, columns 8-71: inside rows 4-20,
// columns 9-70 (17 x 62), the help window's place.
class HelpWindowTest : public KitTest {
 protected:
  // Every test here starts with this window open and active, so interior position (r, c) is screen
  // cell (4 + r, 9 + c).
  void SetUp() override {
    KitTest::SetUp();
    wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E);
  }
};

TEST_F(HelpWindowTest, PositionsOutsideTheInteriorAreRefused) {
  struct Case {
    int row, col, code;
  };
  // The first two are the opposite corners of the interior; the rest lie just outside it: one
  // short of the first row or column, or one past the last (row 17, column 62).
  const Case cases[] = {
      {0, 0, W_NOERROR},   {16, 61, W_NOERROR}, {-1, 0, W_INVCOORD},  {0, -1, W_INVCOORD},
      {17, 0, W_INVCOORD}, {0, 62, W_INVCOORD}, {16, 62, W_INVCOORD},
  };
  for (const Case& c : cases) {
    const Screen before = scr();
    const std::string where = std::to_string(c.row) + "," + std::to_string(c.col);
    // At (16, 61) only the "a" has room. The wprintc that follows overwrites the first cell, which
    // is why 'z' is the character looked for below.
    EXPECT_EQ(wprints(c.row, c.col, 0x70, "ab"), c.code) << "wprints " << where;
    EXPECT_EQ(_winfo.errno_, c.code);
    EXPECT_EQ(wprintc(c.row, c.col, 0x70, 'z'), c.code) << "wprintc " << where;
    EXPECT_EQ(scr().cursor, before.cursor) << "printing moved the cursor";
    EXPECT_EQ(wgotoxy(c.row, c.col), c.code) << "wgotoxy " << where;
    if (c.code == W_NOERROR) {
      EXPECT_EQ(scr().at(4 + c.row, 9 + c.col), (Cell{'z', 0x70}));
      EXPECT_EQ(scr().cursor.row, 4 + c.row);
      EXPECT_EQ(scr().cursor.col, 9 + c.col);
    } else {
      // The snapshot includes the cursor, so a refused wgotoxy must leave that in place as well as
      // the cells.
      EXPECT_EQ(scr(), before) << where;
    }
  }
}

TEST_F(HelpWindowTest, PrintsAreClippedAtTheInnerRightEdge) {
  // Interior column 58 is screen column 67, which leaves 67-70 for four of the eight characters;
  // column 71 must keep the border's character and attribute.
  wprints(2, 58, 0x70, "abcdefgh");
  EXPECT_EQ(cells_text(6, 67, 71), "abcd\xB3");
  EXPECT_EQ(scr().at(6, 71).attr, 0x4E);
}

TEST_F(HelpWindowTest, PutsWrapsEndsLinesAndScrollsOnTheLastRow) {
  // One short of the 62 inner columns, so the line end alone moves the output to row 1 and the
  // last cell stays blank.
  const std::string line61(61, 'a');
  wputs((line61 + "\n").c_str());
  EXPECT_EQ(_winfo.active->row, 1);
  EXPECT_EQ(_winfo.active->col, 0);
  EXPECT_EQ(cells_text(4, 9, 70), line61 + " ");

  // A full row moves the output on by itself; a line end then adds a row.
  wputs((std::string(62, 'b') + "\n").c_str());
  // The 62nd character moves the output from row 1 to row 2, and the line end takes it to row 3,
  // leaving row 2 (screen row 6) blank.
  EXPECT_EQ(_winfo.active->row, 3);
  EXPECT_EQ(cells_text(5, 9, 70), std::string(62, 'b'));
  EXPECT_EQ(cells_text(6, 9, 70), std::string(62, ' '));

  // The carriage return goes back to column 0 without clearing or changing row, so Q replaces only
  // the x.
  wputs("xyz\rQ");
  EXPECT_EQ(cells_text(7, 9, 11), "Qyz");
  EXPECT_EQ(_winfo.active->col, 1);

  wtextattr(0x4F);
  // From column 1 the tab goes to column 8, and the T takes the attribute just set by wtextattr.
  wputs("\tT");
  EXPECT_EQ(scr().at(7, 9 + 8), (Cell{'T', 0x4F}));
}

TEST_F(HelpWindowTest, SixteenLinesFitAndTheSeventeenthScrollsTheFirstOut) {
  // Every line ends with a line end, so after sixteen the output waits on interior row 16, the
  // last one, with nothing scrolled yet.
  for (int i = 1; i <= 16; ++i) wputs(("line " + std::to_string(i) + "\n").c_str());
  EXPECT_EQ(cells_text(4, 9, 14), "line 1");
  EXPECT_EQ(cells_text(19, 9, 15), "line 16");
  EXPECT_EQ(_winfo.active->row, 16);

  wputs("line 17\n");
  EXPECT_EQ(cells_text(4, 9, 14), "line 2");
  EXPECT_EQ(cells_text(19, 9, 15), "line 17");
  EXPECT_EQ(cells_text(20, 9, 70), std::string(62, ' '));
  EXPECT_EQ(scr().at(20, 9).attr, 0x4E);
  EXPECT_EQ(_winfo.active->row, 16);
  // The border is untouched by the scroll.
  EXPECT_EQ(scr().at(3, 9).ch, 0xC4);
  EXPECT_EQ(scr().at(21, 9).ch, 0xC4);
}

TEST_F(HelpWindowTest, ScrollAndClear) {
  // One letter a row, A to Q, so a letter's screen row shows how far it moved: after two rows up,
  // Q goes from row 20 to 18.
  for (int r = 0; r < 17; ++r) wprintc(r, 0, 0x70, 'A' + r);
  EXPECT_EQ(wscroll(2, SUP), W_NOERROR);
  EXPECT_EQ(scr().at(4, 9), (Cell{'C', 0x70}));
  EXPECT_EQ(scr().at(18, 9), (Cell{'Q', 0x70}));
  EXPECT_EQ(scr().at(19, 9), (Cell{' ', 0x4E}));
  EXPECT_EQ(scr().at(20, 9), (Cell{' ', 0x4E}));
  wscroll(1, SDOWN);
  EXPECT_EQ(scr().at(4, 9), (Cell{' ', 0x4E}));
  EXPECT_EQ(scr().at(5, 9), (Cell{'C', 0x70}));
  EXPECT_EQ(scr().at(20, 9), (Cell{' ', 0x4E}));

  // Moves the output away from (0, 0), so the row and column checks below show that wcclear puts
  // it back.
  wputs("some\ntext");
  EXPECT_EQ(wcclear(0x1F), W_NOERROR);
  for (int r = 4; r <= 20; ++r) EXPECT_EQ(scr().at(r, 30), (Cell{' ', 0x1F}));
  EXPECT_EQ(scr().at(3, 30).attr, 0x4E);
  EXPECT_EQ(_winfo.active->row, 0);
  EXPECT_EQ(_winfo.active->col, 0);
}

TEST_F(HelpWindowTest, TitlePositions) {
  struct Case {
    std::string str;
    int tpos;
    int first, last;  // columns written
  };
  // The window is 64 columns wide from column 8, so the eight-character title centres at 8 + (64 -
  // 8) / 2 = 36. Left starts just after the corner at 8, and right ends just before the one at 71.
  const Case cases[] = {
      {"[ Help ]", TCENTER, 36, 43},
      {"[ Help ]", TLEFT, 9, 16},
      {"[ Help ]", TRIGHT, 63, 70},
      {"[ Hel ]", TCENTER, 36, 42},            // odd length: 8 + (64 - 7) / 2
      {std::string(70, 'L'), TCENTER, 9, 70},  // too long: between the corners
  };
  for (const Case& c : cases) {
    // A fresh window for each case, since a title left on the border would spoil the checks of the
    // cells on either side.
    kit_reset();
    wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E);
    EXPECT_EQ(wtitle(c.str.c_str(), c.tpos, 0x4F), W_NOERROR);
    EXPECT_EQ(cells_text(3, c.first, c.last),
              c.str.substr(0, static_cast<std::size_t>(c.last - c.first + 1)));
    EXPECT_EQ(scr().at(3, c.first).attr, 0x4F);
    // The neighbouring cells must still be border: a corner where the title reaches column 9 or
    // 70, otherwise the horizontal line.
    EXPECT_EQ(scr().at(3, c.first - 1).ch, c.first == 9 ? 0xDA : 0xC4) << c.str;
    EXPECT_EQ(scr().at(3, c.last + 1).ch, c.last == 70 ? 0xBF : 0xC4) << c.str;
  }
}

TEST_F(KitTest, NoBorderNoTitleNoMessage) {
  wopen(11, 0, 11, 79, BT_NONE, 0x4F, 0x4F);
  const Screen before = scr();
  // Without a border both calls succeed but write nothing, not even over the window's single row.
  EXPECT_EQ(wtitle("[ Help ]", TCENTER, 0x70), W_NOERROR);
  EXPECT_EQ(wmessage("PgDn", MSG_BOTTOM, 10, 0x70), W_NOERROR);
  EXPECT_EQ(scr(), before);
}

TEST_F(HelpWindowTest, MessagesOnTheBorders) {
  // The offset counts from the window's left edge: 8 + 52 = 60, so the nine characters fill
  // columns 60-68.
  EXPECT_EQ(wmessage("PgUp/PgDn", MSG_BOTTOM, 52, 0x4F), W_NOERROR);
  EXPECT_EQ(cells_text(21, 59, 69), "\xC4PgUp/PgDn\xC4");
  EXPECT_EQ(scr().at(21, 60).attr, 0x4F);
  EXPECT_EQ(scr().at(3, 60).ch, 0xC4);

  // Clipped before the right corner.
  wmessage("0123456789ABCDEF", MSG_TOP, 60, 0x4F);
  // The literal is split because a hex escape takes in every hex digit after it, and "\xC4012"
  // would be read as one character.
  EXPECT_EQ(cells_text(3, 67, 71),
            "\xC4"
            "012\xBF");
}

TEST_F(KitTest, CentredStrings) {
  struct Case {
    const char* str;
    int first;  // screen column of the first character
  };
  // The welcome box: inner columns 13-66, 54 wide.
  const Case cases[] = {
      {"Welcome to the Kelvaro(tm)", 13 + 27 - 13},
      {"Version 1.0B", 13 + 27 - 6},
      {"odd", 13 + 27 - 1},
      {"", 13 + 27},
  };
  wopen(16, 12, 21, 67, BT_DOUBLE, 0x1F, 0x1F);
  for (const Case& c : cases) {
    // Removes the string before, whose cells could otherwise lie under the blank check to the left
    // of a shorter one.
    wcclear(0x1F);
    EXPECT_EQ(wcenters(1, 0x4F, c.str), W_NOERROR);
    const int len = static_cast<int>(std::string(c.str).size());
    if (len > 0) {
      EXPECT_EQ(cells_text(18, c.first, c.first + len - 1), c.str);
      EXPECT_EQ(scr().at(18, c.first).attr, 0x4F);
    }
    EXPECT_EQ(scr().at(18, c.first - 1), (Cell{' ', 0x1F})) << c.str;
  }
  // Longer than the row: from the first inner column, cut at the last.
  wcenters(0, 0x1F, std::string(60, 'W').c_str());
  EXPECT_EQ(cells_text(17, 12, 67), "\xBA" + std::string(54, 'W') + "\xBA");
  const Screen before = scr();
  // The interior has rows 0-3, so -1 and 4 would fall on the top and bottom borders, screen rows
  // 16 and 21.
  for (const int row : {-1, 4}) {
    EXPECT_EQ(wcenters(row, 0x1F, "x"), W_INVCOORD) << row;
    EXPECT_EQ(scr(), before) << row;  // neither border row is written on
  }
}

}  // namespace
}  // namespace kit_test
