// The terminal modes a shell had turned on before the program, and how the
// program must leave them: mouse clicks reported and bracketed paste, on
// again as they were; the program's own mouse modes (every motion, SGR
// reports) off.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "tests/e2e/emulator.hpp"

namespace kelvaro::testing {

inline constexpr std::string_view kShellModes = "\x1b[?1000h\x1b[?2004h";

inline void expect_shell_modes(Emulator& s) {
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_CLICK);
  EXPECT_EQ(s.private_mode(1003), 2);
  EXPECT_EQ(s.private_mode(1006), 2);
  EXPECT_EQ(s.private_mode(2004), 1);
}

}  // namespace kelvaro::testing
