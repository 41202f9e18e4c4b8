// The form reader: start, finishing and abandoning, cursor movement, change
// of field in every direction, the field check and the entry rule, on
// one-field forms and on forms of several fields with literals and points.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "forms/format_walk.hpp"
#include "tests/forms/forms_fixture.hpp"

namespace forms_test {
namespace {

// A validation function whose verdicts the test sets; it records each call.
std::deque<int> verdicts;
// Values in the order the reader passed them, so a test can tell both how often the check ran and
// what it saw. It is global, like the verdicts, because the check is a plain function that
// receives only the value.
std::vector<std::string> checked;
// Uses up one verdict per call and accepts with 0 once the queue is empty. A test that queues a
// single refusal can therefore press the same key again and get through.
int scripted_check(const char* value) {
  checked.emplace_back(value);
  if (verdicts.empty()) return 0;
  const int v = verdicts.front();
  verdicts.pop_front();
  return v;
}

class Read : public FormTest {
 protected:
  // The two globals outlive each fixture object, so leftovers of one test would otherwise be dealt
  // out in the next.
  void SetUp() override {
    FormTest::SetUp();
    verdicts.clear();
    checked.clear();
  }
};

TEST_F(Read, NeedsAnOpenWindow) {
  // Takes away the window that SetUp opened. The error then comes back twice, as the result and in
  // errno_.
  kit_reset();
  EXPECT_EQ(winpread(), W_NOACTIVE);
  EXPECT_EQ(_winfo.errno_, W_NOACTIVE);
}

// Both failures come back before any key is waited for, so nothing is scripted. The failing call
// does not release the form without fields; TearDown finds it on the window and does so.
TEST_F(Read, NeedsABegunFormWithFields) {
  EXPECT_EQ(winpread(), W_NOFRMBEG);
  EXPECT_EQ(_winfo.errno_, W_NOFRMBEG);
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  EXPECT_EQ(winpread(), W_NOFLDS);
  EXPECT_EQ(_winfo.errno_, W_NOFLDS);
  EXPECT_NE(_winfo.active->form, nullptr) << "the form stays on its window";
}

TEST_F(Read, StartDrawsTheFirstFieldForEditing) {
  char first[6] = "abc";
  char second[4] = "xyz";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(2, 4, first, "'Name: 'XXXXX", 0, 1, nullptr, 5), W_NOERROR);
  ASSERT_EQ(winpdef(3, 4, second, "XXX", 0, 1, nullptr, 6), W_NOERROR);
  // The cursor is hidden and help set to a stray 99 so that the checks below prove that the reader
  // itself shows the one and sets the other.
  hidecur();
  _winfo.help = 99;
  // Queued before winpread is called but run inside it, at its first wait, so it sees the screen
  // before any key is read. The literal fills columns 4 to 9, which puts position 1 on column 10.
  look([] {
    EXPECT_EQ(drawn(2, 4, 11), "Name: abc  ");
    EXPECT_TRUE(drawn_in(2, 4, 11, 0x70)) << "literal and value in the editing attribute";
    EXPECT_TRUE(drawn_in(3, 4, 3, 0x1F));
    EXPECT_EQ(cursor(), underline(2, 10));
    EXPECT_EQ(_winfo.help, 5);
  });
  type(kCtrlEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_EQ(_winfo.errno_, W_NOERROR);
  EXPECT_TRUE(drawn_in(2, 4, 11, 0x1F));
  EXPECT_EQ(cursor(), underline(2, 10));
  EXPECT_EQ(_winfo.help, 5);
  EXPECT_EQ(_winfo.active->form, nullptr);
}

TEST_F(Read, TypingLineKeepsTheFullWidthWithTrailingBlanks) {
  char line[82] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x1F), W_NOERROR);
  // Ten positions use eleven characters of the buffer: the eight typed, two blanks and the NUL.
  ASSERT_EQ(winpdef(0, 3, line, "**********", 0, 1, nullptr, 1), W_NOERROR);
  type(keys("Hi, you!") + std::vector<std::uint16_t>{kEnter});
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(line, "Hi, you!  ");
  EXPECT_EQ(drawn(0, 3, 10), "Hi, you!  ");
}

TEST_F(Read, LastPositionOfTheLastFieldKeepsTheCursor) {
  char text[4] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, text, "XXX", 0, 0, nullptr, 0), W_NOERROR);
  // The third letter fills the last position and there is no next field, so the cursor stays on
  // it. Then d overwrites c and e overwrites d, which leaves abe.
  type(keys("abc"));
  look([] {
    EXPECT_EQ(cursor(), underline(0, 2));
    EXPECT_EQ(drawn(0, 0, 3), "abc");
  });
  type(keys("d"));
  look([] {
    EXPECT_EQ(cursor(), underline(0, 2));
    EXPECT_EQ(drawn(0, 0, 3), "abd");
  });
  type(keys("e"));
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(text, "abe");
}

TEST_F(Read, OneFieldFormEdges) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;
    int col;  // where the cursor ends
    // Calls of the check up to the look. Going over an edge, or pressing Up, Down, Tab, Shift-Tab,
    // Ctrl-End or Ctrl-Home, counts as a change of field even when the only field is entered
    // again, so it costs one check. Home moves inside the field and costs none.
    int checks;
  };
  const std::vector<Case> cases = {
      {"Up keeps the cursor", {kRight, kRight, kUp}, 3, 1},
      {"Down keeps the cursor", {kRight, kDown}, 2, 1},
      {"Left on position 1 goes to the last", {kLeft}, 6, 1},
      {"Right on the last goes to position 1", {kEnd, kEnd, kRight}, 1, 1},
      {"Home", {kRight, kRight, kHome}, 1, 0},
      {"Tab comes back to position 1", {kRight, kTab}, 1, 1},
      {"Shift-Tab comes back to position 1", {kRight, kShiftTab}, 1, 1},
      {"Ctrl-End goes to the last position", {kCtrlEnd}, 6, 1},
      {"Ctrl-Home goes to position 1", {kRight, kCtrlHome}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    checked.clear();
    char text[8] = "abcd";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    // A literal on either side: the cursor only ever stands on a position.
    ASSERT_EQ(winpdef(0, 0, text, "'['XXXXXX']'", 0, 1, scripted_check, 0), W_NOERROR);
    type(c.keys);
    look([&c] {
      EXPECT_EQ(cursor(), underline(0, c.col));
      EXPECT_EQ(static_cast<int>(checked.size()), c.checks);
      EXPECT_EQ(drawn(0, 0, 8), "[abcd  ]");
      EXPECT_TRUE(drawn_in(0, 0, 8, 0x70)) << "redrawn for editing";
    });
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
  }
}

