// The typewriter's screen while typing, built from its fixed layout rather
// than from the calls that draw it, for tests to compare with.
#pragma once

#include <string>

#include "platform/screen.hpp"

namespace kelvaro::test {

// Background, paper window, the ruler row showing `ruler_text`, typing row,
// welcome box with its shadow and the status line.
platform::Screen expected_layout(const std::string& ruler_text);

// Writes a text into a screen's cells from (row, col) on.
void put_text(platform::Screen& s, int row, int col, const std::string& text, std::uint8_t attr);

// The place row, on the background under the typing row: where the next
// printed line goes with pages, or which lines are in view while the paper is
// rolled back, against its right edge with a blank either side, in the
// paper's white on blue.
inline constexpr int kPlaceRow = 13;
inline constexpr std::uint8_t kPlaceAttr = 0x1F;
// The screen with `text` told on the place row.
platform::Screen with_place(platform::Screen s, const std::string& text);

}  // namespace kelvaro::test
