// Taking the terminal over and giving it back as it was found, also from a
// signal handler.
#pragma once

#include "platform/terminal_state.hpp"

namespace kelvaro::platform::terminal_detail {

// Raw mode and the alternate screen. Async-signal-safe.
void take_over(TerminalState& terminal);

// The terminal put back as it was found: its settings (the held ones too),
// its modes and the normal screen, with standard error shown on it again.
// Does nothing when it is given back already. Async-signal-safe.
void give_back(TerminalState& terminal);

}  // namespace kelvaro::platform::terminal_detail
