// The terminal backend's lifetime: opening it, taking the terminal over, and
// giving it back as it was found on shutdown and on every other way out
// (exit here; a fatal or terminating signal, a stop and a sanitizer's report
// through the signal handlers), and the input held while the program waits
// at its end: the echo off, and Ctrl-C stopping the wait.
#include "platform/terminal_lifetime.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_output.hpp"
#include "platform/terminal_probes.hpp"
#include "platform/terminal_signals.hpp"
#include "platform/terminal_stderr.hpp"
#include "platform/terminal_suspend.hpp"
#include "platform/terminal_tty.hpp"

namespace kelvaro::platform {

namespace terminal_detail {

void give_back(TerminalState& terminal) {
  const int saved_errno = errno;
  if (terminal.held != 0) {
    terminal.held = 0;
    set_modes(terminal.in, terminal.saved);
  }
  if (terminal.active == 0) {
    errno = saved_errno;
    return;
  }
  terminal.active = 0;
  if (terminal.mouse != 0) write_fully(terminal.out, kMouseOff);
  write_fully(terminal.out, kRestore);
  write_fully(terminal.out, kRestoreModes);
  if (terminal.tty) set_modes(terminal.in, terminal.saved);
  stderr_capture().release();
  errno = saved_errno;
}

void take_over(TerminalState& terminal) {
  if (terminal.tty) set_modes(terminal.in, terminal.raw);
  write_fully(terminal.out, kSaveModes);
  // Without the mouse no mouse mode stays on, whoever turned it on; the saved
  // ones come back with the rest when the terminal is given back.
  if (terminal.mouse_used == 0) write_fully(terminal.out, kEveryMouseModeOff);
  write_fully(terminal.out, kEnter);
  if (terminal.mouse != 0) write_fully(terminal.out, kMouseOn);
  stderr_capture().capture();
  terminal.active = 1;
}

}  // namespace terminal_detail

using namespace terminal_detail;

namespace {

void at_exit() {
  TerminalState* terminal = handled_terminal();
  if (terminal != nullptr) give_back(*terminal);
}

// The record of the terminal on in and out: its settings read, and the pipe
// that wakes the input loop made. Null, with why, when that cannot be.
std::unique_ptr<TerminalState> new_state(int in, int out, std::string& why) {
  // Input that is no terminal has no settings: DEL erases, nothing suspends.
  auto state = std::make_unique<TerminalState>();
  state->in = in;
  state->out = out;
  state->tty = ::isatty(in) != 0;
  state->saved.c_cc[VERASE] = 0x7F;
  state->saved.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (state->tty && ::tcgetattr(in, &state->saved) != 0) {
    why = std::string("kelvaro: cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(state->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    why = std::string("kelvaro: ") + std::strerror(errno);
    return nullptr;
  }
  state->raw = raw_modes(state->saved);
  return state;
}

TerminalOpening refuse(std::string message) {
  TerminalOpening o;
  o.error = std::move(message);
  o.status = 1;
  return o;
}

}  // namespace

TerminalOpening TerminalBackend::open() {
  if (::isatty(STDIN_FILENO) == 0) return refuse("kelvaro: standard input is not a terminal");
  if (::isatty(STDOUT_FILENO) == 0) return refuse("kelvaro: standard output is not a terminal");
  return open(STDIN_FILENO, STDOUT_FILENO);
}

TerminalOpening TerminalBackend::open(int in, int out) {
  if (handled_terminal() != nullptr) return refuse("kelvaro: the terminal is in use already");

  // A terminal that does not tell its size is taken to be large enough.
  int rows = kRows;
  int cols = kCols;
  terminal_size(out, rows, cols);
  if (rows < kRows || cols < kCols) {
    return refuse("kelvaro: the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                  ", it must be at least " + std::to_string(kCols) + "x" + std::to_string(kRows));
  }

  std::string why;
  std::unique_ptr<TerminalState> state = new_state(in, out, why);
  if (!state) return refuse(why);

  const bool mouse = mouse_wanted();
  state->mouse_used = mouse ? 1 : 0;
  const TerminalProfile profile = profile_from_environment();

  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    (void)std::atexit(at_exit);
    at_exit_registered = true;
  }

  TerminalOpening o;
  o.backend.reset(new TerminalBackend(std::move(state), profile, rows, cols, mouse));
  TerminalState& terminal = *o.backend->state_;
  {
    const HandledSignalsBlocked blocked;
    stderr_capture().prepare();
    install_handlers(terminal);
    take_over(terminal);
  }
  // The suspend character stops the program as the terminal itself would
  // outside raw mode, when a shell is there to take it back; otherwise it is
  // an ordinary key.
  o.backend->keys_.set_suspend_char(suspend_char(terminal.saved), [&terminal] {
    return terminal.tstp_handled != 0 && has_job_control();
  });
  return o;
}

TerminalBackend::TerminalBackend(std::unique_ptr<terminal_detail::TerminalState> state,
                                 TerminalProfile profile, int rows, int cols, bool mouse)
    : state_(std::move(state)),
      encoder_(profile),
      keys_(profile.utf8, state_->saved.c_cc[VERASE]),
      mouse_ok_(mouse),
      rows_(rows),
      cols_(cols) {
  encoder_.invalidate(/*clear=*/false);  // entering the alternate screen cleared it
}

TerminalBackend::~TerminalBackend() {
  shutdown();
  // The record goes with the backend: an input hold still in force ends
  // here, and the handlers let go of it.
  if (handled_terminal() == state_.get()) {
    const HandledSignalsBlocked blocked;
    give_back(*state_);
    restore_handlers();
  }
  // The wake pipe outlives the shutdown: the hold's wait is woken through it.
  ::close(state_->wake[0]);
  ::close(state_->wake[1]);
}

void TerminalBackend::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  const HandledSignalsBlocked blocked;
  give_back(*state_);
  state_->mouse = 0;
  restore_handlers();
}

// The terminal is given back already; only its echo is off while the hold
// lasts, and the signal handlers are in place again so that every way out
// puts the echo back. Ctrl-C is the one signal that does not end the process
// then: it stops the wait (wait_held).
void TerminalBackend::hold_input() {
  TerminalState& terminal = *state_;
  if (!terminal.tty || terminal.held != 0 || terminal.active != 0) return;
  // Another backend has taken the terminal since.
  if (handled_terminal() != nullptr) return;
  const HandledSignalsBlocked blocked;
  install_handlers(terminal);
  catch_interrupt(terminal);
  terminal.held_modes = terminal.saved;
  terminal.held_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  set_modes(terminal.in, terminal.held_modes);
  terminal.held = 1;
}

bool TerminalBackend::wait_held(const Watch& watch) {
  TerminalState& terminal = *state_;
  // Ctrl-C notes itself before it wakes the wait: seen here, or its byte in
  // the wake pipe ends the poll at once.
  if (terminal.interrupted == 0) {
    pollfd fds[2] = {{terminal.wake[0], POLLIN, 0}, {watch.fd, POLLIN, 0}};
    (void)poll_fds(fds, 2, watch.timeout_ms);
  }
  char drain[64];
  while (::read(terminal.wake[0], drain, sizeof drain) > 0) {
  }
  return terminal.interrupted == 0;
}

void TerminalBackend::release_input(bool discard) {
  TerminalState& terminal = *state_;
  if (discard && terminal.tty) (void)::tcflush(terminal.in, TCIFLUSH);
  if (terminal.held == 0) return;
  const HandledSignalsBlocked blocked;
  give_back(terminal);
  restore_handlers();
}

}  // namespace kelvaro::platform
