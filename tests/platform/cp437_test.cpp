#include "platform/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <set>
#include <string>

namespace kelvaro::platform {
namespace {

bool is_control(char32_t cp) {
  // Covers 0x00 to 0x1F and 0x7F to 0x9F. 0xA0, the no-break space that byte 0xFF maps to, is let
  // through.
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

TEST(Cp437, EveryByteHasAPrintableGlyphAndNoTwoShareOne) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_FALSE(is_control(cp)) << "byte " << b;
    // Byte 0 gives a space like byte 0x20, so it is left out of the duplicate check.
    if (b != 0) {
      EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " repeats a glyph";
    }
  }
  EXPECT_EQ(cp437_to_unicode(0x00), U' ');  // a blank, like the space
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t cp;
  };
  const Case cases[] = {
      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
      {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x14, U'\u00B6'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
      {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xA9, U'\u2310'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'},
      {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xBC, U'\u255D'},
      {0xC4, U'\u2500'}, {0xC8, U'\u255A'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDA, U'\u250C'},
      {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF9, U'\u2219'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.cp) << "byte " << int{c.byte};
  }
}

// The bytes under 0x20 are the PC's glyphs, in order.
TEST(Cp437, TheLowBytesAreThePcsGlyphs) {
  constexpr char32_t kGlyphs[] = {
      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,          // 01-07
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
  };
  for (int b = 1; b < 0x20; ++b)
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(b)), kGlyphs[b - 1]) << "byte " << b;
}

// From the blank on, every byte but 0x7F (DEL to the library, the house
// here) is the character that the C library's converter reads it as in code
// page 437.
TEST(Cp437, FromTheBlankOnTheBytesAreTheCLibrarysCodePage437) {
  const iconv_t to_utf32 = ::iconv_open("UTF-32BE", "CP437");
  // iconv_open fails with the handle (iconv_t)-1.
  ASSERT_NE(reinterpret_cast<std::intptr_t>(to_utf32), -1) << "no CP437 converter";
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    char byte = static_cast<char>(b);
    unsigned char out[4] = {};
    char* in = &byte;
    char* at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(::iconv(to_utf32, &in, &in_left, &at, &out_left), static_cast<std::size_t>(-1))
        << "byte " << b;
    const char32_t cp =
        char32_t{out[0]} << 24 | char32_t{out[1]} << 16 | char32_t{out[2]} << 8 | char32_t{out[3]};
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(b)), cp) << "byte " << b;
  }
  ::iconv_close(to_utf32);
}

// A decoder written apart from the encoder, to check its output.
char32_t decode_utf8(std::string_view s, std::size_t& size) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  // The lead byte gives the length: 0xC2 means 2 bytes, 0xE2 means 3, and 0xF0 or above means 4.
  size = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For E2 94 80 the value goes from 0x2 to 0x94 to 0x2500.
  char32_t cp = size == 1 ? b0 : b0 & (0x7F >> size);
  // The second bound stops at the end of truncated input; size keeps the length announced, so the
  // caller's comparison still fails.
  for (std::size_t i = 1; i < size && i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    EXPECT_EQ(b & 0xC0, 0x80);
    cp = cp << 6 | (b & 0x3F);
  }
  return cp;
}

TEST(Cp437, Utf8OfEveryGlyphDecodesToItsCodePoint) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string_view bytes = cp437_utf8(byte);
    ASSERT_FALSE(bytes.empty());
    std::size_t size = 0;
    EXPECT_EQ(decode_utf8(bytes, size), cp437_to_unicode(byte)) << "byte " << b;
    EXPECT_EQ(size, bytes.size()) << "byte " << b;
    for (char c : bytes) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "byte " << b;
  }
}

TEST(Cp437, Utf8EncodingAtTheLengthBoundaries) {
  struct Case {
    char32_t cp;
    std::string bytes;
  };
  // The values sit on both sides of each change in length, 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
  // and 0x10000, and end with the highest code point.
  const Case cases[] = {
      {U'\u007F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uFFFF', "\xEF\xBF\xBF"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    char out[4];
    // The string is built from the returned count, so no terminator is needed in the four bytes.
    const int n = encode_utf8(c.cp, out);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.bytes)
        << "U+" << std::hex << static_cast<std::uint32_t>(c.cp);
  }
}

TEST(Cp437, AsciiStandInsArePrintableAndLookAlike) {
  for (int b = 0; b < 256; ++b) {
    const char c = cp437_ascii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(c, static_cast<char>(b));
    }
  }
  struct Case {
    std::uint8_t byte;
    char ascii;
  };
  // Shades and blocks become '#', corners and crossings '+', and accented letters lose their
  // accent.
  const Case cases[] = {
      {0x00, ' '}, {0x10, '>'}, {0x11, '<'}, {0x18, '^'}, {0x19, 'v'}, {0x1A, '>'}, {0x1B, '<'},
      {0x80, 'C'}, {0x81, 'u'}, {0x82, 'e'}, {0x8E, 'A'}, {0x99, 'O'}, {0xA4, 'n'}, {0xA5, 'N'},
      {0xB0, '#'}, {0xB1, '#'}, {0xB2, '#'}, {0xDB, '#'}, {0xDC, '#'}, {0xB3, '|'}, {0xBA, '|'},
      {0xC4, '-'}, {0xCD, '-'}, {0xC9, '+'}, {0xBB, '+'}, {0xC8, '+'}, {0xBC, '+'}, {0xDA, '+'},
      {0xC5, '+'}, {0xCE, '+'}, {0xD9, '+'}, {0xFF, ' '},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_ascii(c.byte), c.ascii) << "byte " << int{c.byte};
}

TEST(Cp437, ReverseLookupFindsEveryGlyphsByte) {
  for (int b = 1; b < 256; ++b) {
    const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(unicode_to_cp437(cp), b) << "byte " << b;
    EXPECT_EQ(cp437_character(cp), b) << "byte " << b;
  }
  EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
  EXPECT_EQ(cp437_character(U' '), 0x20);
}

// Other code points: the same character under another number is that
// character's byte both ways; one that only looks like a glyph shows as it
// but is no character of the set.
TEST(Cp437, ReverseLookupOfOtherCodePoints) {
  struct Case {
    char32_t cp;
    int shown;      // unicode_to_cp437
    int character;  // cp437_character
  };
  const Case cases[] = {
      {U'\u2126', 0xEA, 0xEA},  // the ohm sign is the capital omega
      {U'\u03BC', 0xE6, 0xE6},  // the Greek mu, of which the micro sign is a form
      {U'\u03B2', 0xE1, -1},    // beta, like the sharp s
      {U'\u2211', 0xE4, -1},    // summation, like the capital sigma
      {U'\u2208', 0xEE, -1},    // element of, like the epsilon
      {U'\u00F8', 0xED, -1},    // o with stroke, like the phi
      {U'\u2205', 0xED, -1},    // empty set, like the phi
      {U'\u0000', -1, -1},     {U'\u001B', -1, -1},
      {U'\u0085', -1, -1},     {U'\u00C0', -1, -1},  // A grave: not in the set
      {U'\u4E00', -1, -1},     {U'\U0001F600', -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.cp));
    EXPECT_EQ(unicode_to_cp437(c.cp), c.shown);
    EXPECT_EQ(cp437_character(c.cp), c.character);
  }
}

}  // namespace
}  // namespace kelvaro::platform
