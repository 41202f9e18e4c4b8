// The terminal backend's lifetime: taking the terminal over and giving it
// back as it was found on every way out (shutdown, exit, a fatal or
// terminating signal, a sanitizer's report), stopping and going on again on
// the suspend key and SIGTSTP, standard error held back while the alternate
// screen is up, and the signal handlers with their own stack.
#include "platform/terminal_lifetime.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal.hpp"
#include "platform/terminal_output.hpp"
#include "platform/terminal_tty.hpp"

namespace kelvaro::platform {

namespace terminal_detail {

volatile sig_atomic_t g_open = 0;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_mouse = 0;
volatile sig_atomic_t g_tstp_handled = 0;
int g_in = STDIN_FILENO;
int g_out = STDOUT_FILENO;
bool g_tty = false;
int g_wake[2] = {-1, -1};
termios g_raw{};

}  // namespace terminal_detail

using namespace terminal_detail;

namespace {

termios g_saved{};  // the settings to give back
// The run does without the mouse (KLVO_MOUSE=0, GNU screen): every mouse mode
// is kept off while the terminal is taken over.
volatile sig_atomic_t g_mouse_unused = 0;
// After shutdown, while the program waits for its printer command: the
// settings given back, but without echo (what is typed then is thrown away).
termios g_held_modes{};
volatile sig_atomic_t g_held = 0;
// Standard error, when it is the terminal, goes to a file in memory while the
// alternate screen is up (a report written there would be wiped with it) and
// is shown on the normal screen when the terminal is given back. Both stay
// open to the end of the process.
int g_err_saved = -1;    // the real standard error
int g_err_capture = -1;  // the file in memory

// Signals whose default action ends the process: the terminal is given back
// first. Those raised by a fault of the program itself are caught even when
// ignored, since the kernel ends the process for them all the same.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
// Those sent from outside stay ignored when they were ignored at the start
// (nohup and the like). The real-time signals belong here too. SIGPIPE is
// ignored (a write error instead), and SIGXFSZ is left as the printer sets
// it.
constexpr int kSent[] = {SIGTERM,   SIGHUP,  SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                         SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGXCPU, SIGSTKFLT};
struct sigaction g_previous[NSIG];
bool g_changed[NSIG];

// The handlers of deadly signals run here, so that a stack overflow still
// gives the terminal back.
constexpr std::size_t kAltStackSize = 1 << 16;
alignas(16) char g_alt_stack[kAltStackSize];
stack_t g_previous_alt_stack{};
bool g_alt_stack_set = false;

// What was written to standard error while it was captured, shown on it.
// Async-signal-safe.
void show_captured_stderr() {
  if (g_err_capture < 0 || ::lseek(g_err_capture, 0, SEEK_SET) != 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(g_err_capture, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    write_fully(STDERR_FILENO, buf, static_cast<std::size_t>(n));
  }
  (void)::ftruncate(g_err_capture, 0);
  (void)::lseek(g_err_capture, 0, SEEK_SET);
}

// Standard error back to the terminal, with what was written to it
// meanwhile. Async-signal-safe.
void release_stderr() {
  if (g_err_saved < 0 || g_err_capture < 0) return;
  (void)::dup2(g_err_saved, STDERR_FILENO);
  show_captured_stderr();
}

void capture_stderr() {
  if (g_err_saved >= 0 && g_err_capture >= 0) (void)::dup2(g_err_capture, STDERR_FILENO);
}

// Put the terminal back as it was found. Async-signal-safe.
void give_back() {
  const int saved_errno = errno;
  if (g_held != 0) {
    g_held = 0;
    set_modes(g_in, g_saved);
  }
  if (g_active == 0) {
    errno = saved_errno;
    return;
  }
  g_active = 0;
  if (g_mouse != 0) write_fully(g_out, kMouseOff);
  write_fully(g_out, kRestore);
  write_fully(g_out, kRestoreModes);
  if (g_tty) set_modes(g_in, g_saved);
  release_stderr();
  errno = saved_errno;
}

// Raw mode and the alternate screen again. Async-signal-safe.
void take_over() {
  if (g_tty) set_modes(g_in, g_raw);
  write_fully(g_out, kSaveModes);
  // Without the mouse no mouse mode stays on, whoever turned it on; the saved
  // ones come back with the rest when the terminal is given back.
  if (g_mouse_unused != 0) write_fully(g_out, kEveryMouseModeOff);
  write_fully(g_out, kEnter);
  if (g_mouse != 0) write_fully(g_out, kMouseOn);
  capture_stderr();
  g_active = 1;
}

void wake() {
  if (g_wake[1] < 0) return;
  char b = 0;
  [[maybe_unused]] ssize_t w = ::write(g_wake[1], &b, 1);
}

// A sanitizer that ends the program after its report does not go through
// exit or a signal: it is asked to give the terminal back first.
extern "C" void __sanitizer_set_death_callback(void (*callback)())  // NOLINT
    __attribute__((weak));

extern "C" void on_sanitizer_death() {
  give_back();
}

extern "C" void on_fatal(int sig) {
  give_back();
  // SA_RESETHAND has made the default action current: the signal, pending
  // until the handler returns, ends the process as it would have.
  (void)::raise(sig);
}

extern "C" void on_resize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  wake();
  errno = saved_errno;
}

extern "C" void on_continue(int) {
  const int saved_errno = errno;
  g_continued = 1;
  wake();
  errno = saved_errno;
}

void set_action(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

extern "C" void on_stop(int) {
  const int saved_errno = errno;
  const bool was_active = g_active != 0;
  const bool was_held = g_held != 0;
  give_back();
  // Stop as the default action would: it is blocked while this handler runs,
  // so it takes effect when unblocked, and the process goes on from there.
  set_action(SIGTSTP, SIG_DFL, 0);
  (void)::raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  set_action(SIGTSTP, on_stop, SA_RESTART | SA_ONSTACK);
  if (was_active) {
    take_over();
    g_continued = 1;
    wake();
  }
  if (was_held) {
    set_modes(g_in, g_held_modes);
    g_held = 1;
  }
  errno = saved_errno;
}

void at_exit() {
  give_back();
  // A command started meanwhile (the printer's) has the capture as its
  // standard error; what it wrote after the terminal was given back is shown
  // now.
  show_captured_stderr();
}

// Every signal whose action the backend changes.
template <typename Fn>
void for_each_handled(Fn fn) {
  for (int sig : kFaults) fn(sig);
  for (int sig : kSent) fn(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) fn(sig);
  for (int sig : {SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE}) fn(sig);
}

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_handled([&](int sig) { sigaddset(&set, sig); });
  return set;
}

void install_handlers() {
  for_each_handled(
      [](int sig) { g_changed[sig] = ::sigaction(sig, nullptr, &g_previous[sig]) == 0; });
  auto ignored = [](int sig) { return g_changed[sig] && g_previous[sig].sa_handler == SIG_IGN; };
  // A handler that a runtime linked into the program has installed (a
  // sanitizer's, a profiler's) is left in place: the signal does not end the
  // process by itself then.
  auto handled_already = [](int sig) {
    return g_changed[sig] &&
           ((g_previous[sig].sa_flags & SA_SIGINFO) != 0 ||
            (g_previous[sig].sa_handler != SIG_DFL && g_previous[sig].sa_handler != SIG_IGN));
  };

  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  g_alt_stack_set = ::sigaltstack(&alt, &g_previous_alt_stack) == 0;

  for (int sig : kFaults) {
    if (!handled_already(sig)) set_action(sig, on_fatal, SA_RESETHAND | SA_ONSTACK);
  }
  auto sent = [&](int sig) {
    if (!ignored(sig) && !handled_already(sig))
      set_action(sig, on_fatal, SA_RESETHAND | SA_ONSTACK);
  };
  for (int sig : kSent) sent(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sent(sig);
  set_action(SIGWINCH, on_resize, SA_RESTART);
  set_action(SIGCONT, on_continue, SA_RESTART);
  g_tstp_handled = ignored(SIGTSTP) ? 0 : 1;
  if (g_tstp_handled != 0) set_action(SIGTSTP, on_stop, SA_RESTART | SA_ONSTACK);
  set_action(SIGPIPE, SIG_IGN, 0);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(on_sanitizer_death);
}

void restore_handlers() {
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
  for_each_handled([](int sig) {
    if (g_changed[sig]) ::sigaction(sig, &g_previous[sig], nullptr);
    g_changed[sig] = false;
  });
  g_tstp_handled = 0;
  if (g_alt_stack_set) {
    // Only the stack of this backend is taken away again.
    stack_t now{};
    if (::sigaltstack(nullptr, &now) == 0 && now.ss_sp == g_alt_stack)
      (void)::sigaltstack(&g_previous_alt_stack, nullptr);
    g_alt_stack_set = false;
  }
}

bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = ::nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
  }
  (void)std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

// GNU screen holds back a lone ESC while a mouse mode is on (Esc then comes
// only with the next key), so inside it the mouse is used only when
// KLVO_MOUSE asks for it. tmux, which may also call itself screen, does not.
bool mouse_wanted() {
  const char* asked = std::getenv("KLVO_MOUSE");
  if (asked != nullptr && *asked != '\0') return std::strcmp(asked, "0") != 0;
  const char* sty = std::getenv("STY");
  const char* term = std::getenv("TERM");
  const bool in_screen =
      (sty != nullptr && *sty != '\0') ||
      (term != nullptr && std::strncmp(term, "screen", 6) == 0 && std::getenv("TMUX") == nullptr);
  return !in_screen;
}

TerminalOpening refuse(std::string message) {
  TerminalOpening o;
  o.error = std::move(message);
  o.status = 1;
  return o;
}

}  // namespace

namespace terminal_detail {

sigset_t frame_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGCONT);
  return set;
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

}  // namespace terminal_detail

