// The form reader at its edges: the whole printable range in a "*" field, an
// empty mode-2 field and a numeric field typed to its end.
#include <string>
#include <vector>

#include "tests/forms/forms_fixture.hpp"

namespace forms_test {
namespace {

class ReaderEdges : public FormTest {};

// Every character from the blank to "~" goes into a "*" field as typed; DEL
// and the control characters do not.
TEST_F(ReaderEdges, AStarFieldTakesEveryPrintableCharacterAndNothingElse) {
  std::string printable;
  for (int c = ' '; c <= '~'; ++c) printable += static_cast<char>(c);
  const std::string format(printable.size(), '*');
  std::string text(printable.size() + 1, '\0');
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, text.data(), format.c_str(), 0, 0, nullptr, 0), W_NOERROR);
  type({0x007F, 0x001F, 0x0001, 0x00FF});
  expect_cursor(underline(0, 0), "nothing taken");
  type(keys(printable));
  look([&printable] { EXPECT_EQ(drawn(0, 0, kInnerCols), printable.substr(0, kInnerCols)); });
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_EQ(text.substr(0, printable.size()), printable);
}

// An empty mode-2 field has no text to stand behind: it is entered on its
// first position, and the first letter typed goes there.
TEST_F(ReaderEdges, AnEmptyModeTwoFieldIsEnteredOnItsFirstPosition) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;  // that enter the second field
  };
  const std::vector<Case> cases = {
      {"by Tab", {kTab}},
      {"by Shift-Tab", {kShiftTab}},
      {"by Enter", {kEnter}},
      {"by typing past the field before", {'a', 'b', 'c'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char first[4] = "";
    char second[9] = "";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, first, "XXX", 0, 0, nullptr, 0), W_NOERROR);
    ASSERT_EQ(winpdef(1, 2, second, "AAAAAAAA", 0, 2, nullptr, 0), W_NOERROR);
    type(c.keys);
    expect_cursor(underline(1, 2));
    type('x');
    expect_cursor(underline(1, 3));
    type(kCtrlEnter);
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_STREQ(second, "x       ");
  }
}

TEST_F(ReaderEdges, AnEmptyModeTwoFirstFieldStartsOnItsFirstPosition) {
  char text[9] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 4, text, "'> 'XXXXXXXX", 0, 2, nullptr, 0), W_NOERROR);
  expect_cursor(underline(0, 6));
  type(kEsc);
  EXPECT_EQ(winpread(), W_ESCPRESS);
}

// A full mode-2 field is entered on its last position, and the first letter
// typed replaces all of its text, the last character too.
TEST_F(ReaderEdges, TheFirstLetterInAFullModeTwoFieldReplacesAllOfIt) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;  // that enter the field
    int row;
  };
  const std::vector<Case> cases = {
      {"at the start of reading", {}, 0},
      {"by Tab", {kTab}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char first[9] = "abcdefgh";
    char second[9] = "abcdefgh";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, first, "AAAAAAAA", 0, 2, nullptr, 0), W_NOERROR);
    ASSERT_EQ(winpdef(1, 0, second, "AAAAAAAA", 0, 2, nullptr, 0), W_NOERROR);
    type(c.keys);
    expect_cursor(underline(c.row, 7));
    type('x');
    look([&c] {
      EXPECT_EQ(drawn(c.row, 0, 8), "x       ");
      EXPECT_EQ(cursor(), underline(c.row, 1));
    });
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
  }
}

// A numeric field typed to its last position takes the last digit there and
// puts the cursor back on its first position.
TEST_F(ReaderEdges, ANumericFieldTypedToItsEndGoesBackToItsStart) {
  struct Case {
    const char* format;
    const char* typed;
    const char* shown;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"99999.99", "1234567", "12345.67", "1234567"},
      {"999", "123", "123", "123"},
      {"'$'99.9", "123", "$12.3", "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    char amount[9] = "";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, amount, c.format, '9', 0, nullptr, 0), W_NOERROR);
    type(keys(c.typed));
    const int first = c.format[0] == '\'' ? 1 : 0;
    look([&c, first] {
      EXPECT_EQ(drawn(0, 0, static_cast<int>(std::string(c.shown).size())), c.shown);
      EXPECT_EQ(cursor(), underline(0, first));
    });
    type(kCtrlEnter);
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_STREQ(amount, c.value);
  }
}

}  // namespace
}  // namespace forms_test