TEST_F(Read, AFieldWiderThanTheWindowDrawsOnlyItsColumnsInside) {
  // 300 positions at window column 0 of a window 69 columns wide.
  std::string text(301, '\0');
  const std::string format(300, '*');
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, text.data(), format.c_str(), 0, 0, nullptr, 0), W_NOERROR);
  std::string typed;
  // A cycle of 26 letters makes a shift by one column visible. The 258 characters run far past the
  // 69 columns of the window, yet all of them must reach the text.
  for (int i = 0; i < 258; ++i) typed += static_cast<char>('a' + i % 26);
  type(keys(typed));
  look([&typed] {
    EXPECT_EQ(drawn(0, 0, kInnerCols), typed.substr(0, kInnerCols));
    EXPECT_EQ(kelvaro::platform::screen().at(kTop, kLeftCol + kInnerCols).attr, 0x07)
        << "the right border is not drawn over";
    // The cursor, far right of the window, was last placed on its last column.
    EXPECT_EQ(cursor(), underline(0, kInnerCols - 1));
  });
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_EQ(text.substr(0, 258), typed);
  EXPECT_EQ(text.find_first_not_of(' ', 258), 300u);  // blanks up to the NUL
}

TEST_F(Read, EndGoesBehindTheTextThenToTheLastPosition) {
  struct Case {
    const char* text;
    std::vector<std::uint16_t> keys;
    int col;
  };
  // End goes behind the last non-blank character, or to the last position if the cursor already
  // stands there. "ab" goes to column 2 and then to 5; two steps right already reach column 2, so
  // a single End gives 5. The empty field starts behind its text and gives 5 at once.
  const std::vector<Case> cases = {
      {"ab", {kEnd}, 2},    {"ab", {kEnd, kEnd}, 5}, {"a b", {kEnd}, 3},
      {"", {kEnd}, 5},      {"abcdef", {kEnd}, 5},   {"ab", {kRight, kRight, kEnd}, 5},
      {"   ab", {kEnd}, 5}, {"abcde", {kEnd}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[8];
    // The buffer must be larger than the text, because the definition pads the string with blanks
    // to all six positions, with the NUL behind them.
    std::strcpy(text, c.text);
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, text, "XXXXXX", 0, 1, nullptr, 0), W_NOERROR);
    type(c.keys);
    expect_cursor(underline(0, c.col));
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
  }
}

// Three fields on three rows, with literals and a point.
class Multi : public Read {
 protected:
  // Position 1 stands at window column 8 in the first two fields, behind 6 columns of literal from
  // column 2, and at 25 in the third, behind 5 from column 20. The conversion '9' makes the amount
  // numeric. Only the name's mode and check can be chosen; the other fields are the same in each
  // test that calls this.
  void define(int name_mode = 1, validate_func name_check = nullptr) {
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 2, name, "'Name: 'UUUUUU", 0, name_mode, name_check, 11), W_NOERROR);
    ASSERT_EQ(winpdef(1, 2, date, "'Date: '##'/'##'/'####", 0, 0, nullptr, 12), W_NOERROR);
    ASSERT_EQ(winpdef(3, 20, amount, "'Amt: '9999.99", '9', 1, nullptr, 13), W_NOERROR);
  }
  // Looks at all three fields each time, so one left in the editing attribute shows up as well as
  // one not highlighted. The arguments are captured by value because the lambda runs later, inside
  // winpread.
  void expect_field(int row, int col, int width, int help) {
    look([=] {
      EXPECT_EQ(_winfo.help, help);
      EXPECT_TRUE(drawn_in(row, col, width, 0x70)) << "row " << row;
      EXPECT_TRUE(drawn_in(0, 2, 12, row == 0 ? 0x70 : 0x1F));
      EXPECT_TRUE(drawn_in(1, 2, 16, row == 1 ? 0x70 : 0x1F));
      EXPECT_TRUE(drawn_in(3, 20, 12, row == 3 ? 0x70 : 0x1F));
    });
  }

  // Each buffer must hold every position of its field and the NUL: 6, 8 and 6 positions here,
  // without the literals or the point.
  char name[16] = "smith";
  char date[16] = "01/01/2000";
  char amount[16] = "";
};

