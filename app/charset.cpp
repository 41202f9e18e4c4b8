// The printer's character set: code page 437 bytes as the printer is to get
// them. Code page 437 itself is sent byte for byte; ISO 8859-1 and UTF-8 are
// found from the code point of each byte's glyph.
#include "app/charset.hpp"

#include "keyboard/keyboard.hpp"
#include "platform/cp437.hpp"

namespace {

// The set in force, in one record that charset_reset sets whole.
struct Printed {
  kelvaro::Charset charset = kelvaro::Charset::ascii;
  char_set extra{};  // the bytes from 0x80 on that it prints
};
Printed printed;

// Whether the set can print the code page 437 character at all. Byte 0xFF,
// the no-break space, is left out: it would look like a blank that the word
// carry-over does not take for one.
bool printable(kelvaro::Charset set, int byte) {
  if (byte < 0x80 || byte > 0xFE) return false;
  switch (set) {
    case kelvaro::Charset::ascii:
      return false;
    case kelvaro::Charset::latin1:
      return kelvaro::platform::cp437_to_unicode(static_cast<std::uint8_t>(byte)) <= 0xFF;
    case kelvaro::Charset::cp437:
    case kelvaro::Charset::utf8:
      return true;
  }
  return false;
}

}  // namespace

void charset_reset(kelvaro::Charset set) {
  printed = Printed{.charset = set};
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    if (printable(set, byte)) printed.extra.set(static_cast<std::size_t>(byte));
}

const char_set* charset_extra() {
  return printed.charset == kelvaro::Charset::ascii ? nullptr : &printed.extra;
}

bool charset_takes(int c) {
  return (c >= ' ' && c <= '~') ||
         (c >= 0 && c <= 0xFF && printed.extra.test(static_cast<std::size_t>(c)));
}

void charset_print(const char* text) {
  if (printed.charset == kelvaro::Charset::ascii || printed.charset == kelvaro::Charset::cp437) {
    lprints(text);
    return;
  }
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<std::uint8_t>(*p);
    if (byte < 0x80) {
      lprintc(byte);
    } else if (printed.charset == kelvaro::Charset::latin1) {
      const char32_t cp = kelvaro::platform::cp437_to_unicode(byte);
      lprintc(cp <= 0xFF ? static_cast<int>(cp) : '?');
    } else {
      for (const char b : kelvaro::platform::cp437_utf8(byte))
        lprintc(static_cast<unsigned char>(b));
    }
  }
}
