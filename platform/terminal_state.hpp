// The record that the terminal backend shares with its signal handlers:
// whether the terminal is taken over, the events the handlers note, and the
// descriptors and settings they need to give the terminal back. The backend
// owns it; the handlers reach it only through the one pointer of
// terminal_signals.hpp, while their actions are in place.
//
// Every member may be used from a handler: the flags are volatile
// sig_atomic_t, and the rest is changed only while the handled signals are
// blocked.
#pragma once

#include <termios.h>

#include <csignal>

namespace kelvaro::platform::terminal_detail {

struct TerminalState {
  volatile sig_atomic_t active = 0;  // the terminal is in raw mode on the alternate screen
  // After shutdown, while the program waits for its printer command: the
  // settings given back, but without echo (what is typed then is thrown away).
  volatile sig_atomic_t held = 0;
  // Ctrl-C (SIGINT) came while the input was held: the wait is given up.
  volatile sig_atomic_t interrupted = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t mouse = 0;  // mouse reports are on
  // The run may use the mouse. Without it (KLVO_MOUSE=0, GNU screen) every
  // mouse mode is kept off while the terminal is taken over.
  volatile sig_atomic_t mouse_used = 1;
  volatile sig_atomic_t tstp_handled = 0;  // the suspend key stops the program
  int in = -1;                             // what the terminal sends is read from here
  int out = -1;                            // and what it shows is written here
  bool tty = false;                        // the input is a terminal, with settings of its own
  int wake[2] = {-1, -1};                  // the handlers wake the waits through this pipe
  termios saved{};                         // the settings to give back
  termios raw{};                           // the settings while the terminal is taken over
  termios held_modes{};                    // and those while the input is held
};

}  // namespace kelvaro::platform::terminal_detail
