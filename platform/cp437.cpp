#include "platform/cp437.hpp"

#include <algorithm>
#include <array>

namespace kelvaro::platform {

namespace {

// Glyphs of the bytes 0x00-0x1F (0x00 is a blank cell).
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr char32_t kHouse = 0x2302;  // 0x7F

// Glyphs of the bytes 0x80-0xFF.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

// ASCII stand-ins, in the same order as the tables above.
constexpr char kLowAscii[] = " oo******oomfdd*><|!PS-|^v><L-^v";
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"   // 80-8F
    "EaAooouuyOUcLYPf"   // 90-9F
    "aiounNao?--24!<>"   // A0-AF
    "###|++++++|+++++"   // B0-BF
    "++++-++++++++-++"   // C0-CF
    "+++++++++++#####"   // D0-DF
    "aBGpSsutFOOd8fen"   // E0-EF
    "=+><()/~o..vn2# ";  // F0-FF
static_assert(sizeof(kLowAscii) == 33 && sizeof(kHighAscii) == 129);

// Other code points for glyphs of the table. Some are the glyph's own
// character under another number, as Unicode has it: the ohm sign is the
// capital omega (its canonical form), the micro sign the small mu in the
// role of a sign (its compatibility form). The others only look like the
// glyph and are other characters: an o with stroke is no phi. A look-alike
// may stand in for its character where a name is shown, but a character
// typed is taken only for itself, so that none reaches the paper as another.
struct Alias {
  char32_t code_point;
  std::uint8_t byte;
  bool same_character;
};
constexpr Alias kAliases[] = {
    {0x03BC, 0xE6, true},   // Greek small mu, for the micro sign
    {0x2126, 0xEA, true},   // ohm sign, for the capital omega
    {0x03B2, 0xE1, false},  // Greek small beta, like the sharp s
    {0x2211, 0xE4, false},  // n-ary summation, like the capital sigma
    {0x2208, 0xEE, false},  // element of, like the small epsilon
    {0x00F8, 0xED, false},  // o with stroke, like the small phi
    {0x2205, 0xED, false},  // empty set, like the small phi
};

constexpr char32_t glyph(std::uint8_t b) {
  if (b < 0x20) return kLow[b];
  if (b == 0x7F) return kHouse;
  if (b >= 0x80) return kHigh[b - 0x80];
  return b;
}

struct Utf8Glyph {
  char bytes[4];
  std::uint8_t size;
};

// A code point and the byte found for it.
struct Reverse {
  char32_t code_point;
  std::uint8_t byte;
  bool same_character;
};

struct Tables {
  std::array<Utf8Glyph, 256> utf8{};
  std::array<Reverse, 128 + 32 + std::size(kAliases)> reverse{};
  Tables() {
    for (int b = 0; b < 256; ++b) {
      auto byte = static_cast<std::uint8_t>(b);
      utf8[byte].size = static_cast<std::uint8_t>(encode_utf8(glyph(byte), utf8[byte].bytes));
    }
    // Only the bytes that do not stand for themselves: 0x01-0x1F, 0x7F, 0x80-0xFF.
    std::size_t n = 0;
    for (int b = 1; b < 0x20; ++b)
      reverse[n++] = {kLow[static_cast<std::size_t>(b)], static_cast<std::uint8_t>(b), true};
    reverse[n++] = {kHouse, 0x7F, true};
    for (int b = 0x80; b < 0x100; ++b) {
      reverse[n++] = {kHigh[static_cast<std::size_t>(b - 0x80)], static_cast<std::uint8_t>(b),
                      true};
    }
    for (const Alias& alias : kAliases)
      reverse[n++] = {alias.code_point, alias.byte, alias.same_character};
    // Stable: the table's own byte for a code point comes before an alias.
    std::stable_sort(
        reverse.begin(), reverse.begin() + static_cast<std::ptrdiff_t>(n),
        [](const Reverse& a, const Reverse& b) { return a.code_point < b.code_point; });
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

int encode_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

char32_t cp437_to_unicode(std::uint8_t byte) {
  return glyph(byte);
}

std::string_view cp437_utf8(std::uint8_t byte) {
  const Utf8Glyph& g = tables().utf8[byte];
  return {g.bytes, g.size};
}

char cp437_ascii(std::uint8_t byte) {
  if (byte < 0x20) return kLowAscii[byte];
  if (byte == 0x7F) return '^';
  if (byte >= 0x80) return kHighAscii[byte - 0x80];
  return static_cast<char>(byte);
}

namespace {

// The entry for a code point that does not stand for itself; null when there
// is none.
const Reverse* reverse_of(char32_t cp) {
  const auto& rev = tables().reverse;
  const auto* it =
      std::lower_bound(rev.begin(), rev.end(), cp,
                       [](const Reverse& entry, char32_t key) { return entry.code_point < key; });
  return it != rev.end() && it->code_point == cp ? &*it : nullptr;
}

}  // namespace

int unicode_to_cp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  const Reverse* entry = reverse_of(cp);
  return entry != nullptr ? entry->byte : -1;
}

int cp437_character(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  const Reverse* entry = reverse_of(cp);
  return entry != nullptr && entry->same_character ? entry->byte : -1;
}

}  // namespace kelvaro::platform
