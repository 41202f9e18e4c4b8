// What the terminal backend writes besides frames: the strings that switch
// the terminal's modes on and off, and the one way bytes go out to it.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvaro::platform::terminal_detail {

// The cursor saved (ESC 7), alternate screen (saving the cursor too),
// cleared; then bracketed paste, and the kitty keyboard protocol's
// disambiguation pushed (kitty keeps a stack of its own for the alternate
// screen, so the push comes after entering it). Other terminals ignore what
// they do not know.
inline constexpr std::string_view kEnter = "\0337\x1b[?1049h\x1b[H\x1b[2J\x1b[>1u\x1b[?2004h";
// The terminal's mouse and paste modes saved before anything is changed and
// restored after everything is turned off (xterm's save and restore of
// private modes), so that a mode that was on before the program is on again
// after it.
inline constexpr std::string_view kSaveModes =
    "\x1b[?9;1000;1001;1002;1003;1005;1006;1015;1016;2004s";
inline constexpr std::string_view kRestoreModes =
    "\x1b[?9;1000;1001;1002;1003;1005;1006;1015;1016;2004r";
// Bracketed paste off, the kitty keyboard mode popped, attributes reset,
// cursor shape back to the terminal's default, cursor shown, what the program
// drew cleared and the saved cursor put back with ESC 8 (for a terminal
// without an alternate screen, such as GNU screen by default), alternate
// screen left. Every mode that kEnter or a frame turns on is turned off here.
inline constexpr std::string_view kRestore =
    "\x1b[?2004l\x1b[<u\x1b[0m\x1b[0 q\x1b[?25h\x1b[H\x1b[2J\0338\x1b[?1049l";
// Mouse reports in SGR form, with every motion.
inline constexpr std::string_view kMouseOn = "\x1b[?1003h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l";
// Every mouse mode that kSaveModes saves turned off, one at a time, for a run
// without the mouse: a mode that an earlier program left on would otherwise
// send reports that nobody asked for (and GNU screen, seeing one on, holds
// back a lone ESC until the next key).
inline constexpr std::string_view kEveryMouseModeOff =
    "\x1b[?9l\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
    "\x1b[?1016l";

// Write everything, also from a signal handler (only write and poll). Gives
// up when the terminal has gone or has taken nothing for a second.
void write_fully(int fd, const char* p, std::size_t n);
inline void write_fully(int fd, std::string_view bytes) {
  write_fully(fd, bytes.data(), bytes.size());
}

}  // namespace kelvaro::platform::terminal_detail
