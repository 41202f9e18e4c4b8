// Suspend: SIGTSTP's handler, and the walk up the process tree that tells
// whether stopping is safe.
#include "platform/terminal_suspend.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/terminal_lifetime.hpp"
#include "platform/terminal_signals.hpp"
#include "platform/terminal_tty.hpp"

namespace kelvaro::platform::terminal_detail {

namespace {

extern "C" void on_stop(int) {
  const int saved_errno = errno;
  TerminalState* terminal = handled_terminal();
  const bool was_active = terminal != nullptr && terminal->active != 0;
  const bool was_held = terminal != nullptr && terminal->held != 0;
  if (terminal != nullptr) give_back(*terminal);
  // Stop as the default action would: it is blocked while this handler runs,
  // so it takes effect when unblocked, and the process goes on from there.
  set_action(SIGTSTP, SIG_DFL, 0);
  (void)::raise(SIGTSTP);
  sigset_t set{};
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  handle_stop();
  if (was_active) {
    take_over(*terminal);
    terminal->continued = 1;
    wake(*terminal);
  }
  if (was_held) {
    set_modes(terminal->in, terminal->held_modes);
    terminal->held = 1;
  }
  errno = saved_errno;
}

}  // namespace

void handle_stop() {
  set_action(SIGTSTP, on_stop, SA_RESTART | SA_ONSTACK);
}

// Whether the shell can take the program back after it stops: its process
// group is not orphaned, that is some process of the session outside the
// group (the shell) is its parent. Ancestors in the same group are passed
// over on the way up.
bool has_job_control() {
  const pid_t group = ::getpgrp();
  const pid_t session = ::getsid(0);
  pid_t pid = ::getppid();
  for (int depth = 0; depth < 64 && pid > 1; ++depth) {
    char path[64];
    (void)std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char stat[512];
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0) return false;
    stat[n] = '\0';
    const char* close = std::strrchr(stat, ')');
    int parent = 0;
    int pgrp = 0;
    int sid = 0;
    char state = 0;
    if (close == nullptr ||
        std::sscanf(close + 1, " %c %d %d %d", &state, &parent, &pgrp, &sid) != 4)
      return false;
    if (sid != session) return false;
    if (pgrp != group) return true;
    pid = parent;
  }
  return false;
}

}  // namespace kelvaro::platform::terminal_detail
