// Beginning forms and defining fields: result codes, the caller's string by
// mode, how a field is drawn, stacked forms and the monochrome attributes.
#include <cstring>
#include <string>
#include <vector>

#include "tests/forms/forms_fixture.hpp"

namespace forms_test {
namespace {

// Checks what winpbeg and winpdef return, draw and write into the caller's string. Most tests
// begin a form on the fixture's window, define a field and compare the result code, the cells on
// the screen and the string. The active window holds the newest form, and an older one lies
// beneath it until winpread or release_form takes the newer away. Loops therefore release a form
// before they begin another, unless stacking does no harm to the case.
class Define : public FormTest {};

// Mode 1 would pad "abc" to eight characters, so the unchanged string shows that the call is
// refused before it touches the caller's memory.
TEST_F(Define, NoWindowOpen) {
  kit_reset();
  char text[9] = "abc";
  EXPECT_EQ(winpbeg(0x1F, 0x1F), W_NOACTIVE);
  EXPECT_EQ(_winfo.errno_, W_NOACTIVE);
  EXPECT_EQ(winpdef(0, 0, text, "FFFFFFFF", 0, 1, nullptr, 0), W_NOACTIVE);
  EXPECT_STREQ(text, "abc");
}

TEST_F(Define, NoFormBegun) {
  char text[9] = "abc";
  EXPECT_EQ(winpdef(0, 0, text, "FFFFFFFF", 0, 1, nullptr, 0), W_NOFRMBEG);
  EXPECT_EQ(_winfo.errno_, W_NOFRMBEG);
  EXPECT_STREQ(text, "abc");
}

// The rows run from 0 to 8. The last case puts a one-position field in the bottom right cell,
// which is still inside.
TEST_F(Define, FirstColumnMustLieInsideTheWindow) {
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  struct Case {
    int row, col, expected;
  };
  const std::vector<Case> cases = {
      {0, kInnerCols, W_INVCOORD},    {9, 0, W_INVCOORD}, {-1, 0, W_INVCOORD}, {0, -1, W_INVCOORD},
      {8, kInnerCols - 1, W_NOERROR},
  };
  for (const Case& c : cases) {
    char text[9] = "abc";
    EXPECT_EQ(winpdef(c.row, c.col, text, "F", 0, 1, nullptr, 0), c.expected)
        << c.row << "," << c.col;
    EXPECT_EQ(_winfo.errno_, c.expected);
  }
}

// Only the starting column has to fit: ten positions starting three columns before the edge draw
// "abc" and drop the other seven.
TEST_F(Define, FieldRunningPastTheRightEdgeIsDrawnUpToIt) {
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  char text[11] = "abcdefghij";
  EXPECT_EQ(winpdef(0, kInnerCols - 3, text, "XXXXXXXXXX", 0, 1, nullptr, 0), W_NOERROR);
  EXPECT_EQ(drawn(0, kInnerCols - 3, 3), "abc");
  EXPECT_TRUE(drawn_in(0, kInnerCols - 3, 3, 0x1F));
  // The right border is left as it was.
  const auto& border = kelvaro::platform::screen().at(kTop, kLeftCol + kInnerCols);
  EXPECT_EQ(border.attr, 0x07);
  // The letter 'd' would be the next one drawn if the clipping were one column late.
  EXPECT_NE(border.ch, 'd');
}

TEST_F(Define, InvalidFormatLeavesTheStringAlone) {
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  // In turn: two points, an unclosed quote, an unclosed set, an unknown letter, and two formats
  // without a position to type in.
  for (const char* format : {"##.#.#", "'abc", "<ab", "#x", "'text only'", "."}) {
    char text[20] = "a long caller text";
    EXPECT_EQ(winpdef(0, 0, text, format, 0, 1, nullptr, 0), W_INVFORMT) << format;
    EXPECT_STREQ(text, "a long caller text") << format;
  }
  // A refused field must not be linked into the form, or the reader would later visit it.
  EXPECT_EQ(_winfo.active->form->last_field, nullptr);
}

// Positions, columns and the length of the format are each held to 32767. The fourth case has only
// two positions, but its format is 40002 characters long.
TEST_F(Define, FormatsTooLongForTheFieldRecordAreRefused) {
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  struct Case {
    std::string format;
    int expected;
  };
  const std::vector<Case> cases = {
      {std::string(40000, '*'), W_INVFORMT},
      {std::string(65536, '*'), W_INVFORMT},          // would wrap to a field of no positions
      {std::string(32767, '*') + "'x'", W_INVFORMT},  // fits in positions, not in columns
      {std::string(40000, ' ') + "**", W_INVFORMT},   // fits, but the format's own length does not
      {std::string(32767, '*'), W_NOERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.size());
    // The accepted case pads the string to 32767 characters, so the buffer needs one more for the
    // terminator.
    std::string text(32768, '\0');
    std::memcpy(text.data(), "untouched", 10);
    EXPECT_EQ(winpdef(0, 0, text.data(), c.format.c_str(), 0, 1, nullptr, 0), c.expected);
    if (c.expected != W_NOERROR) {
      EXPECT_STREQ(text.c_str(), "untouched");
    }
  }
  // The widest field that is taken is read and handed back whole.
  std::string text(32768, '\0');
  std::string format(32767, '*');
  // This form lies on top of the one used above, so winpread takes this one.
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, text.data(), format.c_str(), 0, 0, nullptr, 0), W_NOERROR);
  // The 'a' goes to index 0, Ctrl-End moves to the last position, and 'z' lands at index 32766.
  // Everything between stays blank.
  type({'a', kCtrlEnd, 'z', kEnter});
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_EQ(std::strlen(text.c_str()), 32767u);
  EXPECT_EQ(text[0], 'a');
  EXPECT_EQ(text[32766], 'z');
  EXPECT_EQ(drawn(0, 0, 2), "a ");
}

