// The terminal's line settings (termios) and its size.
#pragma once

#include <termios.h>

namespace kelvaro::platform::terminal_detail {

// The settings for reading every byte as it comes: no echo, no line editing,
// no signals from keys, no flow control, no output processing, eight bits.
termios raw_modes(const termios& saved);

// Put settings in force at once. Async-signal-safe.
void set_modes(int fd, const termios& modes);

// The terminal's size; false when it does not tell.
bool terminal_size(int fd, int& rows, int& cols);

// The character that the settings make the suspend key, -1 for none.
int suspend_char(const termios& modes);

}  // namespace kelvaro::platform::terminal_detail
