// The form reader at its edges: the whole printable range in a "*" field and
// a numeric field typed to its end.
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
