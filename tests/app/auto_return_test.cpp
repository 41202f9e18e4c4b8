// The carriage's own return: text typed key by key on a full line goes on at
// the start of the next one, every character printed once and in order, as
// a typist sets words in lines; without the option typed keys overwrite the
// field's last column as ever.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/typist.hpp"

namespace kelvaro::test {
namespace {

// The paper as a typist sets the words of a text in lines between margins
// `room` columns apart, after `left` blanks (tests/support/typist.hpp).
std::string set_in_lines(const std::string& text, int left, int room) {
  return typist::set_in_lines(text, left, room);
}

Options auto_return(bool on) {
  Options o;
  o.auto_return = on;
  return o;
}

class AutoReturn : public AppTest {
 protected:
  // Types the text key by key, as the keyboard sends it, with Ins first
  // whenever the field is in overwrite mode when `insert` is set; then Enter
  // while the typing row holds anything. Returns what was printed.
  std::string type_text(int left, int right, const std::string& text, bool insert, bool on) {
    if (left != 0 || right != 78) write_file("DEFAULT.RUL", ruler_with(left, right));
    auto at = std::make_shared<std::size_t>(0);
    auto enters = std::make_shared<int>(0);
    backend.generate([this, text, insert, at, enters](const platform::Screen& s) {
      if (*at < text.size()) {
        if (insert && s.cursor.start != platform::kBlockStart) {
          backend.type(kIns);
          return;
        }
        backend.type(keys(text.substr((*at)++, 1)));
        return;
      }
      if (row_text(s, 12) != blanks(80) && ++*enters < 8) backend.type(kEnter);
    });
    EXPECT_EQ(run_program(backend, auto_return(on)), 0);
    EXPECT_EQ(*at, text.size());
    return read_file("KLVO.PRN");
  }
};

const std::string kParagraph =
    "Kelvaro types one line at a time, and with the automatic return the carriage goes back by "
    "itself when a word runs into the column just right of the right margin: that word starts "
    "the next line, the key typed on it follows, and every character reaches the paper once and "
    "in order, none lost in between";

const std::string kWideWord =
    "a few words, then one wider than the whole line: " + std::string(100, 'w') +
    " and the words after it go on behind its last piece";

const std::string kX74(74, 'x');
const std::string kY56(56, 'y');

struct SetCase {
  const char* name;
  int left, right;
  const std::string& text;
  bool insert;
};

void PrintTo(const SetCase& c, std::ostream* os) {
  *os << c.name;
}

class TypedText : public AutoReturn, public ::testing::WithParamInterface<SetCase> {};

TEST_P(TypedText, IsSetInLinesAsATypistSetsIt) {
  const SetCase& c = GetParam();
  ASSERT_EQ(kParagraph.size(), 300U);
  EXPECT_EQ(type_text(c.left, c.right, c.text, c.insert, true),
            set_in_lines(c.text, c.left, c.right - c.left + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedText,
    ::testing::Values(
        SetCase{"paragraph", 0, 78, kParagraph, false},
        SetCase{"paragraph_in_insert_mode", 0, 78, kParagraph, true},
        // A line here fills the margins exactly: the blank after
        // it falls on the last column and ends it.
        SetCase{"paragraph_margins_10_and_70", 10, 70, kParagraph, false},
        SetCase{"paragraph_margins_10_and_70_in_insert_mode", 10, 70, kParagraph, true},
        SetCase{"a_word_wider_than_the_line", 0, 78, kWideWord, false},
        SetCase{"a_word_wider_than_the_line_margins_10_and_70", 10, 70, kWideWord, true}),
    [](const ::testing::TestParamInfo<SetCase>& p) { return std::string(p.param.name); });

struct TodayCase {
  const char* name;
  int left, right;
  std::string printed;
};

void PrintTo(const TodayCase& c, std::ostream* os) {
  *os << c.name;
}

class WithoutTheOption : public AutoReturn, public ::testing::WithParamInterface<TodayCase> {};

// Every key typed on the last column replaces the one there: the line keeps
// its first characters and the last one typed.
TEST_P(WithoutTheOption, TypedKeysOverwriteTheLastColumn) {
  const TodayCase& c = GetParam();
  EXPECT_EQ(type_text(c.left, c.right, kParagraph, false, false), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutTheOption,
    ::testing::Values(
        TodayCase{"builtin_ruler", 0, 78,
                  "Kelvaro types one line at a time, and with the automatic return the carriage\r\n"
                  "gon" +
                      blanks(77) + "\r\n"},
        TodayCase{"margins_10_and_70", 10, 70,
                  blanks(10) + "Kelvaro types one line at a time, and with the automatic\r\n" +
                      blanks(10) + "retun" + blanks(57) + "\r\n"}),
    [](const ::testing::TestParamInfo<TodayCase>& p) { return std::string(p.param.name); });

// The carriage goes back as the key is typed, not at the next one: the line
// is on the paper and the field shows what the next line starts with.
TEST_F(AutoReturn, TheLineEndsAsTheKeyIsTyped) {
  struct Look {
    std::string paper, field;
    int cursor = -1;
  };
  auto look = [this](Look& into) {
    backend.at_wait([&into](const platform::Screen& s) {
      into = {row_text(s, 10), row_text(s, 12), s.cursor.row == 12 ? s.cursor.col : -1};
    });
  };
  Look after_blank;
  Look after_letter;
  backend.type(keys(kX74 + " abcd" + " "));
  look(after_blank);
  backend.type(keys(kX74 + " abcde" + "f"));
  look(after_letter);
  EXPECT_EQ(run_program(backend, auto_return(true)), 0);
  EXPECT_EQ(after_blank.paper, kX74 + " abcd ");
  EXPECT_EQ(after_blank.field, blanks(80));
  EXPECT_EQ(after_blank.cursor, 0);
  EXPECT_EQ(after_letter.paper, kX74 + blanks(6));
  EXPECT_EQ(after_letter.field, "abcdef" + blanks(74));
  EXPECT_EQ(after_letter.cursor, 6);
}

struct KeysCase {
  const char* name;
  int left, right;
  std::vector<std::uint16_t> keys;  // then Enter
  std::string printed;
};

void PrintTo(const KeysCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a,
                                     const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TypedKeys : public AppTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(TypedKeys, PrintTheseBytes) {
  const KeysCase& c = GetParam();
  if (c.left != 0 || c.right != 78) write_file("DEFAULT.RUL", ruler_with(c.left, c.right));
  backend.type(c.keys).type(kEnter);
  EXPECT_EQ(run_program(backend, auto_return(true)), 0);
  EXPECT_EQ(read_file("KLVO.PRN"), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedKeys,
    ::testing::Values(
        // The built-in ruler: the field's last column is column 79.
        // A blank there ends the line: it is printed whole, nothing is
        // carried, and the next line does not start with the blank.
        KeysCase{"a_blank_on_the_blank_last_column", 0, 78, keys(kX74 + " abcd" + " next"),
                 kX74 + " abcd " + "\r\n" + "next" + blanks(76) + "\r\n"},
        // A blank typed over a word that reaches the last column: the word
        // is carried, the blank follows it.
        KeysCase{"a_blank_on_a_word_in_the_last_column", 0, 78, keys(kX74 + " abcde" + " next"),
                 kX74 + "\r\n" + "abcde next" + blanks(70) + "\r\n"},
        KeysCase{"a_letter_on_a_word_in_the_last_column", 0, 78, keys(kX74 + " abcde" + "fg"),
                 kX74 + "\r\n" + "abcdefg" + blanks(73) + "\r\n"},
        // A letter on the blank last column stands there; the next one
        // carries the word it ends.
        KeysCase{"a_letter_on_the_blank_last_column", 0, 78, keys(kX74 + " abcd" + "ef"),
                 kX74 + "\r\n" + "abcdef" + blanks(74) + "\r\n"},
        // Enter after a word that reaches the last column ends the line it
        // is carried to as well: the words after it start a line of their
        // own, not glued to it.
        KeysCase{"enter_after_a_word_in_the_last_column", 0, 78,
                 keys(kX74 + " abcde") + std::vector<std::uint16_t>{kEnter} + keys("next"),
                 kX74 + "\r\n" + "abcde" + blanks(75) + "\r\n" + "next" + blanks(76) + "\r\n"},
        KeysCase{"a_blank_at_the_margin", 0, 78, keys(kX74 + " abc" + " de"),
                 kX74 + " abc\r\n" + "de" + blanks(78) + "\r\n"},
        KeysCase{"a_word_wider_than_the_line", 0, 78, keys("ab " + std::string(100, 'w') + " cd"),
                 "ab\r\n" + std::string(79, 'w') + "\r\n" + std::string(21, 'w') + " cd" +
                     blanks(56) + "\r\n"},
        // Insert mode on the last column: the character there would be
        // pushed off.
        KeysCase{"insert_mode_on_the_last_column", 0, 78,
                 std::vector<std::uint16_t>{kIns} + keys(kX74 + " abcde" + "fg"),
                 kX74 + "\r\n" + "abcdefg" + blanks(73) + "\r\n"},
        // Insert mode in front of a text: the text is pushed along; once the
        // words typed no longer fit, the line is printed and the text follows
        // on the next line, where typing goes on in front of it, still in
        // insert mode.
        KeysCase{"insert_mode_in_front_of_a_text", 0, 78,
                 keys("END") + std::vector<std::uint16_t>{kHome, kIns} +
                     keys(std::string(70, 'x') + " abcdefg" + " more"),
                 std::string(70, 'x') + " abcdefg\r\n" + "moreEND" + blanks(73) + "\r\n"},
        // Words typed into a full line: the line is set with them, and the
        // words pushed past the margin follow on the next line.
        KeysCase{
            "insert_mode_in_a_full_line", 0, 78,
            keys("one three " + std::string(59, 'y') + " four fives") +
                std::vector<std::uint16_t>{kHome, kCtrlRight, kIns} + keys("two "),
            "one two three " + std::string(59, 'y') + " four\r\n" + "fives" + blanks(75) + "\r\n"},
        // A word typed into a full line that itself runs past the margin goes
        // on to the next line with the text after it.
        KeysCase{"insert_mode_past_the_margin_of_a_full_line", 0, 78,
                 keys("one three " + std::string(59, 'y') + " four fives") +
                     std::vector<std::uint16_t>{kEnd, kCtrlLeft, kIns} + keys("sixty-seven "),
                 "one three " + std::string(59, 'y') + " four\r\n" + "sixty-seven fives" +
                     blanks(63) + "\r\n"},
        // Words typed in front of a line between margins 10 and 30: they are
        // never split from each other or glued to the words they push along.
        KeysCase{
            "insert_mode_at_the_start_margins_10_and_30", 10, 30,
            keys("aaa bbb ccc ddd eee") + std::vector<std::uint16_t>{kHome, kIns} +
                keys("XX YY ZZ "),
            blanks(10) + "XX YY ZZ aaa bbb ccc\r\n" + blanks(10) + "ddd eee" + blanks(15) + "\r\n"},
        KeysCase{
            "insert_mode_after_a_word_margins_10_and_30", 10, 30,
            keys("aaa bbb ccc ddd eee") + std::vector<std::uint16_t>{kHome, kCtrlRight, kIns} +
                keys("XX YY ZZ "),
            blanks(10) + "aaa XX YY ZZ bbb ccc\r\n" + blanks(10) + "ddd eee" + blanks(15) + "\r\n"},
        // The keys that rub out in the middle of such an insertion, once
        // words are pushed past the margin: typing goes on around them, and
        // the line is set as if only the words kept had been typed. Del
        // takes the character under the cursor, Ctrl-T the word right of
        // it with the blank after it, Ctrl-Backspace the word left of it
        // with the blanks either side (one is typed again).
        KeysCase{
            "del_in_an_insertion_margins_10_and_30", 10, 30,
            keys("#aaa bbb ccc ddd eee") + std::vector<std::uint16_t>{kHome, kIns} + keys("XX ") +
                std::vector<std::uint16_t>{kDel} + keys("YY ZZ "),
            blanks(10) + "XX YY ZZ aaa bbb ccc\r\n" + blanks(10) + "ddd eee" + blanks(15) + "\r\n"},
        KeysCase{
            "ctrl_t_in_an_insertion_margins_10_and_30", 10, 30,
            keys("#### aaa bbb ccc ddd") + std::vector<std::uint16_t>{kHome, kIns} + keys("XX ") +
                std::vector<std::uint16_t>{kCtrlT} + keys("YY ZZ "),
            blanks(10) + "XX YY ZZ aaa bbb ccc\r\n" + blanks(10) + "ddd" + blanks(19) + "\r\n"},
        KeysCase{
            "ctrl_backspace_in_an_insertion_margins_10_and_30", 10, 30,
            keys("aaa bbb ccc ddd eee") + std::vector<std::uint16_t>{kHome, kIns} + keys("XX ## ") +
                std::vector<std::uint16_t>{kCtrlBackspace} + keys(" YY ZZ "),
            blanks(10) + "XX YY ZZ aaa bbb ccc\r\n" + blanks(10) + "ddd eee" + blanks(15) + "\r\n"},
        // Blanks that run past the last column end the line with them: the
        // next line does not start with a blank.
        KeysCase{"blanks_past_the_last_column", 0, 78, keys(std::string(78, 'q') + "   r"),
                 std::string(78, 'q') + blanks(2) + "\r\n" + "r" + blanks(79) + "\r\n"},
        // Margins at 10 and 70: the last column is the field's 62nd.
        KeysCase{"a_blank_on_the_blank_last_column_margins_10_and_70", 10, 70,
                 keys(kY56 + " abcd" + " next"),
                 blanks(10) + kY56 + " abcd " + "\r\n" + blanks(10) + "next" + blanks(58) + "\r\n"},
        KeysCase{"a_blank_on_a_word_in_the_last_column_margins_10_and_70", 10, 70,
                 keys(kY56 + " abcde" + " next"),
                 blanks(10) + kY56 + "\r\n" + blanks(10) + "abcde next" + blanks(52) + "\r\n"},
        KeysCase{"a_word_wider_than_the_line_margins_10_and_70", 10, 70,
                 keys("ab " + std::string(70, 'w') + " cd"),
                 blanks(10) + "ab\r\n" + blanks(10) + std::string(61, 'w') + "\r\n" + blanks(10) +
                     std::string(9, 'w') + " cd" + blanks(50) + "\r\n"}),
    [](const ::testing::TestParamInfo<KeysCase>& p) { return std::string(p.param.name); });

// Tab's blanks with the automatic return: they never end the line, those
// that would go past the last column are dropped, and in insert mode the text
// they push along is set in lines as typed blanks push it, none of it lost.
class TabBlanks : public AppTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(TabBlanks, PrintTheseBytes) {
  const KeysCase& c = GetParam();
  write_file("DEFAULT.RUL", ruler_with(c.left, c.right, {20, 40}));
  backend.type(c.keys).type(kEnter);
  EXPECT_EQ(run_program(backend, auto_return(true)), 0);
  EXPECT_EQ(read_file("KLVO.PRN"), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabBlanks,
    ::testing::Values(
        // From column 29 to the stop at 40: two blanks fit, the rest go.
        KeysCase{"past_the_last_column", 10, 30,
                 keys("aaa bbb ccc ddd eee") + std::vector<std::uint16_t>{kTab} + keys("f"),
                 blanks(10) + "aaa bbb ccc ddd eee \r\n" + blanks(10) + "f" + blanks(21) + "\r\n"},
        KeysCase{
            "in_insert_mode", 10, 30,
            keys("aaa bbb ccc ddd eee") + std::vector<std::uint16_t>{kHome, kIns, kTab},
            blanks(20) + "aaa bbb ccc " + "\r\n" + blanks(10) + "ddd eee" + blanks(15) + "\r\n"}),
    [](const ::testing::TestParamInfo<KeysCase>& p) { return std::string(p.param.name); });

// ---- A long random text --------------------------------------------------

class LongRandomText : public AutoReturn,
                       public ::testing::WithParamInterface<std::pair<int, int>> {};

// Words mostly short, now and then as wide as the margins, one wider or
// narrower, or wider than the whole line, typed in overwrite or insert mode.
TEST_P(LongRandomText, IsSetInLinesAsATypistSetsIt) {
  const auto [left, right] = GetParam();
  const int room = right - left + 1;
  const Seed seed = seed_from("KELVARO_TYPING_SEED");
  SCOPED_TRACE(seed.replay);
  std::mt19937_64 rng(seed.value);
  auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  std::string text;
  while (text.size() < 600) {
    int length = 1 + below(9);
    switch (below(16)) {
      case 0:
        length = room;
        break;
      case 1:
        length = room - 1;
        break;
      case 2:
        length = room + 1;
        break;
      case 3:
        length = room + below(2 * room);
        break;
      default:
        break;
    }
    if (!text.empty()) text += ' ';
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + below(26));
  }
  const bool insert = below(2) == 0;
  EXPECT_EQ(type_text(left, right, text, insert, true), set_in_lines(text, left, room))
      << (insert ? "insert mode: " : "overwrite mode: ") << text;
}

INSTANTIATE_TEST_SUITE_P(Margins, LongRandomText,
                         ::testing::Values(std::pair{0, 78}, std::pair{10, 70}, std::pair{30, 45},
                                           std::pair{5, 6}));

}  // namespace
}  // namespace kelvaro::test