TerminalOpening TerminalBackend::open() {
  if (::isatty(STDIN_FILENO) == 0) return refuse("kelvaro: standard input is not a terminal");
  if (::isatty(STDOUT_FILENO) == 0) return refuse("kelvaro: standard output is not a terminal");
  return open(STDIN_FILENO, STDOUT_FILENO);
}

TerminalOpening TerminalBackend::open(int in, int out) {
  if (g_open != 0) return refuse("kelvaro: the terminal is in use already");

  // A terminal that does not tell its size is taken to be large enough.
  int rows = kRows;
  int cols = kCols;
  terminal_size(out, rows, cols);
  if (rows < kRows || cols < kCols) {
    return refuse("kelvaro: the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                  ", it must be at least " + std::to_string(kCols) + "x" + std::to_string(kRows));
  }

  // Input that is no terminal has no settings: DEL erases, nothing suspends.
  const bool tty = ::isatty(in) != 0;
  termios saved{};
  saved.c_cc[VERASE] = 0x7F;
  saved.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (tty && ::tcgetattr(in, &saved) != 0) {
    return refuse(std::string("kelvaro: cannot read the terminal's settings: ") +
                  std::strerror(errno));
  }
  if (::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    return refuse(std::string("kelvaro: ") + std::strerror(errno));
  }

  const bool mouse = mouse_wanted();
  const TerminalProfile profile = choose_profile(std::getenv("TERM"), std::getenv("COLORTERM"),
                                                 std::getenv("NO_COLOR"), locale_is_utf8());

  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    (void)std::atexit(at_exit);
    at_exit_registered = true;
  }

  const sigset_t handled = handled_set();
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &handled, &old_mask);
  g_in = in;
  g_out = out;
  g_tty = tty;
  g_saved = saved;
  g_raw = raw_modes(saved);
  g_resized = 0;
  g_continued = 0;
  g_mouse = 0;
  g_mouse_unused = mouse ? 0 : 1;
  if (g_err_capture < 0 && ::isatty(STDERR_FILENO) != 0) {
    g_err_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    g_err_capture = g_err_saved >= 0 ? ::memfd_create("kelvaro-stderr", MFD_CLOEXEC) : -1;
    if (g_err_capture < 0 && g_err_saved >= 0) {
      ::close(g_err_saved);
      g_err_saved = -1;
    }
  }
  install_handlers();
  g_open = 1;
  take_over();
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);

  TerminalOpening o;
  o.backend.reset(new TerminalBackend(profile, rows, cols, saved.c_cc[VERASE], mouse));
  // The suspend character stops the program as the terminal itself would
  // outside raw mode, when a shell is there to take it back; otherwise it is
  // an ordinary key.
  o.backend->keys_.set_suspend_char(suspend_char(saved),
                                    [] { return g_tstp_handled != 0 && has_job_control(); });
  return o;
}