// Mode 0 blanks the string and the non-zero modes tried here keep it. Either way it ends up
// exactly eight characters long, so "ABCDEFGHIJ" loses IJ and "AB" gains six blanks.
TEST_F(Define, ModesOnTheCallersString) {
  struct Case {
    int mode;
    const char* before;
    const char* after;
  };
  const std::vector<Case> cases = {
      {0, "abc", "        "},        {1, "ABCDEFGHIJ", "ABCDEFGH"}, {1, "AB", "AB      "},
      {2, "ABCDEFGHIJ", "ABCDEFGH"}, {2, "AB", "AB      "},         {7, "AB", "AB      "},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    char text[16];
    // The filler has no terminator in it, so a missing one after the eighth character would make
    // the comparison fail.
    std::memset(text, 'z', sizeof text);
    std::strcpy(text, c.before);
    EXPECT_EQ(winpdef(1, 4, text, "FFFFFFFF", 0, c.mode, nullptr, 0), W_NOERROR);
    EXPECT_STREQ(text, c.after) << "mode " << c.mode << " from " << c.before;
    EXPECT_EQ(drawn(1, 4, 8), c.after) << "mode " << c.mode;
    EXPECT_TRUE(drawn_in(1, 4, 8, 0x1F));
    // Nothing beyond the field's eight columns.
    EXPECT_EQ(drawn(1, 12, 1), " ");
    EXPECT_TRUE(drawn_in(1, 12, 1, kWindowAttr));
    // Without this the next round would stack its form on this one.
    release_form(_winfo.active->form);
  }
}

// Literals take columns but no characters of the value, and a blank in the format takes neither.
// "5551234" gives 555 to the T positions and 1234 to the hidden P positions, which draw as blanks.
TEST_F(Define, LiteralsPointsAndHiddenPositionsAreDrawnInTheFieldsAttribute) {
  struct Case {
    const char* format;
    char conversion;
    const char* text;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"'Tel: 'TTT'-'PPPP", 0, "5551234", "Tel: 555-    "},
      {"XXXX", 'P', "abcd", "    "},
      {"'<'X X'>'", 'P', "ab", "<  >"},
      {"## ##.##", 0, "123456", "1234.56"},
      {"\"it's\"<ab>", 0, "a", "it'sa"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    char text[16];
    std::strcpy(text, c.text);
    ASSERT_EQ(winpdef(2, 3, text, c.format, c.conversion, 1, nullptr, 0), W_NOERROR) << c.format;
    const int n = static_cast<int>(std::strlen(c.shown));
    EXPECT_EQ(drawn(2, 3, n), c.shown) << c.format;
    EXPECT_TRUE(drawn_in(2, 3, n, 0x1F)) << c.format;
    EXPECT_STREQ(text, c.text) << "the value keeps hidden characters";
    release_form(_winfo.active->form);
  }
}

