// The kit's menus: the vertical menu and its keys, item functions with the
// window and help category kept around them, the menu tree that the key
// reader searches, the free-form menu of the help window, and the mouse.

#include <ostream>
#include <vector>

#include "tests/kit/menu_fixture.hpp"

namespace menu_test {
namespace {

// Item functions record what they saw here.
struct Seen {
  int runs = 0;
  int active = 0;
  std::int16_t help = 0;
  int stack_top = -2;
  std::int16_t stacked = 0;
  std::uint8_t waiting = 9;
};
Seen seen;

void record() {
  ++seen.runs;
  seen.active = _winfo.active != nullptr ? _winfo.active->handle : 0;
  seen.help = _winfo.help;
  seen.waiting = _kbinfo.menu_waiting;
  if (_winfo.helpptr != nullptr) {
    seen.stack_top = _winfo.helpptr->ptr;
    if (seen.stack_top >= 0) seen.stacked = _winfo.helpptr->stack[seen.stack_top];
  }
}

int base_window = 0;

// Records, then leaves another window open and active and a category of its
// own current.
void record_and_wander() {
  record();
  wopen(15, 0, 20, 30, BT_SINGLE, 0x07, 0x07);
  wactiv(base_window);
  _winfo.help = 77;
}

int opened_runs = 0;
void on_open() {
  ++opened_runs;
  wshadow(0x08);
}

// The ruler menu's shape: rows 2-7, columns 27-52, double-line border, items
// on screen rows 3-6 from column 28. Items without a function give their tag.
void define_four(void (*edit)() = nullptr, void (*open)() = on_open) {
  ASSERT_EQ(wmenubeg(2, 27, 7, 52, BT_DOUBLE, 0x03, 0x13, open), W_NOERROR);
  ASSERT_EQ(wmenuitem(0, 0, " Load an existing ruler", 'L', 1, 0, nullptr, 0, 12), W_NOERROR);
  ASSERT_EQ(wmenuitem(1, 0, " Edit current ruler", 'E', 2, 0, edit, 0, 10), W_NOERROR);
  ASSERT_EQ(wmenuitem(2, 0, " Save the current ruler", 'S', 3, 0, nullptr, 0, 11), W_NOERROR);
  ASSERT_EQ(wmenuitem(3, 0, " Exit", 'x', 4, 0, nullptr, 0, 1), W_NOERROR);
  ASSERT_EQ(wmenuend(1, 2, 25, 0, 0x1E, 0x1B, 0x1F, 0x5E), W_NOERROR);
}

struct KeysCase {
  const char* name;
  std::vector<std::uint16_t> keys;
  int tag;
};
void PrintTo(const KeysCase& c, std::ostream* os) {
  *os << c.name;
}

class VerticalKeys : public MenuTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(VerticalKeys, ChooseTheExpectedItem) {
  define_four();
  backend.type(GetParam().keys);
  EXPECT_EQ(wmenuget(), GetParam().tag);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, VerticalKeys,
    ::testing::Values(KeysCase{"EnterOnInitial", {kEnter}, 1}, KeysCase{"Down", {kDown, kEnter}, 2},
                      KeysCase{"UpWrapsToLast", {kUp, kEnter}, 4},
                      KeysCase{"DownWrapsToFirst", {kEnd, kDown, kEnter}, 1},
                      KeysCase{"End", {kEnd, kEnter}, 4},
                      KeysCase{"Home", {kDown, kDown, kHome, kEnter}, 1},
                      KeysCase{"LeftRightNothing", {kDown, kLeft, kRight, kEnter}, 2},
                      KeysCase{"QuickSelectLower", {ch('x')}, 4},
                      KeysCase{"QuickSelectUpper", {ch('X')}, 4},
                      KeysCase{"QuickSelectOtherCase", {ch('s')}, 3},
                      // Characters that are no quick-select, unattached keys
                      // and the 0 after a hot key change nothing.
                      KeysCase{"OtherKeysIgnored", {ch('q'), kF1, 0, kPgDn, 0x0E08, kEnter}, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MenuTest, QuickSelectSearchesFromTheItemAfterTheBar) {
  struct Case {
    int initial;
    std::vector<std::uint16_t> keys;
    int tag;
  };
  // Alpha (a), Beta (b), Again (a), Omega (o).
  for (const Case& c : std::vector<Case>{
           {1, {ch('a')}, 3}, {3, {ch('A')}, 1}, {2, {ch('a')}, 3}, {4, {ch('o')}, 4}}) {
    ASSERT_EQ(wmenubeg(0, 0, 5, 20, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);
    wmenuitem(0, 0, "Alpha", 'a', 1, 0, nullptr, 0, 0);
    wmenuitem(1, 0, "Beta", 'b', 2, 0, nullptr, 0, 0);
    wmenuitem(2, 0, "Again", 'a', 3, 0, nullptr, 0, 0);
    wmenuitem(3, 0, "Omega", 'o', 4, 0, nullptr, 0, 0);
    wmenuend(c.initial, M_VERT, 0, 0, 0x07, 0x0F, 0x08, 0x70);
    backend.type(c.keys);
    EXPECT_EQ(wmenuget(), c.tag) << "from tag " << c.initial;
  }
}

TEST_F(MenuTest, NonSelectableItemsAreSkippedAndNeverChosen) {
  ASSERT_EQ(wmenubeg(0, 0, 5, 20, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);
  wmenuitem(0, 0, "One", 'o', 1, 0, nullptr, 0, 0);
  wmenuitem(1, 0, "Two", 't', 2, M_NOSEL, nullptr, 0, 0);
  wmenuitem(2, 0, "Three", 'h', 3, 0, nullptr, 0, 0);
  wmenuend(2, M_VERT, 0, 0, 0x07, 0x0F, 0x08, 0x70);  // the initial tag is not selectable
  backend.at_wait([](const Screen& s) {
    EXPECT_TRUE(row_attr(s, 2, 1, 3, 0x08));  // Two in the non-selectable attribute
    EXPECT_TRUE(row_attr(s, 1, 1, 3, 0x70));  // the bar on One
  });
  backend.type({ch('t'), kDown, kEnter});
  EXPECT_EQ(wmenuget(), 3);
}

TEST_F(MenuTest, DrawsItemsBarAndQuickSelectCharacters) {
  define_four();
  backend.at_wait([](const Screen& s) {
    // Every item line spans the 24 inner columns; the bar is on Load.
    EXPECT_EQ(cells_text(s, 3, 28, 51), " Load an existing ruler ");
    EXPECT_TRUE(row_attr(s, 3, 28, 51, 0x5E));
    EXPECT_EQ(cells_text(s, 4, 28, 51), " Edit current ruler     ");
    EXPECT_EQ(s.at(4, 28).attr, 0x1E);
    EXPECT_EQ(s.at(4, 29).attr, 0x1B);  // E
    EXPECT_TRUE(row_attr(s, 4, 30, 51, 0x1E));
    EXPECT_EQ(s.at(6, 29).attr, 0x1E);  // the x of Exit, not its E
    EXPECT_EQ(s.at(6, 30).attr, 0x1B);
    EXPECT_EQ(s.at(2, 27).ch, 0xC9);    // double-line border
    EXPECT_EQ(s.at(8, 29).attr, 0x08);  // the open-callback's shadow
  });
  backend.type(kDown);
  backend.at_wait([](const Screen& s) {
    EXPECT_TRUE(row_attr(s, 4, 28, 51, 0x5E));
    EXPECT_EQ(s.at(3, 29).attr, 0x1B);  // L shown again
  });
  backend.type(kEsc);
  opened_runs = 0;
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(opened_runs, 1);
}

TEST_F(MenuTest, BarWidthLimitedToInnerWidth) {
  ASSERT_EQ(wmenubeg(0, 0, 3, 9, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);  // 8 inner columns
  wmenuitem(0, 2, "A very long item", 'a', 1, 0, nullptr, 0, 0);
  // On the last inner column: one cell is left for its bar and its text.
  wmenuitem(1, 7, "Zed", 'z', 2, 0, nullptr, 0, 0);
  wmenuend(1, M_VERT, 40, 0, 0x07, 0x0F, 0x07, 0x70);
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 1, 3, 8), "A very");
    EXPECT_TRUE(row_attr(s, 1, 3, 8, 0x70));
    EXPECT_EQ(s.at(1, 9).ch, 0xB3);  // the border is not written over
    EXPECT_EQ(s.at(2, 8), (Cell{'Z', 0x0F}));
    EXPECT_EQ(s.at(2, 9).ch, 0xB3);
  });
  backend.type(kDown);
  backend.at_wait([](const Screen& s) { EXPECT_EQ(s.at(2, 8), (Cell{'Z', 0x70})); });
  backend.type(kEnter);
  EXPECT_EQ(wmenuget(), 2);
}

TEST_F(MenuTest, ItemWithoutFunctionClosesAndReturnsTag) {
  base_window = wopen(10, 10, 20, 70, BT_SINGLE, 0x07, 0x07);
  const Screen before = kelvaro::platform::screen();
  define_four();
  backend.type({kDown, kDown, kEnter});
  EXPECT_EQ(wmenuget(), 3);
  EXPECT_EQ(_winfo.errno_, W_NOERROR);
  EXPECT_EQ(kelvaro::platform::screen().cells, before.cells);
  ASSERT_NE(_winfo.active, nullptr);
  EXPECT_EQ(_winfo.active->handle, base_window);
  EXPECT_EQ(_winfo.total, 1);
  EXPECT_EQ(_winfo.cmenu, nullptr);
  EXPECT_EQ(_winfo.menu, nullptr);
}

TEST_F(MenuTest, EscReturnsMinusOneOnlyWhileEscIsEnabled) {
  base_window = wopen(10, 10, 20, 70, BT_SINGLE, 0x07, 0x07);
  define_four();
  backend.type(kEsc);
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(_winfo.errno_, W_ESCPRESS);
  EXPECT_EQ(_winfo.active->handle, base_window);
  EXPECT_EQ(_winfo.cmenu, nullptr);

  _winfo.esc = 0;
  define_four();
  backend.type({kEsc, kDown, kEnter});
  EXPECT_EQ(wmenuget(), 2);
}

TEST_F(MenuTest, EscFromThePendingQueueEndsTheMenu) {
  define_four();
  kbput(kEsc);
  EXPECT_EQ(wmenuget(), -1);
}

TEST_F(MenuTest, HighlightedItemsCategoryIsCurrent) {
  _winfo.help = 5;
  define_four();
  backend.at_wait([](const Screen&) { EXPECT_EQ(_winfo.help, 12); });
  backend.type(kDown);
  backend.at_wait([](const Screen&) { EXPECT_EQ(_winfo.help, 10); });
  backend.type(kEnd);
  backend.at_wait([](const Screen&) { EXPECT_EQ(_winfo.help, 1); });
  backend.type(kEnter);
  EXPECT_EQ(wmenuget(), 4);
}

TEST_F(MenuTest, MenuWaitingWhileTheMenuWaits) {
  define_four(record);
  backend.at_wait([](const Screen&) { EXPECT_EQ(_kbinfo.menu_waiting, 1); });
  backend.type({kDown, kEnter});
  backend.at_wait([](const Screen&) { EXPECT_EQ(_kbinfo.menu_waiting, 1); });
  backend.type(kEsc);
  seen = {};
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(seen.waiting, 0);  // the function runs once the key is had
  EXPECT_EQ(_kbinfo.menu_waiting, 0);
}

TEST_F(MenuTest, FunctionRunsWithWindowAndCategoryKeptAroundIt) {
  static char file[] = "KLVO.HLP";
  ASSERT_EQ(whelpdef(file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
  base_window = wopen(10, 10, 20, 70, BT_SINGLE, 0x07, 0x07);
  define_four(record_and_wander);
  int menu_window = 0;
  backend.at_wait([&](const Screen&) { menu_window = _winfo.active->handle; });
  backend.type({kDown, kEnter});
  backend.at_wait([&](const Screen& s) {
    // The menu is active again, its bar on Edit, Edit's category current.
    EXPECT_EQ(_winfo.active->handle, menu_window);
    EXPECT_EQ(_winfo.help, 10);
    EXPECT_EQ(_winfo.helpptr->ptr, -1);
    EXPECT_TRUE(row_attr(s, 4, 28, 51, 0x5E));
  });
  backend.type(ch('e'));  // the quick-select character runs it as well
  backend.type(kEsc);
  seen = {};
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(seen.runs, 2);
  EXPECT_EQ(seen.active, menu_window);
  EXPECT_EQ(seen.help, 10);
  EXPECT_EQ(seen.stack_top, 0);
  EXPECT_EQ(seen.stacked, 10);
  // The window active before the menu is active again; the two windows the
  // function left open are still there.
  EXPECT_EQ(_winfo.active->handle, base_window);
  EXPECT_EQ(_winfo.total, 3);
}

TEST_F(MenuTest, NoPopWhenThePushFailed) {
  static char file[] = "KLVO.HLP";
  ASSERT_EQ(whelpdef(file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(whelpushc(100 + i), W_NOERROR);
  define_four(record);
  backend.type({kDown, kEnter, kEsc});
  seen = {};
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(_winfo.helpptr->ptr, 19);
  EXPECT_EQ(_winfo.helpptr->stack[19], 119);
}

TEST_F(MenuTest, FunctionRunsWithoutHelpDefined) {
  define_four(record);
  backend.type({kDown, kEnter, kEsc});
  seen = {};
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(seen.help, 10);
}

// Hides the menu and shows it again, as the ruler menu's items do.
void hide_and_show() {
  ++seen.runs;
  whide();
  wopen(11, 0, 11, 79, BT_NONE, 0x4F, 0x4F);
  wclose();
  wunhide(0);
}

TEST_F(MenuTest, MenuHiddenAndShownByItsFunctionKeepsItsShadow) {
  define_four(hide_and_show);
  const Screen before = kelvaro::platform::screen();
  backend.type({kDown, kEnter});
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(s.at(8, 29).attr, 0x08);
    EXPECT_TRUE(row_attr(s, 4, 28, 51, 0x5E));
  });
  backend.type(kEsc);
  seen = {};
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(kelvaro::platform::screen().cells, before.cells);
}

int hot_runs = 0;
void hot() {
  ++hot_runs;
}

TEST_F(MenuTest, KeyReaderFindsItemHotKeyWhileTheMenuIsDefined) {
  constexpr std::uint16_t kAltF = 0x2100;
  hot_runs = 0;
  ASSERT_EQ(wmenubeg(0, 0, 5, 20, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);
  wmenuitem(0, 0, "One", 'o', 1, 0, nullptr, 0, 0);
  wmenuitem(1, 0, "Hot", 'h', 2, 0, hot, kAltF, 0);
  backend.type({kAltF, ch('z')});
  EXPECT_EQ(getxch(), ch('z'));
  EXPECT_EQ(hot_runs, 1);
  wmenuend(1, M_VERT, 0, 0, 0x07, 0x07, 0x07, 0x70);
  // While the menu is read the hot key runs the function, not a choice.
  backend.type({kAltF, kEnter});
  EXPECT_EQ(wmenuget(), 1);
  EXPECT_EQ(hot_runs, 2);
  // No menu any more: the key itself comes back.
  backend.type(kAltF);
  EXPECT_EQ(getxch(), kAltF);
  EXPECT_EQ(hot_runs, 2);
}

_menu* outer_head = nullptr;
_menu* inner_prev = nullptr;
int inner_result = 0;

void nested_menu() {
  outer_head = _winfo.cmenu;
  wmenubeg(10, 10, 14, 30, BT_SINGLE, 0x07, 0x07, nullptr);
  inner_prev = _winfo.cmenu->prev;
  wmenuitem(0, 0, "Inner", 'i', 7, 0, nullptr, 0, 0);
  wmenuend(7, M_VERT, 0, 0, 0x07, 0x07, 0x07, 0x70);
  inner_result = wmenuget();
}

TEST_F(MenuTest, MenuReadInsideAnItemFunctionIsANewHead) {
  define_four(nested_menu);
  backend.type({kDown, kEnter, kEnter});
  backend.at_wait([](const Screen&) {
    EXPECT_EQ(_winfo.cmenu, outer_head);
    EXPECT_EQ(_winfo.menu, outer_head);
  });
  backend.type(kEsc);
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(inner_prev, outer_head);
  EXPECT_EQ(inner_result, 7);
  EXPECT_EQ(_winfo.cmenu, nullptr);
}

TEST_F(MenuTest, SubMenuIsReadFromItsItem) {
  static char file[] = "KLVO.HLP";
  ASSERT_EQ(whelpdef(file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
  ASSERT_EQ(wmenubeg(0, 0, 5, 20, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);
  wmenuitem(0, 0, "File", 'f', 1, 0, nullptr, 0, 30);
  ASSERT_EQ(wmenubeg(2, 5, 6, 25, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);
  wmenuitem(0, 0, "Open", 'o', 11, 0, nullptr, 0, 31);
  wmenuitem(1, 0, "Close", 'c', 12, 0, hot, 0x2E00, 32);
  ASSERT_EQ(wmenuend(11, M_VERT, 0, 0, 0x07, 0x07, 0x07, 0x70), W_NOERROR);
  wmenuitem(1, 0, "Quit", 'q', 2, 0, nullptr, 0, 40);
  ASSERT_EQ(wmenuend(1, M_VERT, 0, 0, 0x07, 0x07, 0x07, 0x70), W_NOERROR);
  // The sub-menu's items are in the tree that the key reader searches.
  EXPECT_NE(menu_find_hotkey(_winfo.cmenu, 0x2E00), nullptr);

  // Esc in the sub-menu goes back to the menu, which has its category again.
  backend.type({kEnter, kEsc});
  backend.at_wait([](const Screen&) {
    EXPECT_EQ(_winfo.help, 30);
    EXPECT_EQ(_winfo.helpptr->ptr, -1);
  });
  backend.type({kEnter, kDown});
  backend.at_wait([](const Screen&) { EXPECT_EQ(_winfo.help, 32); });
  backend.type(kUp);
  backend.type(kEnter);
  EXPECT_EQ(wmenuget(), 11);
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_EQ(_winfo.cmenu, nullptr);
}

TEST_F(MenuTest, DefinitionErrors) {
  EXPECT_EQ(wmenuitem(0, 0, "x", 'x', 1, 0, nullptr, 0, 0), W_NOACTIVE);
  EXPECT_EQ(wmenuend(1, M_VERT, 0, 0, 0, 0, 0, 0), W_NOACTIVE);
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(_winfo.errno_, W_NOACTIVE);
  EXPECT_EQ(wmenubegc(), W_NOACTIVE);  // no active window
  EXPECT_EQ(wmenubeg(0, 0, 25, 10, BT_SINGLE, 0, 0, nullptr), W_INVCOORD);
  EXPECT_EQ(wmenubeg(0, 0, 5, 10, 6, 0, 0, nullptr), W_INVCOORD);
  ASSERT_EQ(wmenubeg(0, 0, 5, 10, BT_SINGLE, 0, 0, nullptr), W_NOERROR);  // 4 x 9 inside
  EXPECT_EQ(wmenuitem(4, 0, "x", 'x', 1, 0, nullptr, 0, 0), W_INVCOORD);
  EXPECT_EQ(wmenuitem(0, 9, "x", 'x', 1, 0, nullptr, 0, 0), W_INVCOORD);
  EXPECT_EQ(wmenuitem(-1, 0, "x", 'x', 1, 0, nullptr, 0, 0), W_INVCOORD);
  EXPECT_EQ(wmenuitem(3, 8, "x", 'x', 1, 0, nullptr, 0, 0), W_NOERROR);
}

TEST_F(MenuTest, MenuWithoutSelectableItemsReturnsAtOnce) {
  ASSERT_EQ(wmenubeg(0, 0, 5, 20, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);
  wmenuitem(0, 0, "Only", 'o', 1, M_NOSEL, nullptr, 0, 0);
  wmenuend(1, M_VERT, 0, 0, 0x07, 0x07, 0x07, 0x70);
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_EQ(_winfo.cmenu, nullptr);
}

// The help window's reference menu: items where they were placed in the
// active window, type 0x17.
//
//   row 0:  alpha (col 5)     beta (col 20)
//   row 2:  gamma (col 3)                    delta (col 30)
//   row 4:  alder (col 10)
constexpr int kHelpMenuType = 0x17;
constexpr int kFirstTag = 12345;

void define_references() {
  ASSERT_EQ(wmenubegc(), W_NOERROR);
  const struct {
    int row, col;
    const char* text;
  } refs[] = {
      {0, 5, "alpha"}, {0, 20, "beta"}, {2, 3, "gamma"}, {2, 30, "delta"}, {4, 10, "alder"}};
  int tag = kFirstTag;
  for (const auto& r : refs)
    ASSERT_EQ(wmenuitem(r.row, r.col, r.text, r.text[0], tag++, 0, nullptr, 0, 0), W_NOERROR);
  ASSERT_EQ(wmenuend(kFirstTag, kHelpMenuType, 0, 0, 0x4F, 0x4F, 0, 0x74), W_NOERROR);
}

// A menu of the active window is read in the window active when it is read:
// with none left, it ends at once with W_NOACTIVE and leaves the keys alone.
TEST_F(MenuTest, MenuOfTheActiveWindowWithNoWindowLeftReadsNoKey) {
  wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E);
  define_references();
  wclose();
  backend.type(kEnter);
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(_winfo.errno_, W_NOACTIVE);
  EXPECT_EQ(_winfo.cmenu, nullptr);
  EXPECT_FALSE(backend.script_done());  // the Enter is still to be read
}

class FreeFormKeys : public MenuTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(FreeFormKeys, MoveAmongItemsAtTheirPlaces) {
  wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E);
  define_references();
  backend.type(GetParam().keys);
  const int tag = wmenuget();
  EXPECT_EQ(tag < 0 ? tag : tag - kFirstTag, GetParam().tag);
  EXPECT_EQ(_winfo.total, 1);  // the window stays open
}

INSTANTIATE_TEST_SUITE_P(
    Menu, FreeFormKeys,
    ::testing::Values(KeysCase{"Enter", {kEnter}, 0},
                      KeysCase{"RightInReadingOrder", {kRight, kRight, kEnter}, 2},
                      KeysCase{"LeftAtFirstStays", {kLeft, kEnter}, 0},
                      KeysCase{"LeftFromNextRow", {kDown, kLeft, kEnter}, 1},
                      KeysCase{"DownToNearestColumn", {kDown, kEnter}, 2},
                      KeysCase{"DownFromBeta", {kRight, kDown, kEnter}, 3},
                      KeysCase{"DownSkipsToNextRow", {kDown, kDown, kEnter}, 4},
                      KeysCase{"UpToNearestColumn", {kEnd, kUp, kEnter}, 2},
                      KeysCase{"UpAtTopStays", {kUp, kEnter}, 0},
                      KeysCase{"DownAtBottomStays", {kEnd, kDown, kEnter}, 4},
                      KeysCase{"Home", {kEnd, kHome, kEnter}, 0},
                      KeysCase{"End", {kEnd, kEnter}, 4},
                      KeysCase{"LetterMovesWithoutChoosing", {ch('d'), kEnter}, 3},
                      KeysCase{"LetterNextBeginningWithIt", {ch('a'), kEnter}, 4},
                      KeysCase{"LetterWraps", {ch('a'), ch('A'), kEnter}, 0},
                      KeysCase{"LetterNotChoosing", {ch('b'), kEsc}, -1},
                      KeysCase{"UnknownLetter", {ch('z'), kEnter}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Up and Down in a free-form menu pass over an item that cannot be chosen,
// as in the other menus.
TEST_F(MenuTest, FreeFormUpAndDownPassOverAnItemThatCannotBeChosen) {
  wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E);
  // one above two (not to be chosen) above three; the bar starts on `from`.
  const auto read = [this](int from, std::uint16_t key) {
    EXPECT_EQ(wmenubegc(), W_NOERROR);
    EXPECT_EQ(wmenuitem(0, 5, "one", 'o', 1, 0, nullptr, 0, 0), W_NOERROR);
    EXPECT_EQ(wmenuitem(2, 5, "two", 't', 2, M_NOSEL, nullptr, 0, 0), W_NOERROR);
    EXPECT_EQ(wmenuitem(4, 5, "three", 'h', 3, 0, nullptr, 0, 0), W_NOERROR);
    EXPECT_EQ(wmenuend(from, kHelpMenuType, 0, 0, 0x4F, 0x4F, 0, 0x74), W_NOERROR);
    backend.type({key, kEnter});
    return wmenuget();
  };
  EXPECT_EQ(read(1, kDown), 3);
  EXPECT_EQ(read(3, kUp), 1);
}

TEST_F(MenuTest, FreeFormBarCoversItsText) {
  wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E);
  define_references();
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 4, 14, 18), "alpha");
    EXPECT_TRUE(row_attr(s, 4, 14, 18, 0x74));
    EXPECT_EQ(s.at(4, 19).attr, 0x4E);
    EXPECT_TRUE(row_attr(s, 4, 29, 32, 0x4F));  // beta
  });
  backend.type(ch('b'));
  backend.at_wait([](const Screen& s) {
    EXPECT_TRUE(row_attr(s, 4, 14, 18, 0x4F));
    EXPECT_TRUE(row_attr(s, 4, 29, 32, 0x74));
  });
  backend.type(kEnter);
  EXPECT_EQ(wmenuget(), kFirstTag + 1);
}

// A hot key that defines and reads a menu of its own, as the help window
// does, while another menu is being read.
int help_like_result = 0;
void help_like() {
  wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E);
  define_references();
  help_like_result = wmenuget();
  wclose();
}

TEST_F(MenuTest, MenuOfAHotKeyLeavesTheWaitingMenuAlone) {
  setonkey(kF1, help_like, 0);
  define_four();
  _menu* const head = _winfo.cmenu;
  backend.type({kDown, kF1, kDown, kEnter});
  backend.at_wait([head](const Screen&) {
    EXPECT_EQ(_winfo.cmenu, head);
    EXPECT_EQ(_winfo.menu, head);
  });
  backend.type(kEnter);
  EXPECT_EQ(wmenuget(), 2);
  EXPECT_EQ(help_like_result, kFirstTag + 2);
}

// Mouse: the level the application uses (3) and menus taking the mouse
// without the key reader turning it into keys (2).
class MouseClicks : public MouseMenuTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    MouseMenuTest::SetUp();
    mssupport(GetParam());
  }
};

TEST_P(MouseClicks, LeftClickOnAnItemChoosesIt) {
  define_four();
  backend.mouse_move(5, 35).click(0);  // on Save
  EXPECT_EQ(wmenuget(), 3);
}

TEST_P(MouseClicks, LeftClickElsewhereDoesNothing) {
  define_four();
  backend.mouse_move(2, 35).click(0);  // on the border
  backend.type({kDown, kEnter});
  EXPECT_EQ(wmenuget(), 2);
}

TEST_P(MouseClicks, RightClickActsAsEsc) {
  define_four();
  backend.mouse_move(5, 35).click(1);
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(_winfo.errno_, W_ESCPRESS);
}

INSTANTIATE_TEST_SUITE_P(Menu, MouseClicks, ::testing::Values(2, 3));

// With the mouse on, the key reader hands the waiting menu a 0 after a hot
// key's function, or an item's hot key's, has run: the menu takes it for
// nothing.
TEST_F(MouseMenuTest, ZeroAfterAHotKeyIsNothing) {
  constexpr std::uint16_t kAltF = 0x2100;
  setonkey(kF1, hot, 0);
  hot_runs = 0;
  define_four();
  backend.type({kF1, kDown, kEnter});
  EXPECT_EQ(wmenuget(), 2);
  EXPECT_EQ(hot_runs, 1);

  ASSERT_EQ(wmenubeg(0, 0, 5, 20, BT_SINGLE, 0x07, 0x07, nullptr), W_NOERROR);
  wmenuitem(0, 0, "One", 'o', 1, 0, nullptr, 0, 0);
  wmenuitem(1, 0, "Hot", 'h', 2, 0, hot, kAltF, 0);
  wmenuend(1, M_VERT, 0, 0, 0x07, 0x07, 0x07, 0x70);
  backend.type({kAltF, kEnter});
  EXPECT_EQ(wmenuget(), 1);
  EXPECT_EQ(hot_runs, 2);
}

TEST_F(MouseMenuTest, WithoutMenuMouseLevelAClickIsEnter) {
  mssupport(1);
  define_four();
  backend.type(kDown);
  backend.mouse_move(5, 35).click(0);
  EXPECT_EQ(wmenuget(), 2);
}

}  // namespace
}  // namespace menu_test
