// The pick list: its columns, the keys that move the bar, choosing, Esc,
// scrolling and the mouse.

#include <ostream>
#include <string>
#include <vector>

#include "tests/kit/menu_fixture.hpp"

namespace menu_test {
namespace {

// Ten strings of at most five characters in a window with 8 x 54 inner cells:
// nine columns, six apart, so "ten" starts the second row.
const char* const kTen[] = {"one",   "two",   "three", "four", "five", "six",
                            "seven", "eight", "nine",  "ten",  nullptr};

// Gives back the index of the chosen entry in kTen, or -1 after Esc. The border takes rows 1 and
// 10 and columns 10 and 65, so entry 0 starts at row 2, column 11, the origin for the screen
// positions checked below.
int pick_ten(int initial) {
  return wpickstr(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, kTen, initial, nullptr);
}

// One run of the picker: the bar starts at `initial`, `keys` are typed, and `chosen` is the
// expected index, with -1 for Esc. The keys must end with one that closes the list.
struct PickCase {
  const char* name;
  int initial;
  std::vector<std::uint16_t> keys;
  int chosen;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PickCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PickCase& c, std::ostream* os) {
  *os << c.name;
}

class PickKeys : public MenuTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickKeys, ChooseTheExpectedString) {
  // The keys are queued first because the call below does not return until one of them ends the
  // list.
  backend.type(GetParam().keys);
  EXPECT_EQ(pick_ten(GetParam().initial), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Pick, PickKeys,
    ::testing::Values(
        PickCase{"Enter", 0, {kEnter}, 0}, PickCase{"Initial", 4, {kEnter}, 4},
        PickCase{"InitialBeyondTheEnd", 99, {kEnter}, 9}, PickCase{"Right", 0, {kRight, kEnter}, 1},
        PickCase{"RightIntoTheNextRow", 8, {kRight, kEnter}, 9},
        PickCase{"RightAtLastStays", 9, {kRight, kEnter}, 9},
        PickCase{"LeftAtFirstStays", 0, {kLeft, kEnter}, 0},
        PickCase{"Down", 0, {kDown, kEnter}, 9},
        PickCase{"DownIntoAShorterRow", 3, {kDown, kEnter}, 9},
        PickCase{"DownAtLastRowStays", 9, {kDown, kEnter}, 9}, PickCase{"Up", 9, {kUp, kEnter}, 0},
        PickCase{"UpAtFirstRowStays", 5, {kUp, kEnter}, 5}, PickCase{"Home", 7, {kHome, kEnter}, 0},
        PickCase{"End", 0, {kEnd, kEnter}, 9}, PickCase{"PgDn", 0, {kPgDn, kEnter}, 9},
        PickCase{"PgUp", 9, {kPgUp, kEnter}, 0}, PickCase{"Letter", 0, {ch('t'), kEnter}, 1},
        PickCase{"LetterAgain", 0, {ch('t'), ch('t'), kEnter}, 2},
        PickCase{"LetterUpperCase", 0, {ch('T'), kEnter}, 1},
        PickCase{"LetterWraps", 9, {ch('t'), kEnter}, 1},
        PickCase{"LetterWrapsToTheFirst", 3, {ch('o'), kEnter}, 0},
        PickCase{"LetterNoneBeginsWith", 2, {ch('z'), kEnter}, 2},
        PickCase{"OtherKeysIgnored", 2, {0, kF1, kEnter}, 2}, PickCase{"Esc", 3, {kEsc}, -1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MenuTest, PickListLaysOutEvenlySpacedColumns) {
  const int base = wopen(0, 0, 24, 79, BT_NONE, 0x07, 0x07);
  const Screen before = kelvaro::platform::screen();
  backend.at_wait([](const Screen& s) {
    const char* names[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(cells_text(s, 2, 11 + 6 * i, 15 + 6 * i),
                (std::string(names[i]) + "     ").substr(0, 5));
    EXPECT_EQ(cells_text(s, 3, 11, 13), "ten");
    EXPECT_TRUE(row_attr(s, 2, 17, 21, 0x71));  // the bar on "two", five wide
    EXPECT_EQ(s.at(2, 22).attr, 0x1F);
    EXPECT_TRUE(row_attr(s, 2, 11, 15, 0x1F));
  });
  backend.type(kEnter);
  EXPECT_EQ(pick_ten(1), 1);
  EXPECT_EQ(_winfo.errno_, W_NOERROR);
  EXPECT_EQ(kelvaro::platform::screen().cells, before.cells);
  EXPECT_EQ(_winfo.active->handle, base);
}

// In a window 54 columns wide: as many columns as leave a blank after every
// entry, spread evenly; a single column takes the whole width.
TEST_F(MenuTest, PickListColumnsStandApartWhateverTheLongestEntry) {
  struct Case {
    std::size_t longest;
    std::size_t columns;
    std::size_t spacing;
  };
  for (const Case& c : std::vector<Case>{
           {1, 27, 2}, {4, 10, 5}, {5, 9, 6}, {10, 4, 13}, {11, 4, 13}, {53, 1, 54}, {54, 1, 54}}) {
    SCOPED_TRACE(c.longest);
    // Two full rows and one entry on the third.
    const std::size_t n = 2 * c.columns + 1;
    std::vector<std::string> names;
    std::vector<const char*> strings;
    std::vector<std::string> rows(3, std::string(54, ' '));
    names.reserve(n);
    strings.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
      names.emplace_back(c.longest, static_cast<char>('a' + i % 26));
      strings.push_back(names.back().c_str());
      rows[i / c.columns].replace(i % c.columns * c.spacing, c.longest, names.back());
    }
    strings.push_back(nullptr);
    backend.at_wait([&rows](const Screen& s) {
      for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cells_text(s, 2 + r, 11, 64), rows[static_cast<std::size_t>(r)]) << "row " << r;
    });
    backend.type(kEsc);
    EXPECT_EQ(wpickstr(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, strings.data(), 0, nullptr), -1);
  }
}

TEST_F(MenuTest, PickListScrollsToKeepTheBarInView) {
  // 30 strings in 3 rows of two columns.
  std::vector<std::string> names;
  names.reserve(30);
  for (int i = 0; i < 30; ++i) names.push_back(std::string("e").append(std::to_string(100 + i), 1));
  std::vector<const char*> strings;
  strings.reserve(names.size() + 1);
  for (const std::string& n : names) strings.push_back(n.c_str());
  strings.push_back(nullptr);
  backend.type(kEnd);
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 1, 1, 7), "e24 e25");
    EXPECT_EQ(cells_text(s, 3, 1, 7), "e28 e29");
    EXPECT_TRUE(row_attr(s, 3, 5, 7, 0x70));
  });
  backend.type(kPgUp);
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 1, 1, 7), "e22 e23");
    EXPECT_TRUE(row_attr(s, 1, 5, 7, 0x70));
  });
  backend.type(kHome);
  backend.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 1, 1, 7), "e00 e01"); });
  backend.type(kEnter);
  EXPECT_EQ(wpickstr(0, 0, 4, 9, BT_SINGLE, 0x07, 0x07, 0x70, strings.data(), 0, nullptr), 0);

  // An initial entry on the first page: the list shows from its start.
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 1, 1, 7), "e00 e01");
    EXPECT_EQ(cells_text(s, 2, 1, 7), "e02 e03");
    EXPECT_TRUE(row_attr(s, 2, 1, 3, 0x70));
  });
  backend.type(kEnter);
  EXPECT_EQ(wpickstr(0, 0, 4, 9, BT_SINGLE, 0x07, 0x07, 0x70, strings.data(), 2, nullptr), 2);
}