// No change of field is refused on the way round: smith fits because class U admits lower-case
// letters too, and the blank date fits because an all-blank value fits its format.
TEST_F(Multi, TabAndShiftTabCycleThroughTheFields) {
  define();
  expect_cursor(underline(0, 8), "start");
  expect_field(0, 2, 12, 11);
  type(kTab);
  expect_cursor(underline(1, 8), "Tab");
  expect_field(1, 2, 16, 12);
  type(kTab);
  expect_cursor(underline(3, 25), "Tab");
  expect_field(3, 20, 12, 13);
  type(kTab);
  expect_cursor(underline(0, 8), "Tab from the last field");
  type(kShiftTab);
  expect_cursor(underline(3, 25), "Shift-Tab from the first field");
  type(kShiftTab);
  expect_cursor(underline(1, 8), "Shift-Tab");
  expect_field(1, 2, 16, 12);
  type(kCtrlEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_EQ(_winfo.help, 12) << "left at the last field's category";
}

TEST_F(Multi, TypingRunsThroughLiteralsAndOnIntoTheNextField) {
  define();
  EXPECT_EQ(drawn(1, 2, 16), "Date:   /  /    ");
  EXPECT_EQ(drawn(3, 20, 12), "Amt:    0.00");
  type(keys("jones!"));  // '!' is no letter: refused
  expect_cursor(underline(0, 13));
  // The sixth letter fills the name, so the field is left without any further key.
  type(keys("x"));
  look([] {
    EXPECT_EQ(drawn(0, 2, 12), "Name: JONESX");
    EXPECT_EQ(cursor(), underline(1, 8)) << "moved on into the date";
  });
  type(keys("12"));
  expect_cursor(underline(1, 11), "the literal is passed");
  // Enter on a field that is not the last acts as Tab, and so checks the
  // date: its third position is blank and refused.
  type(kEnter);
  expect_cursor(underline(1, 11), "refused at the first blank");
  type(keys("051999"));
  look([] {
    EXPECT_EQ(drawn(1, 2, 16), "Date: 12/05/1999");
    EXPECT_EQ(cursor(), underline(3, 25));
    EXPECT_EQ(_winfo.help, 13);
  });
  // The amount held "   000", so the two digits make it "42 000". Only what stands before the
  // cursor counts as entered: 42 moves right to "  42" and the fraction becomes 00. If the old 0
  // in position 4 joined in, the integer part would be 420.
  type(keys("42"));
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(name, "JONESX");
  EXPECT_STREQ(date, "12051999") << "literals are not part of the value";
  EXPECT_STREQ(amount, "  4200");
  EXPECT_EQ(drawn(3, 20, 12), "Amt:   42.00");
  EXPECT_TRUE(drawn_in(3, 20, 12, 0x1F));
}

TEST_F(Multi, RefusedCheckKeepsTheCursorInTheOldField) {
  // This refusal answers the check that filling the last position of the name sets off. It is
  // taken as a position, so the cursor goes to column 8 + 2 - 1 = 9.
  verdicts = {2};
  define(1, scripted_check);
  type(keys("browne"));
  look([] {
    EXPECT_EQ(cursor(), underline(0, 9)) << "position 2 of the name";
    EXPECT_EQ(checked, std::vector<std::string>{"BROWNE"});
    EXPECT_EQ(_winfo.help, 11);
  });
  type(keys("R"));
  expect_cursor(underline(0, 10));
  type(kEsc);
  EXPECT_EQ(winpread(), W_ESCPRESS);
}

TEST_F(Multi, EscDrawsEveryFieldFromItsCallersStringAgain) {
  define();
  EXPECT_STREQ(name, "smith ") << "padded at definition";
  EXPECT_STREQ(date, "        ") << "mode 0 blanks it";
  // Jonesy and the eight digits each fill their field, which moves the cursor on without Tab.
  // Typing changes working copies; the callers' strings keep what the definition left in them, and
  // Esc draws from those.
  type(keys("Jonesy") + keys("24121999") + keys("77"));
  look([] {
    EXPECT_EQ(drawn(0, 2, 12), "Name: JONESY");
    EXPECT_EQ(drawn(1, 2, 16), "Date: 24/12/1999");
    EXPECT_EQ(drawn(3, 20, 12), "Amt: 77 0.00");
  });
  type(kEsc);
  EXPECT_EQ(winpread(), W_ESCPRESS);
  EXPECT_EQ(_winfo.errno_, W_ESCPRESS);
  EXPECT_STREQ(name, "smith ");
  EXPECT_STREQ(date, "        ");
  // The string is blank although the field shows 0.00 before and after: on Esc those zeros are not
  // written back to it.
  EXPECT_STREQ(amount, "      ");
  EXPECT_EQ(drawn(0, 2, 12), "Name: smith ");
  EXPECT_EQ(drawn(1, 2, 16), "Date:   /  /    ");
  EXPECT_EQ(drawn(3, 20, 12), "Amt:    0.00");
  EXPECT_TRUE(drawn_in(0, 2, 12, 0x1F));
  EXPECT_TRUE(drawn_in(1, 2, 16, 0x1F));
  EXPECT_TRUE(drawn_in(3, 20, 12, 0x1F));
  // The cursor stays where typing left it, behind 77 at column 25 + 2, and does not return to the
  // first field.
  EXPECT_EQ(cursor(), underline(3, 27));
  EXPECT_EQ(_winfo.active->form, nullptr);
}

TEST_F(Multi, EscIsIgnoredWhileDisabled) {
  define();
  _winfo.esc = 0;
  type(kEsc);
  // The letter lands on position 1, which shows that the Esc before it neither ended the form nor
  // moved the cursor.
  type(keys("A"));
  type(kCtrlEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(name, "Amith ");
}

TEST_F(Multi, CtrlEnterChecksOnlyTheCurrentField) {
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  char ok[3] = "ok";
  char digits[3] = "ab";  // never fits "##"
  ASSERT_EQ(winpdef(0, 0, ok, "XX", 0, 1, nullptr, 0), W_NOERROR);
  ASSERT_EQ(winpdef(1, 0, digits, "##", 0, 1, scripted_check, 0), W_NOERROR);
  // Pressed in the first field, whose value fits. The second would be refused if it were looked
  // at, so the success and the empty list show that it was not.
  type(kCtrlEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(digits, "ab");
  EXPECT_TRUE(checked.empty());

  // From the field that does not fit, Ctrl-Enter is refused there.
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, ok, "XX", 0, 1, nullptr, 0), W_NOERROR);
  ASSERT_EQ(winpdef(1, 0, digits, "##", 0, 1, scripted_check, 0), W_NOERROR);
  // Right moves off position 1 first, so a cursor back on column 0 shows that the refusal put it
  // there.
  type({kTab, kRight, kCtrlEnter});
  expect_cursor(underline(1, 0));
  type(keys("42"));
  type(kCtrlEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(digits, "42");
  EXPECT_EQ(checked, std::vector<std::string>{"42"}) << "called only once the format fits";
}

TEST_F(Read, ValidationResultsPlaceTheCursor) {
  struct Case {
    int verdict;
    int col;
  };
  // A verdict from 1 to the field's length is a position: 3 gives column 4 + 3 - 1 = 6. Numbers
  // above five and negative ones refuse as well, but put the cursor on position 1.
  const std::vector<Case> cases = {{3, 6}, {5, 8}, {1, 4}, {6, 4}, {99, 4}, {-1, 4}, {-7, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    checked.clear();
    verdicts = {c.verdict};
    char text[6] = "";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 4, text, "XXXXX", 0, 1, scripted_check, 0), W_NOERROR);
    type(keys("ab"));
    type(kEnter);
    expect_cursor(underline(0, c.col));
    // The queue is empty by now and the check accepts, so the same key ends the form.
    type(kEnter);
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_EQ(checked, (std::vector<std::string>{"ab   ", "ab   "}));
    EXPECT_STREQ(text, "ab   ");
  }
}

TEST_F(Read, RulerColumnsTakeBlanksWhileTypingButNotOnEnter) {
  std::string format;
  for (int i = 0; i < 10; ++i) format += "<Mm-tT>";
  char ruler[11] = "M--------M";
  // Meant for the second Enter, not the first. If the check were called while the format still
  // fails, this verdict would be spent too early and the all-blank ruler would be accepted.
  verdicts = {1};
  ASSERT_EQ(winpbeg(0x4F, 0x4F), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, ruler, format.c_str(), 'U', 1, scripted_check, 0), W_NOERROR);
  type({kRight, kRight});
  // Typing starts on column 2: the blank moves the cursor to 3, the x leaves it there and the -
  // takes it to 4.
  type(keys(" x-"));  // a blank is taken, "X" is not a mark
  look([] {
    EXPECT_EQ(drawn(0, 0, 10), "M- ------M");
    EXPECT_EQ(cursor(), underline(0, 4));
  });
  type(kEnter);
  look([] {
    EXPECT_EQ(cursor(), underline(0, 2)) << "the blank column";
    EXPECT_TRUE(checked.empty()) << "the format check refused first";
  });
  type({kCtrlU, kHome, kCtrlU, kEnter});  // all blank: the format fits, the check refuses
  look([] {
    EXPECT_EQ(checked, std::vector<std::string>{"          "});
    EXPECT_EQ(cursor(), underline(0, 0));
  });
  type(keys("m-t------m"));
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(ruler, "M-T------M");
}

