#include "platform/utf8.hpp"

namespace kelvaro::platform {

// A character is a first byte and its continuation bytes:
//   00-7F
//   C2-DF 80-BF
//   E0 A0-BF 80-BF | E1-EC 80-BF 80-BF | ED 80-9F 80-BF | EE-EF 80-BF 80-BF
//   F0 90-BF 80-BF 80-BF | F1-F3 80-BF 80-BF 80-BF | F4 80-8F 80-BF 80-BF
Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t b) {
  if (left_ > 0) {
    if (b < low_ || b > high_) {
      left_ = 0;
      return Step::kBroken;
    }
    code_point_ = code_point_ << 6 | (b & 0x3Fu);
    low_ = 0x80;
    high_ = 0xBF;
    return --left_ > 0 ? Step::kMore : Step::kChar;
  }
  if (b < 0x80) {
    code_point_ = b;
    return Step::kChar;
  }
  low_ = 0x80;
  high_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    code_point_ = b & 0x1Fu;
    left_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    code_point_ = b & 0x0Fu;
    left_ = 2;
    if (b == 0xE0) low_ = 0xA0;   // no overlong forms
    if (b == 0xED) high_ = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    code_point_ = b & 0x07u;
    left_ = 3;
    if (b == 0xF0) low_ = 0x90;
    if (b == 0xF4) high_ = 0x8F;  // nothing past U+10FFFF
  } else {
    return Step::kBadByte;
  }
  return Step::kMore;
}

std::size_t utf8_at(std::string_view s, std::size_t at, char32_t& code_point) {
  Utf8Decoder d;
  for (std::size_t i = at; i < s.size(); ++i) {
    switch (d.feed(static_cast<std::uint8_t>(s[i]))) {
      case Utf8Decoder::Step::kChar:
        code_point = d.code_point();
        return i - at + 1;
      case Utf8Decoder::Step::kMore:
        break;
      case Utf8Decoder::Step::kBadByte:
      case Utf8Decoder::Step::kBroken:
        return 0;
    }
  }
  return 0;
}

}  // namespace kelvaro::platform
