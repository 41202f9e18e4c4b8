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

}  // namespace kelvaro::test