TEST_F(Read, UpAndDownFollowTheLayout) {
  // G1 ..........            row 0, columns 0-9
  // G2 ##-##   G3 XX)        row 1, columns 0-4 and 6-8 (G3's ")" a literal)
  // G4 ....................  row 3, columns 0-19
  // G5                       row 4, columns 30-34
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;
    cursor_state expected;
    int help;  // the field's category
  };
  const std::vector<std::uint16_t> to_g4 = {kTab, kTab, kTab};
  const std::string g4_format(20, 'X');
  const std::vector<Case> cases = {
      {"below onto a literal: the next position", {kRight, kRight, kDown}, underline(1, 3), 2},
      {"equal distance: the later field",
       {kEnd, kLeft, kLeft, kLeft, kLeft, kDown},
       underline(1, 6),
       3},
      {"nearest clamped column, on the literal that ends the field: its last position",
       {kEnd, kDown},
       underline(1, 7),
       3},
      {"nearest row first", to_g4 + std::vector<std::uint16_t>{kRight, kUp}, underline(1, 1), 2},
      {"below, clamped to the field's start", to_g4 + std::vector<std::uint16_t>{kDown},
       underline(4, 30), 5},
      {"above, clamped to the field's end", {kCtrlEnd, kUp}, underline(3, 19), 4},
      {"nothing above: the cursor stays", {kRight, kRight, kUp}, underline(0, 2), 1},
      {"nothing below: the cursor stays", {kCtrlEnd, kDown}, underline(4, 34), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char g1[11] = "abcdefghij";
    char g2[5] = "";
    char g3[3] = "";
    char g4[21] = "";
    char g5[6] = "";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, g1, "XXXXXXXXXX", 0, 1, nullptr, 1), W_NOERROR);
    ASSERT_EQ(winpdef(1, 0, g2, "##'-'##", 0, 0, nullptr, 2), W_NOERROR);
    ASSERT_EQ(winpdef(1, 6, g3, "XX')'", 0, 0, nullptr, 3), W_NOERROR);
    ASSERT_EQ(winpdef(3, 0, g4, g4_format.c_str(), 0, 0, nullptr, 4), W_NOERROR);
    ASSERT_EQ(winpdef(4, 30, g5, "XXXXX", 0, 0, nullptr, 5), W_NOERROR);
    type(c.keys);
    look([&c] {
      EXPECT_EQ(cursor(), c.expected);
      EXPECT_EQ(_winfo.help, c.help);
    });
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
  }
}

