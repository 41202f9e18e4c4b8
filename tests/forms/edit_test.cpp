// The reader's editing commands: rubbing out and deleting, words, clearing,
// restoring, insert mode and the point key of numeric fields.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/forms/forms_fixture.hpp"

namespace forms_test {
namespace {

// Feeds scripted keys to small forms and compares the drawn field, the cursor and the caller's
// string with what each editing command must leave. A form is opened with winpbeg(), given its
// fields with winpdef(), and read by winpread(); keys from type() and checks from look() are lined
// up beforehand and take effect in that order while it reads. So a script has to end with a key
// that closes the form. The callbacks are plain functions without a context argument, which is why
// they share their state with the tests through the variables here.
std::deque<int> verdicts;
int checks = 0;
// Stands in for a field's check: a call uses up one scripted answer, and with none left it returns
// 0, which lets the cursor leave. A non-zero answer refuses and names the position to go to,
// counted from 1: the answer 2 puts the cursor on column 1 of a field that starts at column 0.
int scripted_check(const char*) {
  ++checks;
  if (verdicts.empty()) return 0;
  const int v = verdicts.front();
  verdicts.pop_front();
  return v;
}

// A hot key that rewrites a caller's string while its form is open.
char* caller_string = nullptr;
// The text for the next rewrite. It and caller_string must both be set before the hot key is read.
const char* rewritten = "";
// Copies without a length check, so the caller's array must have room for the longest text of the
// table.
void rewrite_caller() {
  std::strcpy(caller_string, rewritten);
}

// Gives n presses of one key, ready to be joined to others with +; n may be 0 but not negative.
std::vector<std::uint16_t> repeat(std::uint16_t key, int n) {
  return std::vector<std::uint16_t>(static_cast<std::size_t>(n), key);
}

// Base of the tests here: starts each one with an empty script of answers and a count of 0.
class Edit : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // These variables outlive a test, so answers that one test did not use up would otherwise
    // reach the next one's check.
    verdicts.clear();
    checks = 0;
  }

  // One ten-position field at window row 0, column 0.
  void one_field(const char* text, validate_func check = nullptr) {
    std::strcpy(line, text);
    // 0x1F is the colour of a field at rest, 0x70 that of the field the cursor is in; the
    // drawn_in() checks tell them apart.
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, line, "XXXXXXXXXX", 0, 1, check, 0), W_NOERROR);
  }

  // The form writes its result here when it is read, after one_field() has returned, so this
  // cannot be a local of that function. Ten positions and the terminating zero fit.
  char line[16] = "";
};

// One editing command: the text to start from, the keys, and what must be left.
struct EditCase {
  const char* what;
  const char* text;
  std::vector<std::uint16_t> keys;
  // Padded with blanks to the full ten positions, since it is compared with the screen and with
  // the returned string alike.
  const char* shown;
  // Holds the shape as well as the place: an underline stands for overwrite mode, a block for
  // insert mode.
  cursor_state cursor;
};

class EditCases : public Edit {
 protected:
  // Opens a new form for each case, looks at it while it is still open, then closes it and
  // compares the string.
  void run(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
      SCOPED_TRACE(c.what);
      one_field(c.text);
      type(c.keys);
      // Capturing the case by reference is sound because winpread() runs the check before this
      // round of the loop ends.
      look([&c] {
        EXPECT_EQ(drawn(0, 0, 10), c.shown);
        EXPECT_TRUE(drawn_in(0, 0, 10, 0x70));
        EXPECT_EQ(cursor(), c.cursor);
      });
      // Closes the form wherever the cursor stands.
      type(kCtrlEnter);
      ASSERT_EQ(winpread(), W_NOERROR);
      EXPECT_STREQ(line, c.shown);
    }
  }
};

