// The typing loop: what reaches the printer byte for byte, what the paper
// window and the typing row show, word carry-over and tab stops.
#include <string>
#include <vector>

#include "app/typewriter.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/rulers.hpp"

namespace kelvaro::test {
namespace {

class Typing : public AppTest {
 protected:
  std::string printed() const { return read_file("KLVO.PRN"); }
  // The typing row and the cursor when the program next waits.
  void look_at_field() {
    backend.at_wait([this](const platform::Screen& s) {
      field = row_text(s, 12);
      cursor_col = s.cursor.row == 12 ? s.cursor.col : -1;
      paper = row_text(s, 10);
      paper_above = row_text(s, 9);
    });
  }
  std::string field, paper, paper_above;
  int cursor_col = -2;
};

TEST_F(Typing, EnterOnAnUntouchedFieldPrintsAWholeBlankLine) {
  backend.type(keys("first")).type(kEnter).type(kEnter);
  look_at_field();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed(), "first" + blanks(75) + "\r\n" + blanks(80) + "\r\n");
  EXPECT_EQ(paper_above, "first" + blanks(75));
  EXPECT_EQ(paper, blanks(80));
  EXPECT_EQ(cursor_col, 0);
}

struct CarryCase {
  const char* name;
  std::string typed;    // typed into the 80-column field of the built-in ruler
  std::string printed;  // the line that goes to the printer, before CR LF
  std::string carried;  // what the next line starts with
};

void PrintTo(const CarryCase& c, std::ostream* os) {
  *os << c.name;
}

class Carry : public Typing, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(Carry, LastColumnDecidesWhatIsCarried) {
  const CarryCase& c = GetParam();
  backend.type(keys(c.typed)).type(kEnter);
  look_at_field();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed(), c.printed + "\r\n");
  EXPECT_EQ(paper, c.printed + blanks(80 - c.printed.size()));
  EXPECT_EQ(field, c.carried + blanks(80 - c.carried.size()));
  EXPECT_EQ(cursor_col, static_cast<int>(c.carried.size()));
}

const std::string kX70(70, 'x');

INSTANTIATE_TEST_SUITE_P(
    BuiltinRuler, Carry,
    ::testing::Values(
        CarryCase{"WordReachingColumn79", kX70 + " wordwordw", kX70, "wordwordw"},
        CarryCase{"BlankInTheLastColumn", std::string(79, 'y') + " ", std::string(79, 'y') + " ",
                  ""},
        CarryCase{"ExactlyOneCharacter", std::string(78, 'y') + " Q", std::string(78, 'y'), "Q"},
        CarryCase{"TwoBlanksBeforeTheWord", std::string(68, 'y') + "  abcdefghij",
                  std::string(68, 'y') + " ", "abcdefghij"},
        CarryCase{"TypingOnTheLastColumnReplacesIt", kX70 + " word" + "abcdeZQ", kX70, "wordabcdQ"},
        CarryCase{"WordWiderThanTheMargins", std::string(85, 'w'), std::string(79, 'w'), "w"},
        // A blank before the wide word: the word is carried whole, nothing is lost.
        CarryCase{"BlankBeforeAWordAsWideAsTheLine", std::string(1, ' ') + std::string(79, 'w'), "",
                  std::string(79, 'w')}),
    [](const ::testing::TestParamInfo<CarryCase>& p) { return std::string(p.param.name); });

TEST_F(Typing, TabWithoutTabStopsDoesNothing) {
  backend.type(keys("ab")).type(kTab).type(keys("c")).type(kEnter);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed(), "abc" + blanks(77) + "\r\n");
}

TEST_F(Typing, MarginsAndTabStopsOfTheRuler) {
  write_file("DEFAULT.RUL", ruler_with(10, 70, {5, 20, 40}));
  bool started_at_margin = false;
  backend.at_wait([&](const platform::Screen& s) {
    started_at_margin = s.cursor.row == 12 && s.cursor.col == 10;
  });
  // Tab at column 10 queues 10 blanks to the stop at 20, then goes to 40.
  backend.type(kTab).type(keys("ab")).type(kTab).type(keys("c")).type(kEnter);
  backend.type(keys("z"));
  backend.type(std::vector<std::uint16_t>(31, keys(" ")[0]));  // to column 42
  backend.type(kTab);                                          // no tab stop right of 42: nothing
  backend.type(keys("q")).type(kEnter);
  look_at_field();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(started_at_margin);
  std::string first = blanks(10) + "ab" + blanks(18) + "c";
  std::string second = "z" + blanks(31) + "q";
  EXPECT_EQ(printed(), blanks(10) + first + blanks(62 - first.size()) + "\r\n" + blanks(10) +
                           second + blanks(62 - second.size()) + "\r\n");
  EXPECT_EQ(paper_above, blanks(10) + first + blanks(70 - first.size()));
  EXPECT_EQ(paper, blanks(10) + second + blanks(70 - second.size()));
}

TEST_F(Typing, CarriedWordStartsTheNextLineAtTheLeftMargin) {
  write_file("DEFAULT.RUL", ruler_with(10, 20, {}));
  // The field is columns 10 to 21: 12 positions; "abc defghijk" fills it.
  backend.type(keys("abc defghijk")).type(kEnter).type(keys("!")).type(kEnter);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed(), blanks(10) + "abc\r\n" + blanks(10) + "defghijk!" + blanks(3) + "\r\n");
}