// A mode-2 field is entered behind its text (on its last position when it
// is full, on its first when it is empty), or, by Up and Down, in the column
// it is reached in; the first letter typed there replaces all of its text, a
// refused character blanks it, and a command key keeps it to be edited.
TEST_F(Read, AModeTwoFieldIsEnteredBehindItsTextAndTheFirstLetterReplacesIt) {
  struct Field {
    int row;
    int col;
    const char* format;
    int mode;
    const char* text;
  };
  struct Case {
    const char* what;
    std::vector<Field> fields;
    std::size_t in;                       // the mode-2 field
    std::vector<std::uint16_t> entering;  // the keys that enter it
    cursor_state entered;                 // where the cursor then stands
    std::vector<std::uint16_t> typed;     // and the keys typed in it
    const char* shown;                    // what it shows then; nullptr: not looked at
    cursor_state after;                   // and where the cursor stands
    std::uint16_t finish;                 // Esc, or Enter or Ctrl-Enter
    const char* value;                    // its value after Enter or Ctrl-Enter
  };
  const Field first = {0, 0, "XXX", 0, ""};
  const Field hello = {1, 0, "AAAAAAAA", 2, "hello"};
  const Field empty = {1, 2, "AAAAAAAA", 2, ""};
  const Field full_first = {0, 0, "AAAAAAAA", 2, "abcdefgh"};
  const Field full_second = {1, 0, "AAAAAAAA", 2, "abcdefgh"};
  const std::vector<Case> cases = {
      // With text.
      {"entered by Tab: behind the text",
       {first, hello},
       1,
       {kTab},
       underline(1, 5),
       {},
       "hello   ",
       underline(1, 5),
       kEsc,
       nullptr},
      {"a letter first replaces the text",
       {first, hello},
       1,
       {kTab},
       underline(1, 5),
       {'x'},
       "x       ",
       underline(1, 1),
       kEsc,
       nullptr},
      {"Right first, then typing edits it",
       {first, hello},
       1,
       {kTab},
       underline(1, 5),
       {kRight, 'x'},
       "hello x ",
       underline(1, 7),
       kEsc,
       nullptr},
      {"a refused character still blanks it",
       {first, hello},
       1,
       {kTab},
       underline(1, 5),
       {0x0231},
       "        ",
       underline(1, 0),
       kEsc,
       nullptr},
      {"a command key keeps the text",
       {first, hello},
       1,
       {kTab},
       underline(1, 5),
       {kLeft, 'x'},
       "hellx   ",
       underline(1, 5),
       kEsc,
       nullptr},
      {"entered by typing past the field before",
       {first, hello},
       1,
       {'a', 'b', 'c'},
       underline(1, 5),
       {'z'},
       "z       ",
       underline(1, 1),
       kEsc,
       nullptr},
      {"entered by Enter",
       {first, hello},
       1,
       {kEnter},
       underline(1, 5),
       {'q'},
       "q       ",
       underline(1, 1),
       kEsc,
       nullptr},
      {"entered by Shift-Tab",
       {first, hello},
       1,
       {kShiftTab},
       underline(1, 5),
       {'q'},
       "q       ",
       underline(1, 1),
       kEsc,
       nullptr},
      {"entered by Down keeps the text",
       {first, hello},
       1,
       {kDown},
       underline(1, 0),
       {'q'},
       "qello   ",
       underline(1, 1),
       kEsc,
       nullptr},
      {"the first field, at the start of reading",
       {{0, 0, "XXXXXXXX", 2, "abc"}},
       0,
       {},
       underline(0, 3),
       {'Z'},
       nullptr,
       underline(0, 1),
       kEnter,
       "Z       "},
      // Empty: no text to stand behind.
      {"empty, entered by Tab",
       {first, empty},
       1,
       {kTab},
       underline(1, 2),
       {'x'},
       nullptr,
       underline(1, 3),
       kCtrlEnter,
       "x       "},
      {"empty, entered by Shift-Tab",
       {first, empty},
       1,
       {kShiftTab},
       underline(1, 2),
       {'x'},
       nullptr,
       underline(1, 3),
       kCtrlEnter,
       "x       "},
      {"empty, entered by Enter",
       {first, empty},
       1,
       {kEnter},
       underline(1, 2),
       {'x'},
       nullptr,
       underline(1, 3),
       kCtrlEnter,
       "x       "},
      {"empty, entered by typing past the field before",
       {first, empty},
       1,
       {'a', 'b', 'c'},
       underline(1, 2),
       {'x'},
       nullptr,
       underline(1, 3),
       kCtrlEnter,
       "x       "},
      {"empty, the first field after a literal",
       {{0, 4, "'> 'XXXXXXXX", 2, ""}},
       0,
       {},
       underline(0, 6),
       {},
       nullptr,
       underline(0, 6),
       kEsc,
       nullptr},
      // Full: behind the text is its last position, and the letter replaces
      // the last character too.
      {"full, at the start of reading",
       {full_first, full_second},
       0,
       {},
       underline(0, 7),
       {'x'},
       "x       ",
       underline(0, 1),
       kEsc,
       nullptr},
      {"full, entered by Tab",
       {full_first, full_second},
       1,
       {kTab},
       underline(1, 7),
       {'x'},
       "x       ",
       underline(1, 1),
       kEsc,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each value in a buffer of the field's length, as a caller gives it.
    std::vector<std::string> values;
    for (const Field& f : c.fields) {
      std::size_t length = 0;
      bool literal = false;
      for (const char* p = f.format; *p != '\0'; ++p) {
        if (*p == '\'') {
          literal = !literal;
        } else if (!literal) {
          ++length;
        }
      }
      std::string v(length + 1, '\0');
      v.replace(0, std::strlen(f.text), f.text);
      values.push_back(v);
    }
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      const Field& f = c.fields[i];
      ASSERT_EQ(winpdef(f.row, f.col, values[i].data(), f.format, 0, f.mode, nullptr, 0),
                W_NOERROR);
    }
    const Field& field = c.fields[c.in];
    type(c.entering);
    expect_cursor(c.entered, "entered");
    type(c.typed);
    look([&c, &field] {
      if (c.shown != nullptr) {
        EXPECT_EQ(drawn(field.row, field.col, 8), c.shown);
      }
      EXPECT_EQ(cursor(), c.after);
    });
    type(c.finish);
    if (c.finish == kEsc) {
      EXPECT_EQ(winpread(), W_ESCPRESS);
    } else {
      EXPECT_EQ(winpread(), W_NOERROR);
      EXPECT_STREQ(values[c.in].c_str(), c.value);
    }
  }
}