TEST_F(EditCases, RubOutAndDelete) {
  // In overwrite mode Backspace blanks the character to the left: with the cursor on the d of
  // "abcdef" the c becomes a blank and the rest stays put. In insert mode the rest moves up,
  // giving "abdef". Del moves it up in both modes.
  run({
      {"Backspace on position 1 does nothing", "abc", {kBackspace}, "abc       ", underline(0, 0)},
      {"Backspace in overwrite mode leaves a blank", "abcdef",
       repeat(kRight, 3) + std::vector<std::uint16_t>{kBackspace}, "ab def    ", underline(0, 2)},
      {"Backspace in insert mode closes up", "abcdef",
       repeat(kRight, 3) + std::vector<std::uint16_t>{kIns, kBackspace}, "abdef     ", block(0, 2)},
      {"Del closes up", "abcdef", {kRight, kRight, kDel}, "abdef     ", underline(0, 2)},
      {"Del in insert mode too",
       "abcdef",
       {kRight, kRight, kIns, kDel, kDel},
       "abef      ",
       block(0, 2)},
      {"Del on the last position", "abcdefghij", {kEnd, kDel}, "abcdefghi ", underline(0, 9)},
      {"Ins twice: back to overwrite", "ab", {kIns, kIns, 'x'}, "xb        ", underline(0, 1)},
  });
}

TEST_F(EditCases, DeleteTheWordLeft) {
  // Six steps from column 0 put the cursor on the e of "ab cd ef".
  const std::vector<std::uint16_t> to_third_word = repeat(kRight, 6);
  // The command takes the blanks on both sides of the word along. From the e, columns 2 to 5 go,
  // that is " cd ": overwrite mode blanks them, insert mode closes the gap, and the cursor ends on
  // column 2 either way.
  run({
      {"three words, overwrite", "ab cd ef",
       to_third_word + std::vector<std::uint16_t>{kCtrlBackspace}, "ab    ef  ", underline(0, 2)},
      {"three words, insert", "ab cd ef",
       to_third_word + std::vector<std::uint16_t>{kIns, kCtrlBackspace}, "abef      ", block(0, 2)},
      {"the first word, overwrite",
       "ab cd",
       {kRight, kRight, kRight, kCtrlBackspace},
       "   cd     ",
       underline(0, 0)},
      {"the first word, insert",
       "ab cd",
       {kRight, kRight, kRight, kIns, kCtrlBackspace},
       "cd        ",
       block(0, 0)},
      {"a one-letter word on position 1",
       "a   x",
       {kRight, kRight, kRight, kRight, kCtrlBackspace},
       "    x     ",
       underline(0, 0)},
  });
}

TEST_F(EditCases, DeleteTheWordRight) {
  // Here the text closes up in overwrite mode too, and the cursor does not move. From the d of "ab
  // cd ef" the d and the blank behind it go, which leaves "ab cef".
  run({
      {"on a word's first letter: the word and its blanks",
       "ab cd ef",
       {kRight, kRight, kRight, kCtrlT},
       "ab ef     ",
       underline(0, 3)},
      {"on a blank: only the blanks",
       "ab   cd",
       {kRight, kRight, kCtrlT},
       "abcd      ",
       underline(0, 2)},
      {"inside a word: the rest of it", "ab cd ef",
       repeat(kRight, 4) + std::vector<std::uint16_t>{kCtrlT}, "ab cef    ", underline(0, 4)},
      {"the last word", "ab cd ef", repeat(kRight, 6) + std::vector<std::uint16_t>{kCtrlT},
       "ab cd     ", underline(0, 6)},
      {"insert mode makes no difference", "ab cd ef", {kIns, kCtrlT}, "cd ef     ", block(0, 0)},
  });
}

TEST_F(EditCases, ClearAndRestore) {
  // Ctrl-R brings back the text but not the cursor: after x and y it is on column 2, Left takes it
  // to column 1, and there it stays.
  run({
      {"Ctrl-U clears to the end of the field",
       "abcdef",
       {kRight, kRight, kCtrlU},
       "ab        ",
       underline(0, 2)},
      {"Ctrl-R undoes every change",
       "abcdef",
       {'x', 'y', kDel, kCtrlU, kLeft, kCtrlR},
       "abcdef    ",
       underline(0, 1)},
  });
}

