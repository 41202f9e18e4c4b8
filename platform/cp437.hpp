// The glyphs of code page 437, the PC's character set: every byte of a screen
// cell is shown as its glyph, never as a control character.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvaro::platform {

// The Unicode code point of the glyph that the PC shows for a byte. 0x00 shows
// as a blank; 0x01-0x1F and 0x7F are the pictures (smileys, arrows, the house).
char32_t cp437_to_unicode(std::uint8_t byte);

// The UTF-8 encoding of the glyph of a byte (one to three bytes).
std::string_view cp437_utf8(std::uint8_t byte);

// A printable ASCII character that stands in for the glyph on a terminal that
// cannot show it: box lines as + - |, shades and blocks as #, accented letters
// as their base letter.
char cp437_ascii(std::uint8_t byte);

// The byte that holds the character: the byte whose glyph it is, or whose
// glyph Unicode counts as the same character (the ohm sign gives the omega's
// byte); -1 when code page 437 has no such byte. A blank gives 0x20, never
// 0x00. What is typed is read so.
int cp437_character(char32_t code_point);

// The byte that shows the code point: cp437_character's, else the byte of a
// glyph that looks like it (the o with stroke shows as the phi); -1 when
// there is none. For showing a name that code page 437 cannot spell, never
// for reading text.
int unicode_to_cp437(char32_t code_point);

// Append the UTF-8 encoding of a code point (up to U+10FFFF) to a buffer of at
// least four bytes; returns the number of bytes written.
int encode_utf8(char32_t code_point, char* out);

}  // namespace kelvaro::platform
