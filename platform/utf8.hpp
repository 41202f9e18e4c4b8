// Reading UTF-8: well-formed sequences only, so no overlong forms, no
// surrogates and nothing past U+10FFFF. Bytes come one at a time (the
// terminal's input) or as a whole string (file names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvaro::platform {

class Utf8Decoder {
 public:
  enum class Step : std::uint8_t {
    kChar,     // a character is complete: code_point()
    kMore,     // the character goes on
    kBadByte,  // the byte begins no character; it is dropped
    kBroken,   // the byte cannot follow what came before: that is dropped,
               // and the byte is read again from the start
  };

  Step feed(std::uint8_t b);
  [[nodiscard]] char32_t code_point() const { return code_point_; }
  // Inside a character.
  [[nodiscard]] bool pending() const { return left_ > 0; }
  void reset() { left_ = 0; }

 private:
  char32_t code_point_ = 0;
  int left_ = 0;  // bytes still to come
  // The range of the next byte: narrower than 0x80-0xBF after some first
  // bytes.
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
};

// The length of the well-formed UTF-8 character at s[at] and its code point;
// 0 when the bytes there are none.
std::size_t utf8_at(std::string_view s, std::size_t at, char32_t& code_point);

}  // namespace kelvaro::platform