TEST_F(EditCases, WordLeftAndRight) {
  // The form has a single field, so going out at either end comes back into the same one:
  // Ctrl-Left from the start lands on the last word, Ctrl-Right from the last word on position 1.
  run({
      {"Ctrl-Left inside a word: its first letter", "ab cd ef",
       repeat(kRight, 4) + std::vector<std::uint16_t>{kCtrlLeft}, "ab cd ef  ", underline(0, 3)},
      {"Ctrl-Left on a first letter: the word before", "ab cd ef",
       repeat(kRight, 3) + std::vector<std::uint16_t>{kCtrlLeft}, "ab cd ef  ", underline(0, 0)},
      {"Ctrl-Left from blanks", "ab cd ef",
       repeat(kRight, 5) + std::vector<std::uint16_t>{kCtrlLeft}, "ab cd ef  ", underline(0, 3)},
      {"Ctrl-Left from position 1 goes round to the last word",
       "ab cd ef",
       {kCtrlLeft},
       "ab cd ef  ",
       underline(0, 6)},
      {"Ctrl-Right: the next word", "ab cd ef", {kCtrlRight}, "ab cd ef  ", underline(0, 3)},
      {"Ctrl-Right from a blank passes the word after it",
       "ab cd ef",
       {kRight, kRight, kCtrlRight},
       "ab cd ef  ",
       underline(0, 6)},
      {"Ctrl-Right on the last word goes round to position 1", "ab cd ef",
       repeat(kRight, 6) + std::vector<std::uint16_t>{kCtrlRight}, "ab cd ef  ", underline(0, 0)},
      {"a word on the last position is stepped over",
       "ab       x",
       {kCtrlRight},
       "ab       x",
       underline(0, 0)},
  });
}

TEST_F(Edit, CtrlRightOnTheLastWordRunsTheCheck) {
  one_field("ab cd", scripted_check);
  // Three steps reach the c, the start of the last word, from where Ctrl-Right has to leave the
  // field.
  type({kRight, kRight, kRight, kCtrlRight});
  look([] {
    EXPECT_EQ(cursor(), underline(0, 0));
    // Going round into the same field still counts as leaving it, so the check runs once.
    EXPECT_EQ(checks, 1);
  });
  type(kEsc);
  EXPECT_EQ(winpread(), W_ESCPRESS);
}

// With nothing to the left, the command goes back into the previous field, which in a form of one
// field is the same one, and erases at the end of its text. That departure runs the check once.
TEST_F(Edit, CtrlBackspaceOnPositionOneErasesBehindTheText) {
  struct Case {
    const char* text;
    const char* shown;
    int col;
  };
  // Only a full field loses a character: elsewhere the place behind the text
  // is a blank already.
  for (const Case& c :
       std::vector<Case>{{"abcdefghij", "abcdefghi ", 9}, {"ab", "ab        ", 2}}) {
    SCOPED_TRACE(c.text);
    // SetUp() runs once for the whole test, so the count has to be cleared for each case.
    checks = 0;
    one_field(c.text, scripted_check);
    type(kCtrlBackspace);
    look([&c] {
      EXPECT_EQ(drawn(0, 0, 10), c.shown);
      EXPECT_EQ(cursor(), underline(0, c.col));
      EXPECT_EQ(checks, 1);
    });
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
  }
}

// Two fields, one above the other.
class TwoFields : public Edit {
 protected:
  // Only the second field takes a check, as the tests use it to refuse a move back into the first.
  void define(const char* first_text, validate_func second_check = nullptr) {
    std::strcpy(first, first_text);
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, first, "XXXX", 0, 1, nullptr, 0), W_NOERROR);
    ASSERT_EQ(winpdef(1, 0, second, "XXXX", 0, 1, second_check, 0), W_NOERROR);
  }
  char first[8] = "";
  // Keeps its "xy" from one case to the next, because those forms are closed with Esc, which does
  // not write to the caller's string.
  char second[8] = "xy";
};

