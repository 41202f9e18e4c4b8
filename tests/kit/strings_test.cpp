// The kit's in-place string helpers.

#include <functional>
#include <string>

#include "tests/kit/kit_fixture.hpp"

namespace kit_test {
namespace {

// Checks the string helpers against literal results. Two plain tests cover counting a character
// whatever its case and telling blank text from the rest. The edits run from a table instead: one
// parameterised body copies a row's input into a writable buffer, applies the row's operation and
// checks the pointer it returns and the text it leaves.
TEST(Strings, CountIgnoringCase) {
  EXPECT_EQ(striocc("M...m....T...M", 'M'), 3);
  EXPECT_EQ(striocc("M...m....T...M", 'm'), 3);
  EXPECT_EQ(striocc("", 'M'), 0);
  EXPECT_EQ(striocc("1-1", '1'), 2);
}

TEST(Strings, Blank) {
  EXPECT_TRUE(strblank(""));
  EXPECT_TRUE(strblank(" \t\n\v\f\r"));
  EXPECT_FALSE(strblank("   x "));
  // A control character that is not white space counts as content.
  EXPECT_FALSE(strblank("\x01"));
}

struct EditCase {
  const char* name;
  std::function<char*(char*)> op;
  const char* in;
  const char* out;
};

class StringEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(StringEditTest, EditsInPlace) {
  const EditCase& c = GetParam();
  char buf[32] = {};
  // copy() writes no terminator, so the zeroed buffer supplies it, and the - 1 keeps the last byte
  // zero. The spare room also lets strsetsz pad "ab" to six characters.
  std::string(c.in).copy(buf, sizeof buf - 1);
  EXPECT_EQ(c.op(buf), buf) << "returns its argument";
  EXPECT_STREQ(buf, c.out);
}

// The shifts keep the length: "abcd" moved left by 3 is "d" and three blanks, and a count beyond
// the length blanks the whole text. Each name becomes part of a test name, so it must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, StringEditTest,
    ::testing::Values(EditCase{"setsz_pad", [](char* s) { return strsetsz(s, 6); }, "ab", "ab    "},
                      EditCase{"setsz_cut", [](char* s) { return strsetsz(s, 3); }, "abcdef",
                               "abc"},
                      EditCase{"setsz_same", [](char* s) { return strsetsz(s, 3); }, "abc", "abc"},
                      EditCase{"setsz_empty", [](char* s) { return strsetsz(s, 2); }, "", "  "},
                      EditCase{"shl_1", [](char* s) { return strshl(s, 1); }, "abcd", "bcd "},
                      EditCase{"shl_3", [](char* s) { return strshl(s, 3); }, "abcd", "d   "},
                      EditCase{"shl_all", [](char* s) { return strshl(s, 9); }, "abcd", "    "},
                      EditCase{"shl_0", [](char* s) { return strshl(s, 0); }, "abcd", "abcd"},
                      EditCase{"shr_1", [](char* s) { return strshr(s, 1); }, "abcd", " abc"},
                      EditCase{"shr_2", [](char* s) { return strshr(s, 2); }, "abcd", "  ab"},
                      EditCase{"shr_all", [](char* s) { return strshr(s, 5); }, "abcd", "    "},
                      EditCase{"shr_empty", [](char* s) { return strshr(s, 1); }, "", ""},
                      EditCase{"trim", strtrim, "  a b  ", "a b"},
                      EditCase{"trim_tabs", strtrim, "\t a \n", "a"},
                      EditCase{"trim_blank", strtrim, "    ", ""},
                      EditCase{"ltrim", strltrim, "  a b  ", "a b  "},
                      EditCase{"rtrim", strrtrim, "  a b  ", "  a b"},
                      EditCase{"rtrim_none", strrtrim, "ab", "ab"}),
    [](const ::testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kit_test
