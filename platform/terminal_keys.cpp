#include "platform/terminal_keys.hpp"

#include <array>

#include "platform/cp437.hpp"

namespace kelvaro::platform {

namespace {

// PC scan codes of the letter keys A-Z, for the control characters they type.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr std::uint16_t key(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>(scan << 8 | ch);
}

}  // namespace

std::uint16_t KeyDecoder::pop_key() {
  std::uint16_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::escape_timeout() {
  if (state_ != State::kEscape) return;
  keys_.push_back(kKeyEsc);
  state_ = State::kGround;
}

void KeyDecoder::control(std::uint8_t b) {
  switch (b) {
    case 0x0D:
      keys_.push_back(kKeyEnter);
      return;
    case 0x0A:  // Ctrl-Enter
      keys_.push_back(key(0x1C, 0x0A));
      return;
    case 0x09:
      keys_.push_back(key(0x0F, 0x09));
      return;
    case 0x08:
    case 0x7F:
      keys_.push_back(key(0x0E, 0x08));
      return;
    case 0x1C:  // Ctrl-backslash
      keys_.push_back(key(0x2B, 0x1C));
      return;
    case 0x1D:  // Ctrl-]
      keys_.push_back(key(0x1B, 0x1D));
      return;
    case 0x1E:  // Ctrl-^
      keys_.push_back(key(0x07, 0x1E));
      return;
    case 0x1F:  // Ctrl-_
      keys_.push_back(key(0x0C, 0x1F));
      return;
    default:
      if (b >= 0x01 && b <= 0x1A) keys_.push_back(key(kLetterScan[b - 1u], b));
      return;  // NUL: nothing
  }
}

void KeyDecoder::ground(std::uint8_t b) {
  if (b == 0x1B) {
    state_ = State::kEscape;
  } else if (b < 0x20 || b == 0x7F) {
    control(b);
  } else if (b < 0x80) {
    keys_.push_back(b);
  } else if (!utf8_) {
    // Without UTF-8 the meaning of the byte is not known.
  } else if ((b & 0xE0) == 0xC0) {
    code_point_ = b & 0x1Fu;
    continuation_ = 1;
    state_ = State::kUtf8;
  } else if ((b & 0xF0) == 0xE0) {
    code_point_ = b & 0x0Fu;
    continuation_ = 2;
    state_ = State::kUtf8;
  } else if ((b & 0xF8) == 0xF0) {
    code_point_ = b & 0x07u;
    continuation_ = 3;
    state_ = State::kUtf8;
  }
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::kGround:
        ground(b);
        break;
      case State::kEscape:
        if (b == '[') {
          state_ = State::kCsi;
        } else if (b == 'O') {
          state_ = State::kSs3;
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
          state_ = State::kString;
        } else if (b >= 0x20 && b <= 0x2F) {
          state_ = State::kEscapeIntermediate;
        } else if (b == 0x1B) {
          keys_.push_back(kKeyEsc);  // Esc pressed twice; the second may begin a sequence
        } else {
          state_ = State::kGround;  // Alt with a key: not a PC key, dropped
        }
        break;
      case State::kEscapeIntermediate:
        if (b < 0x20 || b > 0x2F) state_ = State::kGround;
        break;
      case State::kCsi:
        if (b >= 0x40 && b <= 0x7E) {
          state_ = State::kGround;
        } else if (b == 0x1B) {
          state_ = State::kEscape;
        } else if (b < 0x20) {
          // A control character cancels the sequence and counts as typed.
          state_ = State::kGround;
          ground(b);
        }
        break;
      case State::kSs3:
        if (b == 0x1B) {
          state_ = State::kEscape;
        } else if (b < 0x30 || b > 0x3F) {  // parameters may precede the final byte
          state_ = State::kGround;
          if (b < 0x20) ground(b);
        }
        break;
      case State::kString:
        if (b == 0x07) {
          state_ = State::kGround;
        } else if (b == 0x1B) {
          state_ = State::kStringEscape;
        } else if (b < 0x20) {
          state_ = State::kGround;
          ground(b);
        }
        break;
      case State::kStringEscape:
        if (b == '\\') {
          state_ = State::kGround;
        } else {
          // Not a string terminator: the ESC began something new.
          state_ = State::kEscape;
          feed(std::string_view(&c, 1));
        }
        break;
      case State::kUtf8:
        if ((b & 0xC0) != 0x80) {
          state_ = State::kGround;  // broken character: dropped
          ground(b);
          break;
        }
        code_point_ = code_point_ << 6 | (b & 0x3Fu);
        if (--continuation_ == 0) {
          state_ = State::kGround;
          int ch = unicode_to_cp437(code_point_);
          // Glyphs of the control bytes would be taken for control keys.
          if (ch >= 0x20 && ch != 0x7F) keys_.push_back(static_cast<std::uint16_t>(ch));
        }
        break;
    }
  }
}

}  // namespace kelvaro::platform