TEST_F(TwoFields, BackspaceOnPositionOneErasesAtTheEndOfThePreviousField) {
  struct Case {
    const char* text;
    const char* shown;
    int col;
  };
  // A full first field loses its last character, the d on column 3. With "ab" the cursor goes to
  // the blank on column 2 and the text stays as it was.
  for (const Case& c : std::vector<Case>{{"abcd", "abc ", 3}, {"ab", "ab  ", 2}}) {
    SCOPED_TRACE(c.text);
    define(c.text);
    // Insert mode is switched on in the second field so that the underline cursor afterwards shows
    // that changing fields has ended it.
    type({kTab, kIns, kBackspace});
    look([&c] {
      EXPECT_EQ(drawn(0, 0, 4), c.shown);
      EXPECT_EQ(cursor(), underline(0, c.col)) << "overwrite mode after the change";
      EXPECT_TRUE(drawn_in(0, 0, 4, 0x70));
      EXPECT_TRUE(drawn_in(1, 0, 4, 0x1F));
    });
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
  }
}

TEST_F(TwoFields, RefusedBackspaceErasesAtTheRefusedPosition) {
  // The answer 2 sends the cursor to column 1 of the second field, and the erasing is done there:
  // "xy" loses its y and the first field keeps its text.
  verdicts = {2};
  define("abcd", scripted_check);
  type({kTab, kBackspace});
  look([] {
    EXPECT_EQ(drawn(1, 0, 4), "x   ");
    EXPECT_EQ(drawn(0, 0, 4), "abcd");
    EXPECT_EQ(cursor(), underline(1, 1));
  });
  type(kEsc);
  EXPECT_EQ(winpread(), W_ESCPRESS);
}

TEST_F(TwoFields, WordsAcrossFields) {
  // The first field holds a single word, so Ctrl-Right finds no further one in it.
  define("ab");
  type(kCtrlRight);
  expect_cursor(underline(1, 0), "no word before the last position: on into the next field");
  type(kCtrlLeft);
  expect_cursor(underline(0, 0), "back to the last word of the first");
  type(kEsc);
  EXPECT_EQ(winpread(), W_ESCPRESS);
}

TEST_F(Edit, CtrlYClearsToTheEndOfTheForm) {
  char a[4] = "abc";
  char b[6] = "hello";
  char c[6] = "world";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, a, "XXX", 0, 1, nullptr, 0), W_NOERROR);
  ASSERT_EQ(winpdef(1, 0, b, "XXXXX", 0, 1, nullptr, 0), W_NOERROR);
  // Characters in quotes are drawn but belong to no position: the field is seven columns wide on
  // the screen and its string has five characters.
  ASSERT_EQ(winpdef(2, 0, c, "'<'XXXXX'>'", 0, 1, nullptr, 0), W_NOERROR);
  // Stops on the first l of "hello", so the field before must be untouched, this one cleared from
  // column 2, and the one after it cleared whole.
  type({kTab, kRight, kRight, kCtrlY});
  look([] {
    EXPECT_EQ(drawn(0, 0, 3), "abc");
    EXPECT_EQ(drawn(1, 0, 5), "he   ");
    EXPECT_EQ(drawn(2, 0, 7), "<     >");
    EXPECT_TRUE(drawn_in(1, 0, 5, 0x70));
    EXPECT_TRUE(drawn_in(2, 0, 7, 0x1F));
    EXPECT_EQ(cursor(), underline(1, 2));
  });
  // Typing goes on at the place the clearing started from, which gives "hey" and two blanks.
  type(keys("y"));
  type(kCtrlEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(a, "abc");
  EXPECT_STREQ(b, "hey  ");
  // A cleared field comes back as blanks over its full width, not as an empty string.
  EXPECT_STREQ(c, "     ");
}

