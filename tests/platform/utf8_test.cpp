/*
 * Pins down how UTF-8 is read in two ways: utf8_at reads one whole character from a string at an
 * offset and returns its length in bytes, while Utf8Decoder is fed a byte at a time and reports a
 * step for each.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro::platform {
namespace {

TEST(Utf8, OnlyWellFormedCharactersAreRead) {
  struct Case {
    std::string bytes;
    std::size_t length;  // 0: none
    char32_t code_point;
  };
  const Case cases[] = {
      {"A", 1, 'A'},
      {"\xC3\xA9x", 2, 0xE9},
      {"\xC2\x80", 2, 0x80},
      {"\xC1\xBF", 0, 0},  // overlong
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xE0\x9F\xBF", 0, 0},  // overlong
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xED\xA0\x80", 0, 0},  // a surrogate
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\x80", 0, 0},
      {"\xE2\x82", 0, 0},   // cut short
      {"\xE2\x82x", 0, 0},  // broken
  };
  for (const Case& c : cases) {
    char32_t cp = 0;
    const std::size_t length = utf8_at(c.bytes, 0, cp);
    EXPECT_EQ(length, c.length) << testing::PrintToString(c.bytes);
    // A refused read is judged by its length of 0 alone; what it leaves in cp is not tested.
    if (length != 0) {
      EXPECT_EQ(cp, c.code_point) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(Utf8, ByteThatBreaksACharacterIsReadAgain) {
  using Step = Utf8Decoder::Step;
  Utf8Decoder d;
  const std::vector<Step> steps = {d.feed(0xE2), d.feed(0x82), d.feed('A')};
  EXPECT_EQ(steps, (std::vector<Step>{Step::kMore, Step::kMore, Step::kBroken}));
  EXPECT_FALSE(d.pending());
  // The 'A' that broke the character was not consumed, so the caller has to feed it a second time
  // to get it as a character.
  EXPECT_EQ(d.feed('A'), Step::kChar);
  EXPECT_EQ(d.code_point(), U'A');
  EXPECT_EQ(d.feed(0xBF), Step::kBadByte);
  EXPECT_EQ(d.feed(0xE2), Step::kMore);
  EXPECT_EQ(d.feed(0x82), Step::kMore);
  EXPECT_EQ(d.feed(0xAC), Step::kChar);
  EXPECT_EQ(d.code_point(), U'\u20AC');
}

}  // namespace
}  // namespace kelvaro::platform
