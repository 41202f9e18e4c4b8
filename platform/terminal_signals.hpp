// The terminal backend's signal handlers: the terminal given back first on
// every signal that ends the process (also on a stack overflow: they run on a
// stack of their own) and on a sanitizer's report, resizes and continues
// noted for the input loop, and Ctrl-C noted for the wait at the end while
// the input is held. The handlers reach the terminal's record only through
// one pointer, set while their actions are in place.
#pragma once

#include <csignal>

#include "platform/terminal_state.hpp"

namespace kelvaro::platform::terminal_detail {

// The record of the terminal whose handlers are in place; null when none are.
// Async-signal-safe.
TerminalState* handled_terminal();

// Puts the handlers in place for the terminal, and its record where they
// reach it; notes in the record whether the suspend key may stop the program
// (SIGTSTP is not ignored). Called with every handled signal blocked.
void install_handlers(TerminalState& terminal);
// While the input is held after shutdown: SIGINT (Ctrl-C) no longer ends the
// process but notes in the record that the user stops the wait, and wakes
// it; unless SIGINT was ignored when the handlers were put in place (nohup).
// The note starts cleared. Called after install_handlers, with every handled
// signal blocked; restore_handlers puts SIGINT's action back with the rest.
void catch_interrupt(TerminalState& terminal);
// Puts back the actions found, and the alternate stack; the handlers reach no
// record any more. Called with every handled signal blocked.
void restore_handlers();

// Every signal whose action the backend changes.
sigset_t handled_set();
// The signals whose handlers write to the terminal while the program goes on;
// they wait while a frame is being written.
sigset_t frame_set();

// Sets a signal's action. Async-signal-safe.
void set_action(int sig, void (*handler)(int), int flags);

// Wakes the wait for input, or the wait while the input is held.
// Async-signal-safe.
void wake(const TerminalState& terminal);

// Every handled signal blocked while it lives, so that no handler sees the
// record half changed.
class HandledSignalsBlocked {
 public:
  HandledSignalsBlocked();
  ~HandledSignalsBlocked();
  HandledSignalsBlocked(const HandledSignalsBlocked&) = delete;
  HandledSignalsBlocked& operator=(const HandledSignalsBlocked&) = delete;

 private:
  sigset_t old_mask_;
};

}  // namespace kelvaro::platform::terminal_detail
