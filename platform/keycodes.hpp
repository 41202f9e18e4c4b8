// PC key codes (scan code << 8 | character) and the scan code of the key
// that types each ASCII character on a US keyboard.
#pragma once

#include <array>
#include <cstdint>

namespace kelvaro::platform {

namespace keys {
inline constexpr std::uint16_t kEsc = 0x011B;
inline constexpr std::uint16_t kBackspace = 0x0E08;
inline constexpr std::uint16_t kCtrlBackspace = 0x0E7F;
inline constexpr std::uint16_t kShiftTab = 0x0F00;
inline constexpr std::uint16_t kTab = 0x0F09;
inline constexpr std::uint16_t kCtrlL = 0x260C;
inline constexpr std::uint16_t kCtrlR = 0x1312;
inline constexpr std::uint16_t kCtrlT = 0x1414;
inline constexpr std::uint16_t kCtrlY = 0x1519;
inline constexpr std::uint16_t kCtrlU = 0x1615;
inline constexpr std::uint16_t kSpace = 0x3920;
inline constexpr std::uint16_t kCtrlEnter = 0x1C0A;
inline constexpr std::uint16_t kEnter = 0x1C0D;
inline constexpr std::uint16_t kDot = 0x342E;
inline constexpr std::uint16_t kF1 = 0x3B00;
inline constexpr std::uint16_t kF5 = 0x3F00;
inline constexpr std::uint16_t kF6 = 0x4000;
inline constexpr std::uint16_t kHome = 0x4700;
inline constexpr std::uint16_t kUp = 0x4800;
inline constexpr std::uint16_t kPgUp = 0x4900;
inline constexpr std::uint16_t kLeft = 0x4B00;
inline constexpr std::uint16_t kRight = 0x4D00;
inline constexpr std::uint16_t kEnd = 0x4F00;
inline constexpr std::uint16_t kDown = 0x5000;
inline constexpr std::uint16_t kPgDn = 0x5100;
inline constexpr std::uint16_t kIns = 0x5200;
inline constexpr std::uint16_t kDel = 0x5300;
inline constexpr std::uint16_t kPadDot = 0x532E;
inline constexpr std::uint16_t kCtrlLeft = 0x7300;
inline constexpr std::uint16_t kCtrlRight = 0x7400;
inline constexpr std::uint16_t kCtrlEnd = 0x7500;
inline constexpr std::uint16_t kCtrlHome = 0x7700;
// The mouse wheel has no key on the PC keyboard: the key reader makes these of
// its notches, for hot keys only (no keyboard sends them).
inline constexpr std::uint16_t kWheelUp = 0xF100;
inline constexpr std::uint16_t kWheelDown = 0xF200;
// Nor does it mark where a paste ends: the backends give this after a paste's
// last key, for the key reader's filter only.
inline constexpr std::uint16_t kPasteEnd = 0xF300;
}  // namespace keys

// The scan code of the US-keyboard key that types each character; control
// characters take the key that types them with Ctrl, ESC the Esc key and DEL
// the Backspace key.
inline constexpr std::array<std::uint8_t, 128> kScanCodes = {
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};

// The table's entry for c, 0 outside 0..127.
constexpr std::uint8_t pc_scan_code(int c) {
  return c < 0 || c > 127 ? 0 : kScanCodes[static_cast<std::size_t>(c)];
}

// The key code of character c (0 to 255) as the keyboard types it: the scan
// code of its key (0 outside ASCII) over the character.
constexpr std::uint16_t char_key(int c) {
  return static_cast<std::uint16_t>(pc_scan_code(c) << 8 | (c & 0xFF));
}

}  // namespace kelvaro::platform