TEST_F(Read, EveryChangeOfFieldReturnsToOverwrite) {
  // With one field none of these keys can reach another, yet each counts as a change of field.
  // Right does so only from the last position, which is why the cursor is taken there first.
  for (std::uint16_t move : {kTab, kUp, kRight, kCtrlHome}) {
    SCOPED_TRACE(move);
    char text[4] = "abc";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, text, "XXX", 0, 1, nullptr, 0), W_NOERROR);
    type({kEnd, kEnd, kIns});
    look([] { EXPECT_EQ(cursor(), block(0, 2)); });
    type(move);
    look([] {
      EXPECT_FALSE(cursor().block);
      EXPECT_EQ(_winfo.active->form->insert_mode, 0);
    });
    type(keys("z"));  // overwrites
    type(kEnter);
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_EQ(std::strchr(text, 'z') != nullptr, true);
    EXPECT_EQ(std::strlen(text), 3u);
  }
}

TEST_F(Read, InsertModeOnAFullFieldPushesTheLastCharacterOut) {
  char text[5] = "abcd";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, text, "XXXX", 0, 1, nullptr, 0), W_NOERROR);
  // Inserting x before b shifts the rest one position right, and d falls off the end.
  type({kRight, kIns, 'x'});
  look([] {
    EXPECT_EQ(drawn(0, 0, 4), "axbc");
    EXPECT_TRUE(drawn_in(0, 0, 4, 0x70));
    EXPECT_EQ(cursor(), block(0, 2));
  });
  // The field is full, so End goes to the last position. There y pushes out c and the cursor
  // cannot move on, so z pushes out y: axbc, axby, axbz.
  type({kEnd, 'y', 'z'});  // on the last position
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(text, "axbz");
  // Insert mode was on when Enter ended the form, yet the cursor is left as an underline.
  EXPECT_EQ(cursor(), underline(0, 3));
}

TEST_F(Read, CaseConversionsOfClassAndField) {
  struct Case {
    const char* format;
    char conversion;
    const char* typed;
    const char* value;
  };
  // Conversion comes before the test of the position. With 'U', a becomes A, which is no member of
  // <ab>, so both letters are refused at position 1 and the value stays blank. In XX'-'MM the
  // character before c is the b of the value, not the dash on the screen, so c stays lower case.
  const std::vector<Case> cases = {
      {"XXXXXXXXXXX", 'M', "hELLO wORLD", "Hello World"},
      {"***********", 'M', "o'nEIL-sMIT", "O'neil-Smit"},
      {"MMMM", 0, "aBcD", "Abcd"},
      {"XXXX", 'U', "ab1c", "AB1C"},
      {"XXXX", 'L', "AB1c", "ab1c"},
      {"LLLL", 'U', "abcd", "ABCD"},  // upper wins over lower
      {"MMMM", 'U', "ABCD", "Abcd"},  // mixed wins over upper
      {"UUUU", 'L', "abcd", "ABCD"},
      {"<ab><ab>", 'U', "ab", "  "},  // a group sees only the field's conversion
      {"<ab><ab>", 0, "ab", "ab"},
      {"<AB>U", 'L', "ab", "  "},      // lower-cased, neither is a member
      {"XX'-'MM", 0, "abcd", "abcd"},  // a literal is not "before"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    char text[16] = "";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, text, c.format, c.conversion, 0, nullptr, 0), W_NOERROR);
    type(keys(c.typed));
    type(kCtrlEnter);
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_STREQ(text, c.value);
  }
}

TEST_F(Read, HiddenPositionsAreTypedAsBlanks) {
  char pin[5] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  // The conversion 'P' changes only what is drawn: the columns stay blank while the value takes
  // the characters as typed.
  ASSERT_EQ(winpdef(0, 0, pin, "'PIN 'XXXX", 'P', 0, nullptr, 0), W_NOERROR);
  type(keys("ab12"));
  look([] { EXPECT_EQ(drawn(0, 0, 8), "PIN     "); });
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(pin, "ab12");
}

TEST_F(Read, ControlAndExtendedKeysAreIgnored) {
  char text[5] = "ab";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, text, "XXXX", 0, 1, nullptr, 0), W_NOERROR);
  // The low byte carries the character: 0x01 and 0x1A lie below the blank, 0xE9 and 0x80 above
  // 126. A cursor still on position 1 shows that none of them counted as typing.
  type({kF1, 0x1E01, 0x00E9, 0x0E7F + 1, 0x2C1A});
  expect_cursor(underline(0, 0));
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(text, "ab  ");
}

// A field given extra characters takes them at every position and passes
// its check with them; the form's other field, given none, ignores them as
// every field does.
TEST_F(Read, ExtraCharactersAreTakenByTheirFieldAlone) {
  char_set extra;
  extra.set(0x82);
  extra.set(0xE1);
  char first[6] = "";
  char second[4] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  // winpextra works on the field defined last, so it has nothing to work on yet. For the same
  // reason the second call has to stand between the two definitions.
  EXPECT_EQ(winpextra(&extra), W_NOFLDS);
  ASSERT_EQ(winpdef(0, 0, first, "**#U*", 0, 0, nullptr, 0), W_NOERROR);
  ASSERT_EQ(winpextra(&extra), W_NOERROR);
  ASSERT_EQ(winpdef(1, 0, second, "***", 0, 0, nullptr, 0), W_NOERROR);
  // 0x81 is outside the set: ignored like any other key above 126.
  type({'a', 0x0082, 0x0081, 0x00E1, 0x0082, 0x00E1});
  look([] {
    EXPECT_EQ(drawn(0, 0, 5), "a\x82\xE1\x82\xE1");
    EXPECT_EQ(cursor(), underline(1, 0)) << "typed on into the next field";
  });
  type({0x0082, 'b', 0x00E1, kCtrlEnter});
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(first, "a\x82\xE1\x82\xE1");
  EXPECT_STREQ(second, "b  ");
}

