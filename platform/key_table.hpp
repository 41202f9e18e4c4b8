// What the terminal sends for the cursor, editing and function keys and the
// keypad, as PC keys: one table for every terminal, in which each terminal's
// variant of a key (xterm, vt220, rxvt, the Linux console, kitty) is one row
// leading to the same PC key. The key decoder looks sequences up here; the
// modifier parameter and the Alt prefix are applied on top by the rules in
// pc_key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvaro::platform::key_table {

// Modifiers, as bits.
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;

// The keys whose code the PC's modifiers change.
enum class Pc : std::uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kTab,
  kEnter,
  kBackspace,
  kEsc,
  kNone,  // a character, not one of these keys
};

// A key's codes with no modifier, Shift, Ctrl and Alt.
struct Codes {
  std::uint16_t plain, shift, ctrl, alt;
};

constexpr Codes function_key(int n) {
  const auto i = static_cast<std::uint16_t>((n - 1) << 8);
  return {static_cast<std::uint16_t>(0x3B00 + i), static_cast<std::uint16_t>(0x5400 + i),
          static_cast<std::uint16_t>(0x5E00 + i), static_cast<std::uint16_t>(0x6800 + i)};
}

// In the order of Pc.
inline constexpr std::array<Codes, 26> kCodes = {{
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    function_key(1),
    function_key(2),
    function_key(3),
    function_key(4),
    function_key(5),
    function_key(6),
    function_key(7),
    function_key(8),
    function_key(9),
    function_key(10),
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
}};

// The code of a key with modifiers: with several, Alt wins over Ctrl and Ctrl
// over Shift.
constexpr std::uint16_t pc_key(Pc k, int mods) {
  if (k == Pc::kNone) return 0;
  const Codes& c = kCodes[static_cast<std::size_t>(k)];
  if ((mods & kAlt) != 0) return c.alt;
  if ((mods & kCtrl) != 0) return c.ctrl;
  if ((mods & kShift) != 0) return c.shift;
  return c.plain;
}

// The shapes of sequence, each with what tells its keys apart (the id).
enum class Shape : std::uint8_t {
  kCsi,    // CSI [1[;m]] X: the final byte
  kRxvt,   // CSI x, no parameters: the final byte
  kSs3,    // SS3 [[1;]m] X: the final byte; a row that stands for
           // modifiers itself takes none from the parameter
  kTilde,  // CSI n [;m] ~, and rxvt's CSI n ^, CSI n $, CSI n @: the number n
  kLinux,  // CSI [ X: the final byte
  kKitty,  // CSI code [;m] u, and xterm's CSI 27;m;code ~: the code
};

struct Row {
  Shape shape;
  std::int32_t id;
  Pc key;
  char text;          // where key is kNone: the character that the key types
  std::uint8_t mods;  // modifiers that the sequence itself stands for
};

