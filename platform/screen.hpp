// The machine's text screen: 80 x 25 cells of a code page 437 character and a
// PC attribute byte, and the hardware cursor.
#pragma once

#include <array>
#include <cstdint>

namespace kelvaro::platform {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kCells = kRows * kCols;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Scan lines of a character cell run from 0 (top) to 7 (bottom).
inline constexpr std::uint8_t kUnderlineStart = 6;
inline constexpr std::uint8_t kUnderlineEnd = 7;
inline constexpr std::uint8_t kBlockStart = 0;
inline constexpr std::uint8_t kBlockEnd = 7;

struct Cursor {
  int row = 0;
  int col = 0;
  std::uint8_t start = kUnderlineStart;
  std::uint8_t end = kUnderlineEnd;
  bool visible = true;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// True when the shape covers more than the lower half of the cell: the terminal
// then shows a block cursor, otherwise an underline.
constexpr bool cursor_is_block(const Cursor& c) {
  return c.end >= c.start && c.end - c.start >= 3;
}

struct Screen {
  std::array<Cell, kCells> cells{};
  Cursor cursor{};

  Cell& at(int row, int col) { return cells[index(row, col)]; }
  const Cell& at(int row, int col) const { return cells[index(row, col)]; }
  static std::size_t index(int row, int col) {
    return static_cast<std::size_t>(row) * kCols + static_cast<std::size_t>(col);
  }
  friend bool operator==(const Screen&, const Screen&) = default;
};

}  // namespace kelvaro::platform