// A set that holds control characters, 0 among them, admits none of them:
// neither the keys without a character (PgUp, F2: low byte 0) nor the control
// keys type anything, and the value keeps no NUL that would end the caller's
// string early.
TEST_F(Read, AnExtraSetNeverAdmitsAControlCharacter) {
  char_set every;
  every.set();
  char text[6] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, text, "*****", 0, 0, nullptr, 0), W_NOERROR);
  ASSERT_EQ(winpextra(&every), W_NOERROR);
  type({'a', kPgUp, kF2, 0x1E01, 0x0C1F, 0x007F, 0x0082, 0x00FF, 'z', kEnter});
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_EQ(std::string(text, 5), "a\x82\xFFz ");
}

// Runs as a hot key in the next test and hands the reader two blanks in place of the key.
void queue_two_blanks() {
  kbputs("  ");
}

TEST_F(Read, KeysComeThroughTheKeyReader) {
  char text[9] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, text, "XXXXXXXX", 0, 0, nullptr, 0), W_NOERROR);
  ASSERT_EQ(kbputs("ab"), 0);
  // With 0 as the last argument the key itself is not passed on, so the field gets two blanks and
  // no Tab. A Tab would have taken the cursor back to position 1, and c would have overwritten a.
  ASSERT_EQ(setonkey(kTab, queue_two_blanks, 0), 0);
  type({kTab, 'c', kEnter});
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(text, "ab  c   ");
}

// What a hot key gives the field being read, and where it puts the cursor.
const char* replaced_value = "";
// Counts from 1, though the cases also hand over 0 and a number past the end. Value and position
// are global because a hot key function takes no arguments.
int replaced_position = 0;
void replace_value() {
  EXPECT_EQ(winpreplace(replaced_value, replaced_position), W_NOERROR);
}

// The value is the field's whole length, the cursor stands where it was put
// and typing goes on from there, in the mode the field was in.
TEST_F(Read, AHotKeyReplacesTheValueAndPutsTheCursor) {
  struct Case {
    const char* what;
    int mode;
    std::vector<std::uint16_t> before;  // typed before the hot key
    const char* value;
    int position;
    cursor_state cursor;  // after the hot key; the literal takes columns 0-1
    const char* result;   // after typing "Z" and Enter
  };
  // Position p stands on column p + 1, behind two columns of literal. Positions out of range are
  // pulled in: 9 becomes 8, on column 9, and 0 becomes 1, on column 2.
  const std::vector<Case> cases = {
      {"a shorter value, padded", 1, {}, "ab", 3, underline(0, 4), "abZ     "},
      {"a longer value, cut", 1, {}, "abcdefghijk", 9, underline(0, 9), "abcdefgZ"},
      {"a position before the first", 1, {}, "  cd", 0, underline(0, 2), "Z cd    "},
      {"insert mode stays", 1, {kIns}, "abc", 2, block(0, 3), "aZbc    "},
      // The key passed on after the hot key does not blank a fresh field.
      {"a fresh field", 2, {}, "new", 4, underline(0, 5), "newZ    "},
  };
  // One setting serves all cases, since the function reads the two globals afresh on each press.
  ASSERT_EQ(setonkey(kF2, replace_value, kF2), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char text[9] = "old";
    replaced_value = c.value;
    replaced_position = c.position;
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, text, "'> 'XXXXXXXX", 0, c.mode, nullptr, 0), W_NOERROR);
    type(c.before);
    type(kF2);
    // What the field must show: eight blanks are added and the result is cut to eight, so ab is
    // padded and abcdefghijk ends at h.
    std::string shown = c.value + std::string(8, ' ');
    shown.resize(8);
    look([&c, shown] {
      EXPECT_EQ(drawn(0, 0, 10), "> " + shown);
      EXPECT_TRUE(drawn_in(0, 2, 8, 0x70));
      EXPECT_EQ(cursor(), c.cursor);
    });
    type({'Z', kEnter});
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_STREQ(text, c.result);
  }
}

// The read starts where the caller put it: on the position given (held
// within the field), in the mode given; a fresh field is not blanked by the
// first key.
TEST_F(Read, StartsOnThePositionAndInTheModeGiven) {
  struct Case {
    const char* what;
    int mode;
    int position;
    int insert;
    cursor_state cursor;  // at the start; the literal takes columns 0-1
    const char* result;   // after typing "Z" and Enter
  };
  const std::vector<Case> cases = {
      {"overwrite mode", 1, 2, 0, underline(0, 3), "aZc     "},
      {"insert mode", 1, 2, 1, block(0, 3), "aZbc    "},
      {"past the last position", 1, 12, 0, underline(0, 9), "abc    Z"},
      {"a fresh field", 2, 4, 1, block(0, 5), "abcZ    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char text[9] = "abc";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, text, "'> 'XXXXXXXX", 0, c.mode, nullptr, 0), W_NOERROR);
    ASSERT_EQ(winpstart(c.position, c.insert), W_NOERROR);
    look([&c] { EXPECT_EQ(cursor(), c.cursor); });
    type({'Z', kEnter});
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_STREQ(text, c.result);
  }
}

int insert_wanted = 0;
std::uint16_t set_insert(std::uint16_t key, bool /*pasted*/) {
  if (key == kF2) {
    EXPECT_EQ(winpinsert(insert_wanted), W_NOERROR);
  }
  return key;
}

// A key filter puts the field in the mode it asks for, with that mode's
// cursor.
TEST_F(Read, AKeyFilterSetsTheMode) {
  setkeyfilter(set_insert);
  for (const int insert : {1, 0, 0, 1}) {
    insert_wanted = insert;
    char text[9] = "abc";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, text, "'> 'XXXXXXXX", 0, 1, nullptr, 0), W_NOERROR);
    type({kRight, kF2});
    look([insert] { EXPECT_EQ(cursor(), insert ? block(0, 3) : underline(0, 3)); });
    type({'Z', kEnter});
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_STREQ(text, insert ? "aZbc    " : "aZc     ");
  }
}

