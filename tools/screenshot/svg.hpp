// A picture of the text screen as SVG: each cell's background in its colour
// and its glyph in its foreground colour, in the VGA palette.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen.hpp"

namespace kelvaro::screenshot {

// The size of a cell in the picture's units.
inline constexpr int kCellWidth = 10;
inline constexpr int kCellHeight = 20;

// The colour of a palette number as "#RRGGBB".
std::string colour(int index);

// How a glyph is drawn: as a character of the text, as lines (the box
// drawing characters), as a shade pattern or a block (so that neighbouring
// cells join up whatever the font), or not at all (blanks).
enum class GlyphKind : std::uint8_t { Blank, Text, Box, Shade, Block };
GlyphKind glyph_kind(std::uint8_t ch);

struct SvgOptions {
  // Read by screen readers and shown as the picture's title.
  std::string title = "Kelvaro";
  // Whether to draw the hardware cursor when it is visible.
  bool cursor = true;
};

// The SVG document of the whole 80 x 25 screen. The blink bit of an attribute
// is not drawn: the background takes only its three low bits.
std::string screen_svg(const platform::Screen& screen, const SvgOptions& options = {});

}  // namespace kelvaro::screenshot
