// Opening, closing, hiding, showing and raising windows, their borders and
// shadows, and what they give back of the screen beneath.

#include <vector>

#include "tests/kit/kit_fixture.hpp"

namespace kit_test {
namespace {

// One border type with the characters expected at its corners and along its edges. A single side
// field serves both the left and the right edge, while top and bottom are separate because BT_HALF
// draws them with different characters.
struct BorderCase {
  int btype;
  std::uint8_t tl, tr, bl, br, top, bottom, side;
};

class BorderTest : public KitTest, public ::testing::WithParamInterface<BorderCase> {};

// Opens the same rectangle, rows 2-6 and columns 3-10, with each border type and checks the whole
// screen. Cells outside must still hold the pattern, cells inside must be blank in the window
// attribute 0x1F, and the edge must carry the border attribute 0x4E.
TEST_P(BorderTest, DrawsBorderInBorderAttributeAndFillsInterior) {
  const BorderCase& b = GetParam();
  const Screen before = scr();
  ASSERT_EQ(wopen(2, 3, 6, 10, b.btype, 0x4E, 0x1F), 1);
  EXPECT_EQ(_winfo.errno_, W_NOERROR);
  const auto expect = [](int r, int c, std::uint8_t ch, std::uint8_t attr) {
    EXPECT_EQ(scr().at(r, c), (Cell{ch, attr})) << "row " << r << " col " << c;
  };
  for (int r = 0; r < kelvaro::platform::kRows; ++r) {
    for (int c = 0; c < kelvaro::platform::kCols; ++c) {
      const bool in_rect = r >= 2 && r <= 6 && c >= 3 && c <= 10;
      const bool on_edge = r == 2 || r == 6 || c == 3 || c == 10;
      if (!in_rect) {
        EXPECT_EQ(scr().at(r, c), before.at(r, c));
      } else if (b.btype == BT_NONE || !on_edge) {
        expect(r, c, ' ', 0x1F);
      }
    }
  }
  // Without a border the whole rectangle is usable: rows 2-6 and columns 3-10 give 5 by 8. The
  // zero characters in this type's table row are not compared, because the test returns here.
  if (b.btype == BT_NONE) {
    EXPECT_EQ(winner_rows(), 5);
    EXPECT_EQ(winner_cols(), 8);
    EXPECT_EQ(wbottom_char(b.btype), ' ');
    return;
  }
  // A border takes one cell from each side, so the 5 by 8 rectangle leaves 3 rows and 6 columns.
  EXPECT_EQ(winner_rows(), 3);
  EXPECT_EQ(winner_cols(), 6);
  EXPECT_EQ(wbottom_char(b.btype), b.bottom);
  expect(2, 3, b.tl, 0x4E);
  expect(2, 10, b.tr, 0x4E);
  expect(6, 3, b.bl, 0x4E);
  expect(6, 10, b.br, 0x4E);
  for (int c = 4; c <= 9; ++c) {
    expect(2, c, b.top, 0x4E);
    expect(6, c, b.bottom, 0x4E);
  }
  for (int r = 3; r <= 5; ++r) {
    expect(r, 3, b.side, 0x4E);
    expect(r, 10, b.side, 0x4E);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, BorderTest,
    ::testing::Values(BorderCase{BT_SINGLE, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3},
                      BorderCase{BT_DOUBLE, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA},
                      BorderCase{BT_DVSH, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA},
                      BorderCase{BT_SVDH, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3},
                      BorderCase{BT_HALF, 0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDB},
                      BorderCase{BT_NONE, 0, 0, 0, 0, 0, 0, 0}));

// wfillch returns the fill character it replaces, so the first call gives the blank and the second
// gives 178. The new character applies to later opens and clears; cells already drawn keep theirs.
TEST_F(KitTest, FillCharacterFillsNewWindowsAndClears) {
  EXPECT_EQ(wfillch(178), ' ');
  wopen(0, 0, 24, 79, BT_NONE, 0x7F, 0x78);
  EXPECT_EQ(wfillch(' '), 178);
  EXPECT_EQ(scr().at(0, 0), (Cell{178, 0x78}));
  EXPECT_EQ(scr().at(24, 79), (Cell{178, 0x78}));
  wopen(5, 5, 7, 9, BT_NONE, 0x1F, 0x1F);
  EXPECT_EQ(scr().at(6, 6), (Cell{' ', 0x1F}));
  // Window 1 was opened with 178 as its fill, yet clearing it after it is raised writes blanks:
  // the clear uses the current fill character, not the one in force when the window was opened.
  wactiv(1);
  wcclear(0x4F);
  EXPECT_EQ(scr().at(6, 6), (Cell{' ', 0x4F}));
}

TEST_F(KitTest, OpenRefusesBadRectanglesAndLeavesScreen) {
  struct Case {
    int srow, scol, erow, ecol, btype;
  };
  // Each row breaks one rule: a negative edge, an edge past row 24 or column 79, an end before its
  // start, a bordered window only two rows or columns across and so without an interior, or a
  // border type outside the known ones. A bad type reports W_INVCOORD too.
  const Case bad[] = {
      {-1, 0, 5, 5, BT_NONE},   {0, -1, 5, 5, BT_NONE},   {0, 0, 25, 5, BT_NONE},
      {0, 0, 5, 80, BT_NONE},   {6, 0, 5, 5, BT_NONE},    {0, 6, 5, 5, BT_NONE},
      {0, 0, 1, 10, BT_DOUBLE}, {0, 0, 10, 1, BT_SINGLE}, {0, 0, 5, 5, 6},
      {0, 0, 5, 5, -1},
  };
  const Screen before = scr();
  for (const Case& c : bad) {
    // Cleared before each open so that the code checked below must come from this case and not
    // from the one before.
    _winfo.errno_ = 0;
    EXPECT_EQ(wopen(c.srow, c.scol, c.erow, c.ecol, c.btype, 0x1F, 0x1F), 0)
        << c.srow << "," << c.scol << "," << c.erow << "," << c.ecol << " type " << c.btype;
    EXPECT_EQ(_winfo.errno_, W_INVCOORD);
  }
  EXPECT_EQ(scr(), before);
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_EQ(_winfo.active, nullptr);

  // The smallest windows that fit, and the whole screen.
  EXPECT_EQ(wopen(3, 3, 3, 3, BT_NONE, 0x1F, 0x1F), 1);
  // Three by three is the least a border allows, leaving one interior cell. The handles run 1, 2,
  // 3 although ten opens failed before them, so a refused open uses up no handle.
  EXPECT_EQ(wopen(3, 3, 5, 5, BT_SINGLE, 0x1F, 0x1F), 2);
  EXPECT_EQ(wopen(0, 0, 24, 79, BT_DOUBLE, 0x1F, 0x1F), 3);
  EXPECT_EQ(_winfo.total, 3);
  EXPECT_EQ(_winfo.active->handle, 3);
  EXPECT_EQ(_winfo.active->help, 0);
  EXPECT_EQ(_winfo.active->form, nullptr);
}

// The welcome box of the start-up screen; a shadow black on black (0) is a
// shadow as well, given back on closing as any other.
TEST_F(KitTest, ShadowDarkensItsCellsAndKeepsTheirCharacters) {
  for (const int attr : {0x08, 0x00}) {
    SCOPED_TRACE(attr);
    kit_reset();
    fill_pattern();
    const Screen before = scr();
    wopen(16, 12, 21, 67, BT_DOUBLE, 0x1F, 0x1F);
    EXPECT_EQ(wshadow(attr), W_NOERROR);
    for (int r = 0; r < kelvaro::platform::kRows; ++r) {
      for (int c = 0; c < kelvaro::platform::kCols; ++c) {
        const bool window = r >= 16 && r <= 21 && c >= 12 && c <= 67;
        // The shadow is shifted one row down and two columns right. For this window that is
        // columns 68-69 on rows 17-21, and row 22 from column 14 to 69.
        const bool shadow =
            (r >= 17 && r <= 21 && (c == 68 || c == 69)) || (r == 22 && c >= 14 && c <= 69);
        if (window) continue;
        Cell want = before.at(r, c);
        if (shadow) want.attr = static_cast<std::uint8_t>(attr);
        EXPECT_EQ(scr().at(r, c), want) << "row " << r << " col " << c;
      }
    }
    wclose();
    EXPECT_EQ(scr(), before);
  }
}

TEST_F(KitTest, ShadowIsClippedAtScreenEdges) {
  struct Case {
    int srow, scol, erow, ecol;
    int shadowed;  // cells that take the shadow attribute
  };
  // Cells beyond row 24 or column 79 are dropped. In the second case only column 79 is left to the
  // right, on rows 19-23, which makes 5, and row 24 adds 18. In the third, both columns fit on
  // rows 1-24, which makes 48.
  const Case cases[] = {
      {20, 70, 24, 79, 0},       // bottom right corner: nothing to darken
      {18, 60, 23, 78, 5 + 18},  // one column left of it, row 24 from 62 to 79
      {0, 0, 24, 77, 24 * 2},    // full height: no row below
      {10, 0, 15, 79, 78},       // full width: only the row below, columns 2-79
  };
  for (const Case& k : cases) {
    kit_reset();
    fill_pattern();
    const Screen before = scr();
    wopen(k.srow, k.scol, k.erow, k.ecol, BT_SINGLE, 0x1F, 0x1F);
    // The count below takes in the whole screen, so this attribute must occur nowhere else. The
    // window uses 0x1F throughout, and the first case, which expects 0, would fail if the pattern
    // showed 0x88 outside the window.
    wshadow(0x88);
    int shadowed = 0;
    for (const Cell& c : scr().cells) shadowed += c.attr == 0x88;
    EXPECT_EQ(shadowed, k.shadowed) << k.srow << "," << k.scol << "," << k.erow << "," << k.ecol;
    wclose();
    EXPECT_EQ(scr(), before);
  }
}

// Opens a window with a shadow and a line of its own text.
int open_marked(int srow, int scol, int erow, int ecol, const char* text) {
  // Border, interior, shadow and text each get a different attribute, so a cell given back from
  // the wrong layer shows up in a comparison. The text starts just inside the border, at screen
  // row srow + 1 and column scol + 1.
  const int h = wopen(srow, scol, erow, ecol, BT_SINGLE, 0x1F, 0x2E);
  wshadow(0x08);
  wprints(0, 0, 0x3A, text);
  return h;
}

// The three windows overlap, so each close has to bring back the window below with its text and
// shadow, not just the pattern. Each snapshot is taken right before the next window opens and is
// compared after that window closes.
TEST_F(KitTest, CloseGivesBackTheScreenBeneathLayerByLayer) {
  const Screen s0 = scr();
  open_marked(2, 2, 10, 30, "lowest");
  const Screen s1 = scr();
  open_marked(5, 20, 14, 50, "middle");
  const Screen s2 = scr();
  open_marked(8, 25, 20, 60, "top");
  EXPECT_EQ(_winfo.total, 3);

  EXPECT_EQ(wclose(), W_NOERROR);
  EXPECT_EQ(scr(), s2);
  EXPECT_EQ(_winfo.active->handle, 2);
  wclose();
  EXPECT_EQ(scr(), s1);
  wclose();
  EXPECT_EQ(scr(), s0);
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_EQ(_winfo.active, nullptr);
  EXPECT_EQ(wclose(), W_NOACTIVE);
}

TEST_F(KitTest, HideAndUnhideGiveBackExactScreens) {
  const Screen s0 = scr();
  open_marked(2, 2, 10, 30, "first");
  const Screen s1 = scr();
  open_marked(5, 20, 14, 50, "second");
  const Screen s2 = scr();

  EXPECT_EQ(whide(), W_NOERROR);
  EXPECT_EQ(scr(), s1);
  EXPECT_EQ(_winfo.active->handle, 1);
  // A hidden window still counts in the total; only closing takes it off.
  EXPECT_EQ(_winfo.total, 2);
  whide();
  EXPECT_EQ(scr(), s0);
  EXPECT_EQ(_winfo.active, nullptr);
  EXPECT_EQ(whide(), W_NOACTIVE);

  // 0 shows the one hidden last (the first window), then by handle.
  EXPECT_EQ(wunhide(0), W_NOERROR);
  EXPECT_EQ(scr(), s1);
  EXPECT_EQ(_winfo.active->handle, 1);
  EXPECT_EQ(wunhide(2), W_NOERROR);
  EXPECT_EQ(scr(), s2);
  EXPECT_EQ(_winfo.active->handle, 2);
  // With nothing hidden, asking for the latest window and asking for an unknown handle are refused
  // with the same code.
  EXPECT_EQ(wunhide(0), W_NOACTIVE);
  EXPECT_EQ(wunhide(7), W_NOACTIVE);

  // Output goes to the window shown again.
  wprints(1, 0, 0x3A, "x");
  // Row 1, column 0 of the interior of the window at 5, 20 is screen row 5 + 1 + 1 = 7 and column
  // 20 + 1 = 21.
  EXPECT_EQ(scr().at(7, 21).ch, 'x');
  wclose();
  wclose();
  EXPECT_EQ(scr(), s0);
}

TEST_F(KitTest, HiddenWindowComesBackOverWhatIsBeneathNow) {
  open_marked(3, 3, 8, 20, "menu");
  whide();
  // The screen beneath changes while the window is hidden.
  wopen(0, 0, 24, 79, BT_NONE, 0x4F, 0x4F);
  // This window has no border and starts at 0, 0, so its coordinates equal the screen's and the
  // digit 5 lands at row 9, column 5. That is the first cell of the menu's bottom shadow, which
  // starts two columns right of the menu's left edge.
  wprints(9, 0, 0x4F, "0123456789");
  const Screen beneath = scr();
  wunhide(0);
  EXPECT_EQ(scr().at(9, 5), (Cell{'5', 0x08}));  // shadow over the new text
  EXPECT_EQ(scr().at(4, 4).ch, 'm');
  // Closing must return the screen as it was when the window was shown again, not the one saved
  // when it was first opened.
  wclose();
  EXPECT_EQ(scr(), beneath);
}

TEST_F(KitTest, ActivatingACoveredWindowRaisesItWithCorrectLayering) {
  const Screen s0 = scr();
  const int a = open_marked(2, 2, 10, 30, "A window");
  open_marked(5, 20, 14, 50, "B window");
  open_marked(8, 10, 20, 60, "C window");

  EXPECT_EQ(wactiv(a), W_NOERROR);
  EXPECT_EQ(_winfo.active->handle, a);
  const Screen raised = scr();

  // The same windows opened in the new order draw the same screen.
  kit_reset();
  // Puts the pattern back so that both ways of reaching the order B, C, A start from the same
  // screen.
  scr() = s0;
  open_marked(5, 20, 14, 50, "B window");
  open_marked(8, 10, 20, 60, "C window");
  open_marked(2, 2, 10, 30, "A window");
  EXPECT_EQ(raised, scr());

  // And closing in stack order still gives back the screen beneath.
  kit_reset();
  scr() = s0;
  open_marked(2, 2, 10, 30, "A window");
  const int b = open_marked(5, 20, 14, 50, "B window");
  open_marked(8, 10, 20, 60, "C window");
  // Raising b and then a leaves the stack as C, b, a from the bottom up, so closing from the top
  // yields a, b and then handle 3, which is C.
  wactiv(b);
  wactiv(a);
  std::vector<int> order;
  while (_winfo.active) {
    order.push_back(_winfo.active->handle);
    wclose();
  }
  EXPECT_EQ(order, (std::vector<int>{a, b, 3}));
  EXPECT_EQ(scr(), s0);
}

TEST_F(KitTest, ActivateRefusesUnknownAndHiddenWindows) {
  const int a = wopen(1, 1, 5, 5, BT_SINGLE, 0x1F, 0x1F);
  const int b = wopen(6, 6, 9, 9, BT_SINGLE, 0x1F, 0x1F);
  whide();
  const Screen before = scr();
  // The handle of a hidden window exists but is not among the shown ones, so it is refused just
  // like the unknown handle 99. Only wunhide brings such a window back.
  EXPECT_EQ(wactiv(b), W_NOACTIVE);
  EXPECT_EQ(wactiv(99), W_NOACTIVE);
  EXPECT_EQ(_winfo.errno_, W_NOACTIVE);
  EXPECT_EQ(_winfo.active->handle, a);
  EXPECT_EQ(wactiv(a), W_NOERROR);  // already on top: nothing moves
  EXPECT_EQ(scr(), before);
}

TEST_F(KitTest, WindowThatBecomesActiveMakesItsHelpCategoryCurrent) {
  enum Op { kClose, kHide, kUnhide, kActivate };
  struct Case {
    const char* name;
    Op op;
    // Zero means the window has no category of its own; the current one, 3, then stays in force.
    std::int16_t lower_help;  // category of the window that becomes active
    std::int16_t want;
  };
  const Case cases[] = {
      {"close", kClose, 10, 10},       {"close, none", kClose, 0, 3},
      {"hide", kHide, 11, 11},         {"hide, none", kHide, 0, 3},
      {"unhide", kUnhide, 12, 12},     {"unhide, none", kUnhide, 0, 3},
      {"activate", kActivate, 13, 13}, {"activate, none", kActivate, 0, 3},
  };
  for (const Case& c : cases) {
    kit_reset();
    const int lower = wopen(1, 1, 5, 20, BT_SINGLE, 0x1F, 0x1F);
    _winfo.active->help = c.lower_help;
    // The lower window must be hidden before the second one opens, so that showing it again is
    // what makes it active.
    if (c.op == kUnhide) whide();
    wopen(3, 3, 9, 30, BT_SINGLE, 0x1F, 0x1F);
    // The other window's category 2 differs from the current 3, so a result of 3 proves that the
    // current value was kept and not taken from the window losing its place.
    _winfo.active->help = 2;
    _winfo.help = 3;
    switch (c.op) {
      case kClose:
        wclose();
        break;
      case kHide:
        whide();
        break;
      case kUnhide:
        wunhide(0);
        break;
      case kActivate:
        wactiv(lower);
        break;
    }
    EXPECT_EQ(_winfo.active->handle, lower) << c.name;
    EXPECT_EQ(_winfo.help, c.want) << c.name;
  }
}

// Leaves one window hidden and one shown, and moves the fill character, help, esc and mapattr off
// their defaults, so that a reset skipping either list or one of these settings is noticed.
TEST_F(KitTest, ResetFreesHiddenAndShownWindows) {
  wopen(1, 1, 5, 5, BT_SINGLE, 0x1F, 0x1F);
  wshadow(0x08);
  whide();
  wopen(2, 2, 6, 6, BT_SINGLE, 0x1F, 0x1F);
  wfillch('#');
  _winfo.help = 5;
  _winfo.esc = 0;
  _vinfo.mapattr = true;
  kit_reset();
  EXPECT_EQ(_winfo.active, nullptr);
  EXPECT_EQ(_winfo.hidden, nullptr);
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_EQ(_winfo.help, 0);
  EXPECT_EQ(_winfo.esc, 1);
  EXPECT_EQ(_winfo.fillch, ' ');
  EXPECT_FALSE(_vinfo.mapattr);
  EXPECT_EQ(wopen(1, 1, 5, 5, BT_SINGLE, 0x1F, 0x1F), 1);  // handles start again
}

}  // namespace
}  // namespace kit_test
