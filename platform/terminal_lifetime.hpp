// What the terminal backend's files share with its signal handlers: whether
// the terminal is taken over, the events the handlers note, and the
// descriptors and settings they need to give the terminal back. Only one
// terminal backend exists at a time.
#pragma once

#include <termios.h>

#include <csignal>

namespace kelvaro::platform::terminal_detail {

extern volatile sig_atomic_t g_open;    // a backend owns the terminal
extern volatile sig_atomic_t g_active;  // the terminal is in raw mode on the alternate screen
extern volatile sig_atomic_t g_resized;
extern volatile sig_atomic_t g_continued;
extern volatile sig_atomic_t g_mouse;         // mouse reports are on
extern volatile sig_atomic_t g_tstp_handled;  // the suspend key stops the program
extern int g_in;                              // what the terminal sends is read from here
extern int g_out;                             // and what it shows is written here
extern bool g_tty;                            // the input is a terminal, with settings of its own
extern int g_wake[2];                         // the handlers wake the input loop through this pipe
extern termios g_raw;                         // the settings while the terminal is taken over

// The signals whose handlers write to the terminal while the program goes on;
// they wait while a frame is being written.
sigset_t frame_set();

// Whether the shell can take the program back after it stops.
bool has_job_control();

}  // namespace kelvaro::platform::terminal_detail