TerminalBackend::TerminalBackend(TerminalProfile profile, int rows, int cols, std::uint8_t erase,
                                 bool mouse)
    : encoder_(profile), keys_(profile.utf8, erase), mouse_ok_(mouse), rows_(rows), cols_(cols) {
  encoder_.invalidate(/*clear=*/false);  // entering the alternate screen cleared it
}

TerminalBackend::~TerminalBackend() {
  shutdown();
}

void TerminalBackend::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  const sigset_t handled = handled_set();
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &handled, &old_mask);
  give_back();
  g_mouse = 0;
  restore_handlers();
  ::close(g_wake[0]);
  ::close(g_wake[1]);
  g_wake[0] = g_wake[1] = -1;
  g_open = 0;
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

// The terminal is given back already; only its echo is off while the hold
// lasts, and the signal handlers are in place again so that every way out
// puts the echo back.
void TerminalBackend::hold_input() {
  if (!g_tty || g_held != 0 || g_active != 0) return;
  const sigset_t handled = handled_set();
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &handled, &old_mask);
  install_handlers();
  g_held_modes = g_saved;
  g_held_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  set_modes(g_in, g_held_modes);
  g_held = 1;
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

void TerminalBackend::release_input(bool discard) {
  if (discard && g_tty) (void)::tcflush(g_in, TCIFLUSH);
  if (g_held == 0) return;
  const sigset_t handled = handled_set();
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &handled, &old_mask);
  give_back();
  restore_handlers();
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

}  // namespace kelvaro::platform
