// Turning the bytes that a terminal sends for keys into PC key codes
// (scan code << 8 | character).
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace kelvaro::platform {

inline constexpr std::uint16_t kKeyEsc = 0x011B;
inline constexpr std::uint16_t kKeyEnter = 0x1C0D;

class KeyDecoder {
 public:
  // With utf8, bytes of 0x80 and above are read as UTF-8 and become the code
  // page 437 character of the same glyph; otherwise they are dropped.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void feed(std::string_view bytes);

  [[nodiscard]] bool has_key() const { return !keys_.empty(); }
  std::uint16_t pop_key();

  // True when the input so far ends in an ESC that may still begin a sequence.
  [[nodiscard]] bool escape_pending() const { return state_ == State::kEscape; }
  // The rest of a sequence did not come in time: the ESC was the Esc key.
  void escape_timeout();

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,              // after ESC
    kEscapeIntermediate,  // ESC followed by intermediate bytes
    kCsi,                 // ESC [ parameters
    kSs3,                 // ESC O
    kString,              // OSC, DCS, APC, PM, SOS: up to BEL or ESC backslash
    kStringEscape,        // ESC inside a string
    kUtf8,                // inside a multi-byte character
  };

  void ground(std::uint8_t b);
  void control(std::uint8_t b);

  bool utf8_;
  State state_ = State::kGround;
  char32_t code_point_ = 0;
  int continuation_ = 0;  // UTF-8 bytes still to come
  std::deque<std::uint16_t> keys_;
};

}  // namespace kelvaro::platform