TEST_F(Read, StartingAndTheModeNeedAForm) {
  EXPECT_EQ(winpstart(1, 0), W_NOFRMBEG);
  EXPECT_EQ(winpinsert(1), W_NOFRMBEG);
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  EXPECT_EQ(winpstart(1, 0), W_NOFLDS);
  EXPECT_EQ(winpinsert(1), W_NOFLDS);
  release_form(_winfo.active->form);
  kit_reset();
  EXPECT_EQ(winpstart(1, 0), W_NOACTIVE);
  EXPECT_EQ(winpinsert(1), W_NOACTIVE);
}

TEST_F(Read, ReplacingNeedsAFormBeingRead) {
  EXPECT_EQ(winpreplace("x", 1), W_NOFRMBEG);
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  EXPECT_EQ(winpreplace("x", 1), W_NOFLDS);
  // The form has to go before kit_reset: once no window is active, TearDown can no longer reach it
  // from there.
  release_form(_winfo.active->form);
  kit_reset();
  EXPECT_EQ(winpreplace("x", 1), W_NOACTIVE);
}

// Every position of a format with literals that hold brackets, quotes and
// blanks, and groups whose members are brackets and quotes: stepping left
// finds each position's column and class as stepping right does.
TEST_F(Read, StepsLeftAndRightAlikeOverEveryKindOfElement) {
  // Literal "<x" at columns 0-1; <<a> column 2; [>'] column 3; literal "'"
  // column 4; X column 5; the point column 6; # column 7; literal "y]".
  const char* format = "'<x' <<a> [>'] \"'\" X . # 'y]'";
  char text[5] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 1, text, format, 0, 0, nullptr, 0), W_NOERROR);
  // These are window columns, one more than in the note above because the field starts at column
  // 1: the positions stand on 3, 4, 6 and 8. End goes to 8 at once, as the field is blank. The
  // last two steps leave it at one end and come back in at the other.
  const std::vector<std::pair<std::uint16_t, int>> steps = {
      {kRight, 4}, {kRight, 6}, {kRight, 8}, {kLeft, 6}, {kLeft, 4}, {kLeft, 3},
      {kEnd, 8},   {kLeft, 6},  {kLeft, 4},  {kLeft, 3}, {kLeft, 8}, {kRight, 3},
  };
  for (const auto& [key, col] : steps) {
    type(key);
    expect_cursor(underline(0, col));
  }
  // Each position's own class: "<" only at the first, "'" nowhere, a digit
  // only at the last.
  type(keys("<'q'3z'5"));
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(text, "<q35");
}

// What a key costs in a field far wider than the screen, counted in steps of
// format walks: a few walks of the field's format at most, however far the
// cursor goes.
TEST_F(Read, AKeyWalksAWideFieldsFormatAFewTimesAtMost) {
  constexpr int kPositions = 3000;
  // Eight walks of 3000 positions make 24000 steps. Finding every position afresh from the start
  // of the format would take about 3000 * 3000 / 2, or 4.5 million, far beyond the bound.
  constexpr unsigned long kBound = 8UL * kPositions;
  struct Case {
    const char* what;
    std::vector<std::uint16_t> before;  // keys that put the cursor in place
    std::uint16_t key;
    bool second_field;  // where the key leaves the cursor
    int position;
  };
  // The positions follow from the texts: "one two three" has 13 characters, so End goes to 14, and
  // its last word begins at 9. "alpha beta" has 10, so mode 2 enters at 11. Down keeps the column,
  // which is position 3000 of the second field.
  const std::vector<Case> cases = {
      {"End behind the text", {}, kEnd, false, 14},
      {"End again to the last position", {kEnd}, kEnd, false, kPositions},
      {"Ctrl-Left from the last position", {kEnd, kEnd}, kCtrlLeft, false, 9},
      {"Ctrl-Backspace from the last position", {kEnd, kEnd}, kCtrlBackspace, false, 8},
      {"Left from the last position", {kEnd, kEnd}, kLeft, false, kPositions - 1},
      {"Backspace from the last position", {kEnd, kEnd}, kBackspace, false, kPositions - 1},
      {"Down from the last position", {kEnd, kEnd}, kDown, true, kPositions},
      {"Tab into a mode-2 field", {}, kTab, true, 11},
      {"Enter into a mode-2 field", {}, kEnter, true, 11},
      {"Ctrl-T", {}, kCtrlT, false, 1},
      {"Del", {}, kDel, false, 1},
      {"a letter in insert mode", {kIns}, 'x', false, 2},
  };
  const std::string format(kPositions, '*');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string first(kPositions + 1, '\0');
    std::string second(kPositions + 1, '\0');
    // Writes as many characters as it replaces, so the string keeps its size of 3001, room for
    // every position and the NUL.
    first.replace(0, 13, "one two three");
    second.replace(0, 10, "alpha beta");
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, first.data(), format.c_str(), 0, 1, nullptr, 0), W_NOERROR);
    ASSERT_EQ(winpdef(1, 0, second.data(), format.c_str(), 0, 2, nullptr, 0), W_NOERROR);
    type(c.before);
    unsigned long at_key = 0;
    // Takes the count at the last wait before the key, so that drawing the form and the keys typed
    // earlier are left out. The reference stays valid because winpread runs both looks before the
    // variable goes out of scope.
    look([&at_key] { at_key = forms_detail::walk_steps; });
    type(c.key);
    look([&] {
      EXPECT_LE(forms_detail::walk_steps - at_key, kBound);
      const input_form* form = _winfo.active->form;
      EXPECT_EQ(form->current_field == form->last_field, c.second_field);
      // text_pos points into the working copy, so the difference counts from 0 and the 1 turns it
      // into a position.
      EXPECT_EQ(form->text_pos - form->current_field->work_text + 1, c.position);
    });
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
  }
}

}  // namespace
}  // namespace forms_test