inline constexpr Row kRows[] = {
    // xterm, vt220 and the Linux console: the cursor keys, Home, End, F1-F4.
    {Shape::kCsi, 'A', Pc::kUp, 0, 0},
    {Shape::kCsi, 'B', Pc::kDown, 0, 0},
    {Shape::kCsi, 'C', Pc::kRight, 0, 0},
    {Shape::kCsi, 'D', Pc::kLeft, 0, 0},
    {Shape::kCsi, 'H', Pc::kHome, 0, 0},
    {Shape::kCsi, 'F', Pc::kEnd, 0, 0},
    {Shape::kCsi, 'P', Pc::kF1, 0, 0},
    {Shape::kCsi, 'Q', Pc::kF2, 0, 0},
    {Shape::kCsi, 'R', Pc::kF3, 0, 0},
    {Shape::kCsi, 'S', Pc::kF4, 0, 0},
    {Shape::kCsi, 'Z', Pc::kTab, 0, kShift},
    {Shape::kSs3, 'A', Pc::kUp, 0, 0},
    {Shape::kSs3, 'B', Pc::kDown, 0, 0},
    {Shape::kSs3, 'C', Pc::kRight, 0, 0},
    {Shape::kSs3, 'D', Pc::kLeft, 0, 0},
    {Shape::kSs3, 'H', Pc::kHome, 0, 0},
    {Shape::kSs3, 'F', Pc::kEnd, 0, 0},
    {Shape::kSs3, 'P', Pc::kF1, 0, 0},
    {Shape::kSs3, 'Q', Pc::kF2, 0, 0},
    {Shape::kSs3, 'R', Pc::kF3, 0, 0},
    {Shape::kSs3, 'S', Pc::kF4, 0, 0},
    // rxvt: Shift with an arrow, Ctrl with an arrow.
    {Shape::kRxvt, 'a', Pc::kUp, 0, kShift},
    {Shape::kRxvt, 'b', Pc::kDown, 0, kShift},
    {Shape::kRxvt, 'c', Pc::kRight, 0, kShift},
    {Shape::kRxvt, 'd', Pc::kLeft, 0, kShift},
    {Shape::kSs3, 'a', Pc::kUp, 0, kCtrl},
    {Shape::kSs3, 'b', Pc::kDown, 0, kCtrl},
    {Shape::kSs3, 'c', Pc::kRight, 0, kCtrl},
    {Shape::kSs3, 'd', Pc::kLeft, 0, kCtrl},
    // The keypad in application mode.
    {Shape::kSs3, 'M', Pc::kEnter, 0, 0},
    {Shape::kSs3, 'I', Pc::kTab, 0, 0},
    {Shape::kSs3, 'X', Pc::kNone, '=', 0},
    {Shape::kSs3, 'j', Pc::kNone, '*', 0},
    {Shape::kSs3, 'k', Pc::kNone, '+', 0},
    {Shape::kSs3, 'l', Pc::kNone, ',', 0},
    {Shape::kSs3, 'm', Pc::kNone, '-', 0},
    {Shape::kSs3, 'n', Pc::kNone, '.', 0},
    {Shape::kSs3, 'o', Pc::kNone, '/', 0},
    {Shape::kSs3, 'p', Pc::kNone, '0', 0},
    {Shape::kSs3, 'q', Pc::kNone, '1', 0},
    {Shape::kSs3, 'r', Pc::kNone, '2', 0},
    {Shape::kSs3, 's', Pc::kNone, '3', 0},
    {Shape::kSs3, 't', Pc::kNone, '4', 0},
    {Shape::kSs3, 'u', Pc::kNone, '5', 0},
    {Shape::kSs3, 'v', Pc::kNone, '6', 0},
    {Shape::kSs3, 'w', Pc::kNone, '7', 0},
    {Shape::kSs3, 'x', Pc::kNone, '8', 0},
    {Shape::kSs3, 'y', Pc::kNone, '9', 0},
    // vt220's numbered keys; 1, 4 also the Linux console's Home and End, 7, 8
    // rxvt's.
    {Shape::kTilde, 1, Pc::kHome, 0, 0},
    {Shape::kTilde, 7, Pc::kHome, 0, 0},
    {Shape::kTilde, 2, Pc::kIns, 0, 0},
    {Shape::kTilde, 3, Pc::kDel, 0, 0},
    {Shape::kTilde, 4, Pc::kEnd, 0, 0},
    {Shape::kTilde, 8, Pc::kEnd, 0, 0},
    {Shape::kTilde, 5, Pc::kPgUp, 0, 0},
    {Shape::kTilde, 6, Pc::kPgDn, 0, 0},
    {Shape::kTilde, 11, Pc::kF1, 0, 0},
    {Shape::kTilde, 12, Pc::kF2, 0, 0},
    {Shape::kTilde, 13, Pc::kF3, 0, 0},
    {Shape::kTilde, 14, Pc::kF4, 0, 0},
    {Shape::kTilde, 15, Pc::kF5, 0, 0},
    {Shape::kTilde, 17, Pc::kF6, 0, 0},
    {Shape::kTilde, 18, Pc::kF7, 0, 0},
    {Shape::kTilde, 19, Pc::kF8, 0, 0},
    {Shape::kTilde, 20, Pc::kF9, 0, 0},
    {Shape::kTilde, 21, Pc::kF10, 0, 0},
    {Shape::kTilde, 23, Pc::kF11, 0, 0},
    {Shape::kTilde, 24, Pc::kF12, 0, 0},
    // What xterm calls F13-F20, rxvt and the Linux console send for Shift-F3
    // to Shift-F10.
    {Shape::kTilde, 25, Pc::kF3, 0, kShift},
    {Shape::kTilde, 26, Pc::kF4, 0, kShift},
    {Shape::kTilde, 28, Pc::kF5, 0, kShift},
    {Shape::kTilde, 29, Pc::kF6, 0, kShift},
    {Shape::kTilde, 31, Pc::kF7, 0, kShift},
    {Shape::kTilde, 32, Pc::kF8, 0, kShift},
    {Shape::kTilde, 33, Pc::kF9, 0, kShift},
    {Shape::kTilde, 34, Pc::kF10, 0, kShift},
    // The Linux console's F1-F5.
    {Shape::kLinux, 'A', Pc::kF1, 0, 0},
    {Shape::kLinux, 'B', Pc::kF2, 0, 0},
    {Shape::kLinux, 'C', Pc::kF3, 0, 0},
    {Shape::kLinux, 'D', Pc::kF4, 0, 0},
    {Shape::kLinux, 'E', Pc::kF5, 0, 0},
    // kitty's codes for the keys that type no character, and its keypad,
    // reported apart from the main keyboard.
    {Shape::kKitty, 27, Pc::kEsc, 0, 0},
    {Shape::kKitty, 13, Pc::kEnter, 0, 0},
    {Shape::kKitty, 9, Pc::kTab, 0, 0},
    {Shape::kKitty, 8, Pc::kBackspace, 0, 0},
    {Shape::kKitty, 127, Pc::kBackspace, 0, 0},
    {Shape::kKitty, 57399, Pc::kNone, '0', 0},
    {Shape::kKitty, 57400, Pc::kNone, '1', 0},
    {Shape::kKitty, 57401, Pc::kNone, '2', 0},
    {Shape::kKitty, 57402, Pc::kNone, '3', 0},
    {Shape::kKitty, 57403, Pc::kNone, '4', 0},
    {Shape::kKitty, 57404, Pc::kNone, '5', 0},
    {Shape::kKitty, 57405, Pc::kNone, '6', 0},
    {Shape::kKitty, 57406, Pc::kNone, '7', 0},
    {Shape::kKitty, 57407, Pc::kNone, '8', 0},
    {Shape::kKitty, 57408, Pc::kNone, '9', 0},
    {Shape::kKitty, 57409, Pc::kNone, '.', 0},
    {Shape::kKitty, 57410, Pc::kNone, '/', 0},
    {Shape::kKitty, 57411, Pc::kNone, '*', 0},
    {Shape::kKitty, 57412, Pc::kNone, '-', 0},
    {Shape::kKitty, 57413, Pc::kNone, '+', 0},
    {Shape::kKitty, 57414, Pc::kEnter, 0, 0},
    {Shape::kKitty, 57415, Pc::kNone, '=', 0},
    {Shape::kKitty, 57416, Pc::kNone, ',', 0},
    {Shape::kKitty, 57417, Pc::kLeft, 0, 0},
    {Shape::kKitty, 57418, Pc::kRight, 0, 0},
    {Shape::kKitty, 57419, Pc::kUp, 0, 0},
    {Shape::kKitty, 57420, Pc::kDown, 0, 0},
    {Shape::kKitty, 57421, Pc::kPgUp, 0, 0},
    {Shape::kKitty, 57422, Pc::kPgDn, 0, 0},
    {Shape::kKitty, 57423, Pc::kHome, 0, 0},
    {Shape::kKitty, 57424, Pc::kEnd, 0, 0},
    {Shape::kKitty, 57425, Pc::kIns, 0, 0},
    {Shape::kKitty, 57426, Pc::kDel, 0, 0},
};

// The row of a sequence, or nullptr.
constexpr const Row* find(Shape shape, long id) {
  for (const Row& r : kRows) {
    if (r.shape == shape && r.id == id) return &r;
  }
  return nullptr;
}

// rxvt's final bytes in place of '~', and the modifiers each stands for.
struct TildeFinal {
  char final_byte;
  std::uint8_t mods;
};
inline constexpr TildeFinal kRxvtFinals[] = {{'^', kCtrl}, {'$', kShift}, {'@', kCtrl | kShift}};

}  // namespace kelvaro::platform::key_table