// Ctrl-R and Esc both show the caller's string as it is at that moment, not as it was when the
// field was defined. Of thirteen letters the first ten are shown, and a shorter string is filled
// up with blanks.
TEST_F(Edit, ReloadingFromAChangedCallersString) {
  struct Case {
    std::uint16_t key;
    const char* caller;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {kCtrlR, "ABCDEFGHIJKLM", "ABCDEFGHIJ"},
      {kCtrlR, "AB", "AB        "},
      {kCtrlR, "", "          "},
      {kEsc, "ABCDEFGHIJKLM", "ABCDEFGHIJ"},
      {kEsc, "AB", "AB        "},
  };
  ASSERT_EQ(setonkey(kF2, rewrite_caller, 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    // Has to hold the thirteen letters that the hot key copies in, more than the field itself can
    // show.
    char text[20] = "hello";
    // Set anew in each round, since the array it points to lives for one round only.
    caller_string = text;
    rewritten = c.caller;
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, text, "XXXXXXXXXX", 0, 1, nullptr, 0), W_NOERROR);
    // The z changes the field, then the hot key changes the string, and only then comes the key
    // under test.
    type({'z', kF2, c.key});
    // Ctrl-R leaves the form open, so its effect is looked at during the read. Esc closes it, so
    // the screen is examined afterwards, with the field back in its resting colour.
    if (c.key == kCtrlR) {
      look([&c] {
        EXPECT_EQ(drawn(0, 0, 10), c.shown);
        EXPECT_TRUE(drawn_in(0, 0, 10, 0x70));
        EXPECT_EQ(cursor(), underline(0, 1)) << "the cursor stays";
      });
      type(kEnter);
      EXPECT_EQ(winpread(), W_NOERROR);
      // Closing with Enter writes the ten shown positions back, so the longer string comes out cut
      // to them.
      EXPECT_STREQ(text, c.shown);
    } else {
      EXPECT_EQ(winpread(), W_ESCPRESS);
      EXPECT_EQ(drawn(0, 0, 10), c.shown);
      EXPECT_TRUE(drawn_in(0, 0, 10, 0x1F));
      EXPECT_STREQ(text, c.caller) << "Esc does not write the caller's string";
    }
  }
}

// A numeric field of five integer and two fraction positions.
class Numeric : public Edit {
 protected:
  // The string holds the digits without the point, five and two: "1234567" is shown as 12345.67.
  void define(const char* text, int mode = 1) {
    std::strcpy(amount, text);
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, amount, "99999.99", '9', mode, nullptr, 0), W_NOERROR);
  }
  char amount[16] = "";
};

TEST_F(Numeric, TwelveFifty) {
  // The point key of the main keyboard and that of the keypad must do the same.
  for (std::uint16_t point : {kDot, kPadDot}) {
    SCOPED_TRACE(point);
    define("", 0);
    EXPECT_EQ(drawn(0, 0, 8), "    0.00");
    type(keys("12"));
    type(point);
    // The point moves the 12 to the right end of the integer part, columns 0 to 4. Column 5 is the
    // point itself, so the first fraction position is column 6.
    look([] {
      EXPECT_EQ(drawn(0, 0, 8), "   12.00");
      EXPECT_TRUE(drawn_in(0, 0, 8, 0x70));
      EXPECT_EQ(cursor(), underline(0, 6)) << "on the first fraction position";
    });
    type(keys("5"));
    type(kEnter);
    EXPECT_EQ(winpread(), W_NOERROR);
    // Seven characters: the 12 behind three blanks, then the fraction 50, whose missing digit was
    // filled with a zero.
    EXPECT_STREQ(amount, "   1250");
    EXPECT_EQ(drawn(0, 0, 8), "   12.50");
    EXPECT_TRUE(drawn_in(0, 0, 8, 0x1F));
  }
}

