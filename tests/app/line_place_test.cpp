// F5 and F6 in the typing field: the line centred between the margins or set
// flush right, as shown and as printed, byte for byte.
#include <string>
#include <vector>

#include "app/run.hpp"
#include "tests/app/app_fixture.hpp"

namespace kelvaro::test {
namespace {

struct PlaceCase {
  const char* name;
  int left, right;         // the ruler's margins
  std::string typed;       // typed first
  std::uint16_t key;       // F5 or F6
  std::string shown;       // the typing row's field columns after the key
  int cursor;              // the cursor's screen column after it
  std::string printed;     // what Enter then prints, before CR LF
  std::string next_field;  // and what the next line starts with
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class LinePlacing : public AppTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(LinePlacing, MovesTheTextAndPrintsItAsShown) {
  const PlaceCase& c = GetParam();
  if (c.left != 0 || c.right != 78) write_file("DEFAULT.RUL", ruler_with(c.left, c.right));
  const int width = c.right - c.left + 2;
  backend.type(keys(c.typed)).type(c.key);
  std::string shown;
  int cursor = -1;
  backend.at_wait([&](const platform::Screen& s) {
    shown = row_text(s, 12, c.left, width);
    cursor = s.cursor.row == 12 ? s.cursor.col : -1;
  });
  backend.type(kEnter);
  std::string next_field;
  backend.at_wait([&](const platform::Screen& s) { next_field = row_text(s, 12, c.left, width); });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(cursor, c.cursor);
  EXPECT_EQ(read_file("KLVO.PRN"), c.printed + "\r\n");
  EXPECT_EQ(next_field,
            c.next_field + blanks(static_cast<std::size_t>(width) - c.next_field.size()));
}

const std::string kNothing;

INSTANTIATE_TEST_SUITE_P(
    Cases, LinePlacing,
    ::testing::Values(
        // The built-in ruler: 79 columns between the margins, the field's
        // 80th just right of the right margin.
        PlaceCase{"centred", 0, 78, "hello", kF5, blanks(37) + "hello" + blanks(38), 42,
                  blanks(37) + "hello" + blanks(38), kNothing},
        PlaceCase{"centred_the_odd_blank_to_the_right", 0, 78, "hello!", kF5,
                  blanks(36) + "hello!" + blanks(38), 42, blanks(36) + "hello!" + blanks(38),
                  kNothing},
        PlaceCase{"flush_right", 0, 78, "hello", kF6, blanks(74) + "hello" + blanks(1), 79,
                  blanks(74) + "hello" + blanks(1), kNothing},
        // The blanks before and after the text are not part of it; the ones
        // inside stay.
        PlaceCase{"centred_with_blanks_inside", 0, 78, "   a  b c  ", kF5,
                  blanks(36) + "a  b c" + blanks(38), 42, blanks(36) + "a  b c" + blanks(38),
                  kNothing},
        PlaceCase{"flush_right_with_blanks_inside", 0, 78, "   a  b c  ", kF6,
                  blanks(73) + "a  b c" + blanks(1), 79, blanks(73) + "a  b c" + blanks(1),
                  kNothing},
        // A text as wide as the margins that reaches the last column moves
        // back between them: nothing is carried.
        PlaceCase{"as_wide_as_the_margins", 0, 78, " " + std::string(79, 'w'), kF6,
                  std::string(79, 'w') + blanks(1), 79, std::string(79, 'w') + blanks(1), kNothing},
        // A full field is wider than the margins: it stays, and so does the
        // cursor; Enter carries its last word as ever.
        PlaceCase{"full_field_stays", 0, 78, std::string(70, 'x') + " abcdefghi", kF5,
                  std::string(70, 'x') + " abcdefghi", 79, std::string(70, 'x'), "abcdefghi"},
        PlaceCase{"empty_field", 0, 78, "", kF5, blanks(80), 0, blanks(80), kNothing},
        PlaceCase{"blanks_only", 0, 78, "   ", kF6, blanks(80), 3, blanks(80), kNothing},
        // Margins at 10 and 70: 61 columns between them, the field from
        // column 10 to 71, each printed line after 10 blanks.
        PlaceCase{"centred_margins_10_and_70", 10, 70, "hello", kF5,
                  blanks(28) + "hello" + blanks(29), 43,
                  blanks(10) + blanks(28) + "hello" + blanks(29), kNothing},
        PlaceCase{"centred_margins_10_and_70_the_odd_blank_to_the_right", 10, 70, "hell", kF5,
                  blanks(28) + "hell" + blanks(30), 42,
                  blanks(10) + blanks(28) + "hell" + blanks(30), kNothing},
        PlaceCase{"flush_right_margins_10_and_70", 10, 70, "two words", kF6,
                  blanks(52) + "two words" + blanks(1), 71,
                  blanks(10) + blanks(52) + "two words" + blanks(1), kNothing},
        PlaceCase{"full_field_margins_10_and_70", 10, 70, std::string(52, 'y') + " abcdefghi", kF6,
                  std::string(52, 'y') + " abcdefghi", 71, blanks(10) + std::string(52, 'y'),
                  "abcdefghi"},
        PlaceCase{"empty_field_margins_10_and_70", 10, 70, "", kF6, blanks(62), 10,
                  blanks(10) + blanks(62), kNothing}),
    [](const ::testing::TestParamInfo<PlaceCase>& p) { return std::string(p.param.name); });

class LineKeys : public AppTest {};

// The cursor goes behind the text: typing goes on there, and the keys keep
// working on the line as it then stands.
TEST_F(LineKeys, TypingGoesOnBehindTheMovedText) {
  backend.type(keys("left")).type(kF6).type(kHome).type(kF5).type(keys(" end")).type(kF5);
  backend.type(kEnter);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(read_file("KLVO.PRN"), blanks(35) + "left end" + blanks(37) + "\r\n");
}

// With the carriage returning by itself, typing in insert mode in front of a
// line pushes its last word past the margin, where it waits off the field:
// the line is then wider than the margins, and F5 does not move it. The key
// then ends the typing in front of that word, as any key but a typed one
// does: the line is printed as it was typed, and the word starts the next.
TEST_F(LineKeys, ALineWithAWordPushedPastTheMarginIsNotMoved) {
  write_file("DEFAULT.RUL", ruler_with(10, 30));
  Options o;
  o.auto_return = true;
  backend.type(keys("aaaaaaaa bbbbbbbbbbbb")).type(kHome).type(kIns).type(keys("X "));
  backend.at_wait([](const platform::Screen& s) {
    EXPECT_EQ(row_text(s, 12, 10, 22), "X aaaaaaaa" + blanks(12));
  });
  backend.type(kF5);
  backend.at_wait([](const platform::Screen& s) {
    EXPECT_EQ(row_text(s, 12, 10, 22), "bbbbbbbbbbbb" + blanks(10));
  });
  backend.type(kEsc);
  EXPECT_EQ(run_program(backend, o), 0);
  EXPECT_EQ(read_file("KLVO.PRN"), blanks(10) + "X aaaaaaaa\r\n");
}

}  // namespace
}  // namespace kelvaro::test
