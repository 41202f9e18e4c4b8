// The format language as pure computation: classes, mixed case, the format
// scan, the whole-value check and numeric normalisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/forms.hpp"

namespace {

// Calls the format functions directly with strings and numbers, with no window or keys involved.
// Tables hold the cases, and the failure messages name the row. scan_format measures a format,
// format_check sets a whole value against one, and the two normalising functions rewrite the
// digits of a value in place. They count alike: positions start at 1 and leave out literals and
// the decimal point, so format_check can use 0 for a value that fits.
struct ClassCase {
  char cls;
  std::string admits;
  std::string refuses;
};

TEST(CvalType, EachClassAgainstItsEdgeCharacters) {
  const std::vector<ClassCase> cases = {
      {'#', "0123456789", " aZ+-./\x80"},
      {'9', "0189+-.", " aZ/,e"},
      {'%', "09 ", "aZ+-.\t"},
      {'*', " ~aZ09!\"'", "\x7f\x1f\t\x80\xff"},
      {'?', " ~\x01\x1f\x7f\x80\xff", ""},
      {'A', "aAzZ ", "09-'\x80\xe9"},
      {'L', "aAzZ ", "09-'\x80\xe9"},
      {'M', "aAzZ ", "09-'\x80\xe9"},
      {'U', "aAzZ ", "09-'\x80\xe9"},
      {'P', "aZ09 ", "-.\x80"},
      {'X', "aZ09 ", "-._\x80"},
      {'D', "09-/", " a.+"},
      {'T', "09 ()-", "a./+"},
      {'H', "09AFaf", "gG -"},
      {'Y', "YNyn", " AeS1"},
      {'F', ". aZ09-_!\x80\x7f", "*?;,=+<>|/[]\""},
      {'W', "*?. aZ09-_", ";,=+<>|/[]\""},
  };
  for (const ClassCase& c : cases) {
    // The characters go in through unsigned char: where plain char is signed, \x80 would arrive as
    // -128 instead of 128.
    for (char ch : c.admits)
      EXPECT_EQ(cvaltype(static_cast<unsigned char>(ch), c.cls), 1)
          << "class " << c.cls << " character " << int(static_cast<unsigned char>(ch));
    for (char ch : c.refuses)
      EXPECT_EQ(cvaltype(static_cast<unsigned char>(ch), c.cls), 0)
          << "class " << c.cls << " character " << int(static_cast<unsigned char>(ch));
  }
}

// Together the two strings name the seventeen classes of the table above, so a new class belongs
// in one of them.
TEST(CvalType, BlankByClass) {
  for (char cls : std::string("%*?ALMUPXTFW")) EXPECT_EQ(cvaltype(' ', cls), 1) << cls;
  for (char cls : std::string("#9DHY")) EXPECT_EQ(cvaltype(' ', cls), 0) << cls;
}

TEST(CvalType, LettersThatNameNoClass) {
  // The -1 differs from the 0 of a refused character, so a bad class letter can be told from a bad
  // value. Case counts: F is a class, f is not.
  for (char cls : std::string("abfuxyzBCEGZ<>[].' \"0")) EXPECT_EQ(cvaltype('A', cls), -1) << cls;
  // Character 0 only asks whether the letter is a class.
  EXPECT_GE(cvaltype(0, 'F'), 0);
  EXPECT_EQ(cvaltype(0, 'f'), -1);
}

// The position counts from 1 and the character before it decides. In "a c" at 3 that is the blank,
// so x becomes X; in "a'c" it is the apostrophe, which is no separator, so S becomes s.
TEST(Touplow, UpperFirstAndAfterSeparatorsLowerElsewhere) {
  struct Case {
    const char* text;
    int position;
    char typed;
    char expected;
  };
  const std::vector<Case> cases = {
      {"xyz", 1, 'a', 'A'}, {"a c", 3, 'x', 'X'}, {"a,c", 3, 'x', 'X'}, {"a-c", 3, 'x', 'X'},
      {"a.c", 3, 'x', 'X'}, {"a/c", 3, 'x', 'X'}, {"a_c", 3, 'x', 'X'}, {"abc", 2, 'X', 'x'},
      {"a'c", 3, 'S', 's'}, {"a1c", 3, 'Q', 'q'}, {"A c", 3, '7', '7'}, {"ab ", 3, 'A', 'a'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(touplow(c.text, c.position, c.typed), c.expected)
        << c.text << " at " << c.position << " typed " << c.typed;
}

// length counts the positions to fill, width the columns drawn, and point_pos is the first
// position behind the decimal point, or length + 1 without one. "99999.99" gives 7, 8 and 6,
// because five positions come before the point.
struct ScanCase {
  std::string format;
  int length;
  int width;
  int point_pos;
};

void expect_scan(const ScanCase& c) {
  const format_scan s = scan_format(c.format.c_str());
  EXPECT_EQ(s.length, c.length) << c.format;
  EXPECT_EQ(s.width, c.width) << c.format;
  EXPECT_EQ(s.point_pos, c.point_pos) << c.format;
}

// Builds 80 groups of one position each, so the scan must give 80 although the string is much
// longer. The index starts at 0: index 9 is position 10 for format_check.
std::string ruler_like_format() {
  std::string f;
  for (int col = 0; col < 80; ++col) f += col == 79 ? "<8>" : (col == 9 ? "<MmTt1>" : "<Mm-tT>");
  return f;
}

TEST(ScanFormat, ValidFormats) {
  // Quotes, and blanks outside them, take no column, while the empty group <> still takes a
  // position. In the row with three literals, 3 + 3 + 4 positions give 10, and literals of 1, 2
  // and 1 characters raise the width to 14.
  const std::vector<ScanCase> cases = {
      {"FFFFFFFF", 8, 8, 9},
      {std::string(78, '*'), 78, 78, 79},
      {"# # #", 3, 3, 4},
      {"'abc'#", 1, 4, 2},
      {"99999.99", 7, 8, 6},
      {".99", 2, 3, 1},
      {"99.", 2, 3, 3},
      {"<Mm-tT>[x]", 2, 2, 3},
      {"\"it's\"X", 1, 5, 2},
      {"'say \"hi\"'X", 1, 9, 2},
      {"<>#", 2, 2, 3},
      {"[<][>]", 2, 2, 3},
      {"''#", 1, 1, 2},
      {"'(' ### ') ' ###'-'####", 10, 14, 11},
      {ruler_like_format(), 80, 80, 81},
  };
  for (const ScanCase& c : cases) expect_scan(c);
}

// A point_pos of 0 tells an invalid format from a valid one without positions, which has 1 there.
TEST(ScanFormat, InvalidFormatsGiveZeros) {
  for (const char* format :
       {"99.9.9", "'abc", "#'abc", "<abc", "[abc", "##<", "#a#", "f", ">#", "#]", "'x'.'y'.#"})
    expect_scan({format, 0, 0, 0});
}

TEST(ScanFormat, FormatsWithoutInputPositionsHaveLengthZero) {
  const std::vector<ScanCase> cases = {
      {"'only text'", 0, 9, 1}, {".", 0, 1, 1}, {"'x'.' '", 0, 3, 1}, {"", 0, 0, 1},
      {"   ", 0, 0, 1},
  };
  for (const ScanCase& c : cases) expect_scan(c);
}

TEST(FormatCheck, WholeValues) {
  struct Case {
    const char* value;
    const char* format;
    bool numeric;
    // 0 when the value fits, otherwise the position of the first character that does not. The
    // numeric flag lets a blank stand where a class refuses it but does not loosen a group: "a "
    // against <ab><ab> still fails at 2.
    int expected;
  };
  const std::vector<Case> cases = {
      // Whitespace only fits whatever the format.
      {"   ", "###", false, 0},
      {" \t ", "<ab><ab><ab>", false, 0},
      // A blank among digits.
      {"12 4", "####", false, 3},
      {"12 4", "####", true, 0},
      {"1a", "##", true, 2},
      // Classes that admit a blank, and those that do only in numeric fields.
      {"a b", "AAA", false, 0},
      {"1 ", "#H", false, 2},
      {"1 ", "#H", true, 0},
      {"Y ", "YY", false, 2},
      {"1/ ", "DDD", false, 3},
      // Groups, strictly: a blank only where the group admits it.
      {"M-", "<Mm><-T>", false, 0},
      {"x", "<ab>", false, 1},
      {"x", "[ab]", false, 0},
      {"ba", "[x][ab]", false, 2},
      {"a ", "<ab><ab>", true, 2},
      {"a ", "<ab>< >", false, 0},
      // Literals and the point are no positions of the value.
      {"12ab", "##'-'UU", false, 0},
      {"12a1", "##'-'UU", false, 4},
      {"1234", "##.##", false, 0},
      {"12x4", "'$'##.##", false, 3},
      {"abc", "F F F", false, 0},
      {"a*c", "FFF", false, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_check(c.value, c.format, c.numeric), c.expected)
        << '"' << c.value << "\" against " << c.format << (c.numeric ? " numeric" : "");
}

// Extra characters fit every kind of position (a blank among them, which is
// no control character); without the set, and for the characters outside it,
// the format alone decides.
TEST(FormatCheck, ExtraCharactersFitEveryPosition) {
  char_set extra;
  extra.set(0x82);
  extra.set(0xE1);
  extra.set(' ');
  struct Case {
    const char* value;
    const char* format;
    const char_set* extra;
    int expected;
  };
  const Case cases[] = {
      {"a\x82z", "***", nullptr, 2},   {"a\x82z", "***", &extra, 0},
      {"\xE1\x82", "#<x>", &extra, 0}, {"\xE1\x82", "9[\x82]", &extra, 0},
      {"a\x81", "**", &extra, 2},      {"\x82", "U", &extra, 0},
      {"1 2", "###", nullptr, 2},      {"1 2", "###", &extra, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_check(c.value, c.format, false, c.extra), c.expected)
        << c.format << (c.extra != nullptr ? " with the set" : "");
}

// Whatever a set holds, a control character fits no position through it.
TEST(FormatCheck, AnExtraSetNeverLetsAControlCharacterFit) {
  char_set every;
  every.set();
  const struct {
    const char* value;
    int expected;
  } cases[] = {
      {"a\x01z", 2}, {"\x1F", 1}, {"ab\x7F", 3}, {"a\x82\xFF", 0}, {"a\tb", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_check(c.value, "***", false, &every), c.expected) << c.value;
}

TEST(FormatCheck, RulerColumnsRefuseABlank) {
  const std::string format = ruler_like_format();
  std::string ruler = "M--------T" + std::string(69, '-') + "8";
  EXPECT_EQ(format_check(ruler.c_str(), format.c_str(), false), 0);
  ruler[9] = '-';  // column 9 admits only M m T t 1
  EXPECT_EQ(format_check(ruler.c_str(), format.c_str(), false), 10);
  // Puts column 9 right again, so the blank at index 4 is the only misfit and comes back as
  // position 5.
  ruler[9] = 'T';
  ruler[4] = ' ';
  EXPECT_EQ(format_check(ruler.c_str(), format.c_str(), false), 5);
  EXPECT_EQ(format_check(std::string(80, ' ').c_str(), format.c_str(), false), 0);
}

// A number's value made whole, its integer and its fraction part
// (normalise_number), or its integer part alone (normalise_integer).
TEST(Normalise, NumberAndInteger) {
  struct Case {
    void (*normalise)(char* value, int from, int point_pos);
    std::string value;
    int from;
    int point_pos;
    std::string expected;
  };
  const auto number = normalise_number;
  const auto integer = normalise_integer;
  const std::vector<Case> cases = {
      // A number of five integer positions and two fraction positions.
      {number, "012  5 ", 8, 6, "   1250"},
      {number, "       ", 8, 6, "    000"},
      {number, "1234567", 3, 6, "   1200"},
      {number, "  1234", 6, 5, "  1230"},
      {number, "-0 5 1 ", 8, 6, "  -0510"},
      {number, "0000000", 8, 6, "    000"},
      // Only a fraction part: the integer step changes nothing.
      {number, " 5", 3, 1, "50"},
      {number, "  ", 3, 1, "00"},
      // No point: only an integer part.
      {number, "1 2", 4, 4, " 12"},
      {number, "007", 4, 4, "  7"},
      // The integer part alone.
      {integer, "0012 ", 6, 6, "   12"},
      {integer, "00000", 6, 6, "    0"},
      {integer, "0 0 7", 6, 6, "    7"},
      {integer, "12345", 3, 6, "   12"},
      {integer, "12345", 1, 6, "    0"},
      {integer, "1 2  99", 6, 6, "   1299"},  // the fraction part is left alone
      {integer, "5 ", 3, 1, "5 "},
      // The point at 0, as the scan gives an invalid format: no integer
      // part, the fraction part from the first position.
      {number, " 5", 3, 0, "50"},
      {integer, "5 ", 3, 0, "5 "},
  };
  for (const Case& c : cases) {
    // Behind a blank that is not the value's: it stays as it is.
    std::string v = " " + c.value;
    c.normalise(v.data() + 1, c.from, c.point_pos);
    EXPECT_EQ(v, " " + c.expected)
        << (c.normalise == number ? "number" : "integer") << " \"" << c.value << "\" from "
        << c.from << ", point at " << c.point_pos;
  }
}

}  // namespace