TEST_F(Numeric, PointKey) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::uint16_t> keys;
    const char* shown;
    int col;
  };
  // The key cuts the integer part at the cursor and right-aligns the rest: on the 3 of 12345.67
  // the digits 3, 4 and 5 go, leaving 12.67. In the third case the fifth Right crosses the point
  // to column 6 and Left returns to column 4, so the 5 is cut and the cursor stays there.
  const std::vector<Case> cases = {
      {"on an integer digit: it and the digits after it go",
       "1234567",
       {kRight, kRight, kDot},
       "   12.67",
       6},
      {"on position 1: the integer part goes", "1234567", {kDot}, "    0.67", 6},
      {"after a move left past the point the cursor stays", "1234567",
       repeat(kRight, 5) + std::vector<std::uint16_t>{kLeft, kDot}, " 1234.67", 4},
      {"on the last position: round to the first fraction position", "1234567",
       repeat(kRight, 6) + std::vector<std::uint16_t>{kDot}, "12345.67", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    define(c.text);
    type(c.keys);
    look([&c] {
      EXPECT_EQ(drawn(0, 0, 8), c.shown);
      EXPECT_EQ(cursor(), underline(0, c.col));
    });
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
    // The changes were on the screen only: after Esc the caller's string is what it was.
    EXPECT_STREQ(amount, c.text);
  }
}

// The point key steps right only while the last forward skip did not cross
// the point; a move back into a field (Left from its neighbour's first
// position, Ctrl-End) skips backward only, which leaves the flag as the last
// forward skip set it, even when the field begins with its point.
TEST_F(Edit, ThePointKeyGoesByTheLastForwardSkipOnly) {
  struct Case {
    const char* what;
    const char* first;   // row 0
    const char* second;  // row 1
    // Also settles which field gets the type '9' below; the other is a plain text field.
    int numeric;         // the field that is numeric: 1 or 2
    std::vector<std::uint16_t> keys;
    cursor_state cursor;  // after the point key
  };
  const std::vector<Case> cases = {
      // Tab's skip into "##" crossed no point: "." steps right, out of the
      // field's last position into the next field.
      {"Left back into a field that begins with its point",
       ".##",
       "##",
       1,
       {kTab, kLeft, kDot},
       underline(1, 0)},
      // The skip onto the first field crossed none either.
      {"Ctrl-End into a field that begins with its point",
       "##",
       ".##",
       2,
       {kCtrlEnd, kDot},
       underline(0, 0)},
      // Tab's own skip crossed the leading point: the cursor stays.
      {"Tab into a field that begins with its point",
       "##",
       ".##",
       2,
       {kTab, kDot},
       underline(1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char first[4] = "";
    char second[4] = "";
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, first, c.first, c.numeric == 1 ? '9' : 0, 0, nullptr, 0), W_NOERROR);
    ASSERT_EQ(winpdef(1, 0, second, c.second, c.numeric == 2 ? '9' : 0, 0, nullptr, 0), W_NOERROR);
    type(c.keys);
    expect_cursor(c.cursor, c.what);
    type(kEsc);
    EXPECT_EQ(winpread(), W_ESCPRESS);
  }
}