// Blanks are squeezed out, the integer part goes right and the fraction left, filled up with
// zeros. So "00012 5" splits into 00012 and " 5" and draws as 12.50.
TEST_F(Define, NumericFieldIsDrawnAsANormalisedZero) {
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  char text[8] = "";
  ASSERT_EQ(winpdef(0, 0, text, "99999.99", '9', 1, nullptr, 0), W_NOERROR);
  EXPECT_EQ(drawn(0, 0, 8), "    0.00");
  EXPECT_STREQ(text, "       ") << "the caller's string is only padded";
  char amount[8] = "00012 5";
  ASSERT_EQ(winpdef(1, 0, amount, "99999.99", '9', 1, nullptr, 0), W_NOERROR);
  EXPECT_EQ(drawn(1, 0, 8), "   12.50");
}

// winpread works on the newest form alone and releases it when it ends, so two calls in a row read
// inner and then outer.
TEST_F(Define, TwoFormsOnOneWindow) {
  char outer_text[6] = "outer";
  char inner_text[6] = "inner";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, outer_text, "XXXXX", 0, 1, nullptr, 0), W_NOERROR);
  input_form* outer = _winfo.active->form;
  ASSERT_EQ(winpbeg(0x2F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(1, 0, inner_text, "XXXXX", 0, 1, nullptr, 0), W_NOERROR);
  input_form* inner = _winfo.active->form;
  EXPECT_NE(inner, outer);
  EXPECT_EQ(inner->prev_form, outer);
  EXPECT_EQ(outer->next_form, inner);

  // The reader takes the inner form; releasing it brings the outer one back.
  type(keys("X") + std::vector<std::uint16_t>{kEnter});
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(inner_text, "Xnner");
  EXPECT_STREQ(outer_text, "outer");
  EXPECT_EQ(_winfo.active->form, outer);
  EXPECT_EQ(outer->next_form, nullptr);

  type(keys("Y") + std::vector<std::uint16_t>{kEnter});
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(outer_text, "Yuter");
  EXPECT_EQ(_winfo.active->form, nullptr);
}

// Releasing a form drops its fields without writing to the callers' strings.
TEST_F(Define, ReleasingAFormThatWasNeverRead) {
  char a[4] = "abc";
  char b[4] = "def";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, a, "XXX", 0, 1, nullptr, 0), W_NOERROR);
  ASSERT_EQ(winpdef(1, 0, b, "XXX", 0, 1, nullptr, 0), W_NOERROR);
  release_form(_winfo.active->form);
  EXPECT_EQ(_winfo.active->form, nullptr);
  EXPECT_STREQ(a, "abc");
  EXPECT_STREQ(b, "def");
}

TEST_F(Define, ColourAttributesAreKept) {
  ASSERT_EQ(winpbeg(0x4F, 0x70), W_NOERROR);
  EXPECT_EQ(_winfo.active->form->normal_attr, 0x4F);
  EXPECT_EQ(_winfo.active->form->edit_attr, 0x70);
}

class MonochromeDefine : public FormTest {
 protected:
  MonochromeDefine() : FormTest(HeadlessBackend::Options{.mono = true}) {}
};

// In monochrome the first argument of winpbeg is ignored: 0x70 with its two halves swapped gives
// 0x07 for both values tried.
TEST_F(MonochromeDefine, IdleFieldsShowTheReverseOfTheEditingAttribute) {
  ASSERT_TRUE(_vinfo.mapattr);
  for (int normal : {0x4F, 0x1F}) {
    ASSERT_EQ(winpbeg(normal, 0x70), W_NOERROR);
    EXPECT_EQ(_winfo.active->form->edit_attr, 0x70);
    EXPECT_EQ(_winfo.active->form->normal_attr, 0x07) << "first argument " << normal;
  }
  char name[10] = "";
  ASSERT_EQ(winpdef(0, 19, name, "FFFFFFFF", 'U', 0, nullptr, 0), W_NOERROR);
  EXPECT_TRUE(drawn_in(0, 19, 8, 0x07));
  // The check is queued ahead of Enter and runs inside winpread, while the field is still being
  // edited.
  look([] { EXPECT_TRUE(drawn_in(0, 19, 8, 0x70)) << "the field being edited"; });
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_TRUE(drawn_in(0, 19, 8, 0x07));
}

}  // namespace
}  // namespace forms_test
