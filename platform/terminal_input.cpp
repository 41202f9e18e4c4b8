// The terminal backend's input loop: waiting in the kernel for what the
// terminal sends, the time a lone ESC is given to become a sequence, and the
// resizes and continues that the signal handlers note meanwhile.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_state.hpp"
#include "platform/terminal_tty.hpp"

namespace kelvaro::platform {

using namespace terminal_detail;

namespace {

// How long the rest of a sequence may take after its last byte before what
// has come counts alone (a lone ESC as the Esc key).
constexpr long kEscapeWaitMs = 40;

long ms_since(long t) {
  return now_ms() - t;
}

}  // namespace

bool TerminalBackend::take_events() {
  char drain[64];
  while (::read(state_->wake[0], drain, sizeof drain) > 0) {
  }
  bool again = false;
  if (state_->continued != 0) {
    state_->continued = 0;
    // The terminal's modes may have been changed while the program was stopped.
    if (state_->active != 0 && state_->tty) set_modes(state_->in, state_->raw);
    again = true;
  }
  if (state_->resized != 0) {
    state_->resized = 0;
    again = true;
  }
  if (again) terminal_size(state_->out, rows_, cols_);
  return again;
}

bool TerminalBackend::read_input() {
  char buf[512];
  const ssize_t n = ::read(state_->in, buf, sizeof buf);
  if (n > 0) {
    last_input_ = now_ms();
    keys_.feed(std::string_view(buf, static_cast<std::size_t>(n)), last_input_);
    if (keys_.take_suspend()) (void)::kill(0, SIGTSTP);
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

bool TerminalBackend::key_waiting() {
  drop_unseen_input();
  if (keys_.has_key() || keys_.paste_end_due()) return true;
  if (shut_down_) return false;
  pollfd pfd{state_->in, POLLIN, 0};
  if (poll_fds(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0) read_input();
  if (keys_.pending() && ms_since(last_input_) >= kEscapeWaitMs) keys_.expire();
  drop_unseen_input();
  return keys_.has_key() || keys_.paste_end_due();
}

std::size_t TerminalBackend::gather_input() {
  // At most this much at once, so that a terminal that never stops sending
  // cannot keep the program here.
  constexpr int kMostReads = 2048;
  for (int i = 0; i < kMostReads && !shut_down_; ++i) {
    pollfd pfd{state_->in, POLLIN, 0};
    if (poll_fds(&pfd, 1, 0) <= 0 || (pfd.revents & POLLIN) == 0 || !read_input()) break;
  }
  if (keys_.pending() && ms_since(last_input_) >= kEscapeWaitMs) keys_.expire();
  drop_unseen_input();
  return keys_.waiting();
}

// Nothing typed or clicked while the too-small notice hides the screen acts
// on it.
void TerminalBackend::drop_unseen_input() {
  if (too_small()) keys_.discard();
}

bool TerminalBackend::wait_for(bool mouse_too, const Watch& watch) {
  const long start = now_ms();
  for (;;) {
    if (!shut_down_ && take_events()) repaint();
    drop_unseen_input();
    if (keys_.has_key() || keys_.paste_end_due() || (mouse_too && keys_.has_mouse())) return true;
    if (shut_down_) throw ProgramExit{1};
    // Block until the terminal sends something, a signal handler wakes us or
    // the watch's descriptor is readable; only the rest of a sequence and the
    // watch's own limit are waited for with a time limit.
    int timeout = -1;
    if (watch.timeout_ms >= 0) {
      const long left = watch.timeout_ms - ms_since(start);
      if (left <= 0) return false;
      timeout = static_cast<int>(left);
    }
    if (keys_.pending()) {
      const long left = kEscapeWaitMs - ms_since(last_input_);
      if (left <= 0) {
        keys_.expire();
        continue;
      }
      if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
    }
    pollfd fds[3] = {{state_->in, POLLIN, 0}, {state_->wake[0], POLLIN, 0}, {watch.fd, POLLIN, 0}};
    const int ready = poll_fds(fds, watch.fd >= 0 ? 3 : 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    const bool gone = ready < 0 || (fds[0].revents & POLLNVAL) != 0 ||
                      ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !read_input());
    if (gone) {
      // Nobody is left to type: end the run.
      shutdown();
      throw ProgramExit{1};
    }
    // What was typed comes first; the watch's descriptor stays readable.
    if (watch.fd >= 0 && fds[2].revents != 0 && !keys_.has_key() &&
        !(mouse_too && keys_.has_mouse()))
      return false;
  }
}

std::uint16_t TerminalBackend::read_key() {
  (void)wait_for(false);
  if (keys_.take_paste_end()) return keys::kPasteEnd;
  return keys_.pop_key();
}

bool TerminalBackend::wait_input(const Watch& watch, bool mouse_too) {
  return wait_for(mouse_too, watch);
}

bool TerminalBackend::next_mouse_event(MouseEvent& event) {
  return keys_.next_mouse(event);
}

}  // namespace kelvaro::platform