TEST_F(Numeric, TypingAcrossThePointRightAlignsTheIntegerPart) {
  char small[8] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  // The currency sign takes column 0 without being part of the value. The integer digits are on
  // columns 1 to 3, the point on 4 and the fraction on 5 and 6.
  ASSERT_EQ(winpdef(0, 0, small, "'$'999.99", '9', 0, nullptr, 0), W_NOERROR);
  EXPECT_EQ(drawn(0, 0, 7), "$  0.00");
  // The third key fills the integer part and carries the cursor over the point. That alone
  // right-aligns the part and drops the blank inside it, with no point key pressed.
  type(keys("1 2"));
  look([] {
    EXPECT_EQ(drawn(0, 0, 7), "$ 12.00");
    EXPECT_EQ(cursor(), underline(0, 5));
  });
  type(keys("7"));
  type(kCtrlEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  // The 7 became the first fraction digit: 12.70, without sign or point.
  EXPECT_STREQ(small, " 1270");
}

TEST_F(Numeric, EnterCutsAtTheCursorExceptOnPositionOne) {
  struct Case {
    int rights;
    const char* value;
  };
  // Enter drops what stands from the cursor on: after two steps only 12 is left, with a zero
  // fraction, and on the last position the 7 turns into 0. On position 1 the value is kept whole.
  for (const Case& c : std::vector<Case>{{0, "1234567"}, {2, "   1200"}, {6, "1234560"}}) {
    SCOPED_TRACE(c.rights);
    define("1234567");
    type(repeat(kRight, c.rights) + std::vector<std::uint16_t>{kEnter});
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_STREQ(amount, c.value);
  }
}

TEST_F(Numeric, CtrlRNormalisesTheRestoredValue) {
  // The integer part "1 2  " closes up to 12 and the fraction "5 " is filled to 50, as soon as the
  // field is defined.
  define("1 2  5 ");
  EXPECT_EQ(drawn(0, 0, 8), "   12.50");
  // The caller's string still has its blanks, so Ctrl-R must tidy the value again after fetching
  // it.
  type({'9', '8', kCtrlR});
  look([] {
    EXPECT_EQ(drawn(0, 0, 8), "   12.50");
    EXPECT_EQ(cursor(), underline(0, 2));
  });
  // Enter would cut the value at the cursor, which is on column 2; Ctrl-Enter keeps it.
  type(kCtrlEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(amount, "   1250");
}

TEST_F(Edit, PointWalkWithoutAFractionPartKeepsTheTypedDigits) {
  // A numeric field without a point that is the form's only field: the walk
  // ends past the last position, on position 1 again, so that Enter cuts
  // nothing off.
  struct Case {
    const char* format;
    const char* text;
    std::vector<std::uint16_t> keys;
    const char* after_point;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"###", "", {'1', '2', kDot}, " 12", " 12"},
      {"###", "", {'1', kDot}, "  1", "  1"},
      {"999", "12", {kRight, kRight, kDot}, "  1", "  1"},  // cuts the 2
      {"999.", "", {'4', '2', kDot}, " 42.", " 42"},        // a point after every position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.after_point);
    char digits[5] = "";
    std::strcpy(digits, c.text);
    ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
    ASSERT_EQ(winpdef(0, 0, digits, c.format, '9', c.text[0] ? 1 : 0, nullptr, 0), W_NOERROR);
    type(c.keys);
    look([&c] {
      // The width comes from the expected text, so the fourth case also checks the point drawn
      // behind the digits.
      EXPECT_EQ(drawn(0, 0, static_cast<int>(std::strlen(c.after_point))), c.after_point);
      EXPECT_EQ(cursor(), underline(0, 0));
    });
    type(kEnter);
    EXPECT_EQ(winpread(), W_NOERROR);
    EXPECT_STREQ(digits, c.value);
  }
}

TEST_F(Edit, PointWalkStopsAtARefusedDeparture) {
  // A field whose check refuses every departure.
  char refused[4] = "";
  char other[3] = "";
  // Ten refusals are more than the test needs: a walk that went on after the first one would be
  // refused again and show in the count of checks.
  verdicts = std::deque<int>(10, 2);
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  ASSERT_EQ(winpdef(0, 0, refused, "999", '9', 1, scripted_check, 0), W_NOERROR);
  ASSERT_EQ(winpdef(1, 0, other, "XX", 0, 1, nullptr, 0), W_NOERROR);
  type(kDot);
  look([] {
    EXPECT_EQ(cursor(), underline(0, 1)) << "on the refused position";
    EXPECT_EQ(checks, 1);
  });
  // Esc closes the form even though the remaining answers would refuse a departure.
  type(kEsc);
  EXPECT_EQ(winpread(), W_ESCPRESS);
}

TEST_F(Edit, PointIsTypedInOtherFields) {
  char text[5] = "";
  ASSERT_EQ(winpbeg(0x1F, 0x70), W_NOERROR);
  // Type 0 makes this a text field, where both point keys enter a "." like any other character.
  ASSERT_EQ(winpdef(0, 0, text, "****", 0, 1, nullptr, 0), W_NOERROR);
  type({'a', kDot, kPadDot, 'b'});
  type(kEnter);
  EXPECT_EQ(winpread(), W_NOERROR);
  EXPECT_STREQ(text, "a..b");
}

}  // namespace
}  // namespace forms_test
