// The terminal backend's output: frames, the too-small notice, the bell and
// the mouse modes, each written whole while the signals that also write to
// the terminal wait.
#include "platform/terminal_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/clock.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_signals.hpp"
#include "platform/terminal_state.hpp"
#include "platform/terminal_stderr.hpp"

namespace kelvaro::platform {

namespace terminal_detail {

void write_fully(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd, POLLOUT, 0};
      if (poll_fds(&pfd, 1, 1000) <= 0) return;
    } else {
      return;  // the terminal has gone
    }
  }
}

}  // namespace terminal_detail

using namespace terminal_detail;

void TerminalBackend::send(const std::string& bytes) {
  if (state_->active == 0 || bytes.empty()) return;
  const sigset_t set = frame_set();
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &set, &old_mask);
  write_fully(state_->out, bytes);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

void TerminalBackend::repaint() {
  encoder_.invalidate();
  if (too_small()) {
    send(too_small_notice(rows_, cols_));
    notice_shown_ = true;
    return;
  }
  notice_shown_ = false;
  if (has_last_) send(encoder_.encode(last_));
}

void TerminalBackend::present(const Screen& screen) {
  if (shut_down_) return;
  stderr_capture().trim();
  last_ = screen;
  has_last_ = true;
  if (take_events() || (too_small() && !notice_shown_)) {
    repaint();
    return;
  }
  if (too_small()) return;
  std::string frame = encoder_.encode(screen);
  if (bell_) frame += '\a';
  bell_ = false;
  send(frame);
}

void TerminalBackend::set_mouse_reporting(bool on) {
  if ((on && !mouse_ok_) || shut_down_ || on == (state_->mouse != 0)) return;
  if (on) {
    // Noted first, so that a signal from here on turns the reports off again.
    state_->mouse = 1;
    send(std::string(kMouseOn));
  } else {
    send(std::string(kMouseOff));
    state_->mouse = 0;
  }
  keys_.set_mouse_decoding(on);
}

}  // namespace kelvaro::platform