TEST_F(MenuTest, PickListEscIgnoredWhileEscIsDisabled) {
  _winfo.esc = 0;
  // Were Esc obeyed, the result would be -1; getting 1 shows that Right and Enter were still read
  // after it.
  backend.type({kEsc, kRight, kEnter});
  EXPECT_EQ(pick_ten(0), 1);
}

TEST_F(MenuTest, PickListWithNothingToShow) {
  const char* const none[] = {nullptr};
  // No keys are queued: both an empty list and a null one must return at once, without waiting for
  // input or leaving a window open.
  EXPECT_EQ(wpickstr(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, none, 0, nullptr), -1);
  EXPECT_EQ(wpickstr(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, nullptr, 0, nullptr), -1);
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_TRUE(backend.script_done());
}

TEST_F(MenuTest, PickListEntryLongerThanTheWindowIsCut) {
  const char* const one[] = {"a name far too long for it", nullptr};
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 1, 1, 8), "a name f");
    EXPECT_EQ(s.at(1, 9).ch, 0xB3);
  });
  backend.type(kEnter);
  EXPECT_EQ(wpickstr(0, 0, 3, 9, BT_SINGLE, 0x07, 0x07, 0x70, one, 0, nullptr), 0);
}

// The callback is a plain function without arguments, so it has to count in a variable outside the
// test.
int opened = 0;
void count_open() {
  ++opened;
}