TEST_F(Typing, CtrlRPrintsNothingAndStartsAnEmptyLine) {
  backend.type(keys("some text")).type(kCtrlR).type(kEsc);  // the menu closes
  look_at_field();
  backend.type(keys("x")).type(kEnter);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(field, blanks(80));
  EXPECT_EQ(cursor_col, 0);
  EXPECT_EQ(paper, blanks(80));  // the paper did not move
  EXPECT_EQ(printed(), std::string("x").append(blanks(79)).append("\r\n"));
}

TEST_F(Typing, EscPrintsNothing) {
  backend.type(keys("unfinished")).type(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed(), "");
}

// Tab goes to the next tab stop right of the cursor, also from a tab stop;
// from the last one, or right of it, it does nothing.
TEST_F(Typing, TabFromATabStopGoesOnToTheNextOne) {
  // Margins at 0 and 60, tab stops at 5 and 12: a field of 62 columns.
  write_file("DEFAULT.RUL", ruler_with(0, 60, {5, 12}));
  backend.type(kTab).type(kTab).type(keys("x")).type(kEnter);                  // 0 to 5 to 12
  backend.type(keys("abcde")).type(kTab).type(keys("y")).type(kEnter);         // typed onto 5
  backend.type(keys("abcdefghijkl")).type(kTab).type(keys("z")).type(kEnter);  // on the last
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed(), blanks(12) + "x" + blanks(49) + "\r\n" +               //
                           "abcde" + blanks(7) + "y" + blanks(49) + "\r\n" +  //
                           "abcdefghijklz" + blanks(49) + "\r\n");
}

// Every printable ASCII character, the blank and the tilde at the ends of
// the range included, is a character of the line: typed, it is printed as it
// is; pasted onto a full last column, it goes on to the next line with the
// word it ends, as any letter would.
TEST_F(Typing, EveryPrintableAsciiCharacterIsACharacterOfTheLine) {
  std::string first;
  for (char c = ' '; c < 'P'; ++c) first += c;
  std::string second;
  for (char c = 'P'; c <= '~'; ++c) second += c;
  backend.type(keys(first)).type(kEnter).type(keys(second)).type(kEnter);
  // The first tilde takes the last column, the second would overwrite it.
  backend.paste(std::string(75, 'x') + " abc~~\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed(), first + blanks(80 - first.size()) + "\r\n" +        //
                           second + blanks(80 - second.size()) + "\r\n" +  //
                           std::string(75, 'x') + "\r\n" + "abc~~" + blanks(75) + "\r\n");
}

}  // namespace
}  // namespace kelvaro::test

namespace kelvaro::test {
namespace {

// The printed lines without their leader and trailing blanks.
std::vector<std::string> printed_lines(const std::string& stream) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < stream.size();) {
    std::size_t end = stream.find("\r\n", at);
    if (end == std::string::npos) end = stream.size();
    std::string line = stream.substr(at, end - at);
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

struct PasteCase {
  const char* name;
  int left, right;                  // margins
  std::string typed;                // typed first
  std::vector<std::uint16_t> keys;  // then these keys
  std::string pasted;               // then pasted, and Enter typed
  std::vector<std::string> printed;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
  *os << c.name;
}

class Pasting : public AppTest, public ::testing::WithParamInterface<PasteCase> {};

// A paste flows on at the start of the next line where carry-over puts it;
// typed keys keep overwriting the last column.
TEST_P(Pasting, FlowsIntoTheNextLineAtAWordBoundary) {
  const PasteCase& c = GetParam();
  write_file("DEFAULT.RUL", ruler_with(c.left, c.right, {}));
  backend.type(keys(c.typed)).type(c.keys);
  if (!c.pasted.empty()) backend.paste(c.pasted);
  backend.type(kEnter);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed_lines(read_file("KLVO.PRN")), c.printed);
}

// Margins at 0 and 10: a field of 12 columns, the last one (11) catching the
// word that runs past the margin.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pasting,
    ::testing::Values(
        PasteCase{"words_carried",
                  0,
                  10,
                  "",
                  {},
                  "the quick brown fox jumps",
                  {"the quick", "brown fox", "jumps"}},
        PasteCase{
            "blank_on_the_last_column", 0, 10, "", {}, "abcdefghijk lmn", {"abcdefghijk", "lmn"}},
        PasteCase{
            "line_ends_kept", 0, 10, "", {}, "one\ntwo three four", {"one", "two three", "four"}},
        PasteCase{"word_wider_than_the_field_broken_at_the_margin",
                  5,
                  6,
                  "",
                  {},
                  "abcdefgh",
                  {"ab", "cd", "ef", "gh"}},
        PasteCase{"after_a_typed_character_on_the_last_column",
                  0,
                  10,
                  "abcdefghijkl",
                  {},
                  "mn",
                  {"abcdefghijk", "lmn"}},
        PasteCase{"at_the_last_column_reached_with_end", 0, 10, "to", {kEnd}, "abc", {"to", "abc"}},
        // In insert mode nothing is pushed off the end of a full line: the
        // line goes on after the paste, and the word wider than the field is
        // broken at the margin.
        PasteCase{"insert_mode_pushes_nothing_off",
                  0,
                  10,
                  "abcdefghijkl",
                  {kHome, kIns},
                  "xy",
                  {"xyabcdefghi", "jkl"}},
        // Typing keeps the rule of the field: the last column is overwritten.
        PasteCase{"typed_keys_overwrite_the_last_column",
                  0,
                  10,
                  "abcdefghijklmno",
                  {},
                  "",
                  {"abcdefghijk"}}),
    [](const ::testing::TestParamInfo<PasteCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvaro::test