TEST_F(MenuTest, PickListRunsTheOpenCallback) {
  opened = 0;
  backend.type(kEnter);
  EXPECT_EQ(wpickstr(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, kTen, 0, count_open), 0);
  EXPECT_EQ(opened, 1);
}

// With no window active before it, the list makes none active after it: the
// windows its open routine shows stay in the order it left them.
void show_both_hidden() {
  wunhide(1);
  wunhide(2);
}

TEST_F(MenuTest, PickListWithNoWindowActiveBeforeRaisesNoneAfter) {
  ASSERT_EQ(wopen(0, 0, 5, 20, BT_SINGLE, 0x07, 0x07), 1);
  ASSERT_EQ(wopen(2, 5, 8, 30, BT_SINGLE, 0x07, 0x07), 2);
  whide();
  whide();
  ASSERT_EQ(_winfo.active, nullptr);
  backend.type(kEnter);
  EXPECT_EQ(wpickstr(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, kTen, 0, show_both_hidden), 0);
  ASSERT_NE(_winfo.active, nullptr);
  EXPECT_EQ(_winfo.active->handle, 2);
  ASSERT_NE(_winfo.active->prev, nullptr);
  EXPECT_EQ(_winfo.active->prev->handle, 1);
}

// A blank typed at the keyboard moves the bar as a letter does (only the
// blanks that Tab queues for a form are passed over).
TEST_F(MenuTest, PickListTypedBlankMovesTheBarAsALetterDoes) {
  const char* const entries[] = {"one", " two", nullptr};
  backend.type({ch(' '), kEnter});
  EXPECT_EQ(wpickstr(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, entries, 0, nullptr), 1);
}

TEST_F(MenuTest, PickListWaitsWithTheMenuWaitingFlag) {
  backend.at_wait([](const Screen&) { EXPECT_EQ(_kbinfo.menu_waiting, 1); });
  backend.type(kEnter);
  EXPECT_EQ(pick_ten(0), 0);
  EXPECT_EQ(_kbinfo.menu_waiting, 0);
}

// A click chooses the entry under it; anywhere else, on the border too, it
// chooses nothing and the bar stays. With sixty entries of six characters:
// seven columns seven apart leave the window's last five columns free, and
// eight of the nine rows show.
TEST_F(MouseMenuTest, PickListClicks) {
  std::vector<std::string> names;
  names.reserve(60);
  for (int i = 0; i < 60; ++i)
    names.push_back("item" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  std::vector<const char*> sixty;
  sixty.reserve(names.size() + 1);
  for (const std::string& n : names) sixty.push_back(n.c_str());
  sixty.push_back(nullptr);
  struct Case {
    const char* what;
    const char* const* strings;
    int initial;
    int row, col, button;
    int chosen;  // -2: the click does nothing, Enter then chooses the initial entry
  };
  const Case cases[] = {
      {"on \"one\", the first", kTen, 4, 2, 11, 0, 0},
      {"on \"two\"", kTen, 4, 2, 17, 0, 1},
      {"on \"ten\"", kTen, 4, 3, 11, 0, 9},
      {"between two entries", kTen, 4, 2, 16, 0, -2},
      {"where no entry is", kTen, 4, 3, 17, 0, -2},
      {"outside the window", kTen, 4, 0, 30, 0, -2},
      {"on the left border", kTen, 4, 2, 10, 0, -2},
      {"on the right border", kTen, 4, 2, 65, 0, -2},
      {"right button: Esc", kTen, 4, 2, 17, 1, -1},
      {"on \"item08\"", sixty.data(), 4, 3, 18, 0, 8},
      {"right of the last column", sixty.data(), 4, 2, 61, 0, -2},
      {"on the bottom border, a row below the last shown", sixty.data(), 4, 10, 11, 0, -2},
      {"on the top border of a list scrolled down", sixty.data(), 59, 1, 11, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mouse_reset();
    ASSERT_NE(msinit(), 0);
    mssupport(3);
    backend.mouse_move(c.row, c.col).click(c.button);
    if (c.chosen == -2) backend.type(kEnter);
    EXPECT_EQ(wpickstr(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, c.strings, c.initial, nullptr),
              c.chosen == -2 ? c.initial : c.chosen);
  }
}

}  // namespace
}  // namespace menu_test
