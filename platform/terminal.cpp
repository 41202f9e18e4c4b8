#include "platform/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace kelvaro::platform {

namespace {

// The cursor saved (ESC 7), alternate screen (saving the cursor too),
// cleared; then bracketed paste, and the kitty keyboard protocol's
// disambiguation pushed (kitty keeps a stack of its own for the alternate
// screen, so the push comes after entering it). Other terminals ignore what
// they do not know.
constexpr std::string_view kEnter = "\0337\x1b[?1049h\x1b[H\x1b[2J\x1b[>1u\x1b[?2004h";
// The terminal's mouse and paste modes saved before anything is changed and
// restored after everything is turned off (xterm's save and restore of
// private modes), so that a mode that was on before the program is on again
// after it.
constexpr std::string_view kSaveModes = "\x1b[?9;1000;1001;1002;1003;1005;1006;1015;1016;2004s";
constexpr std::string_view kRestoreModes = "\x1b[?9;1000;1001;1002;1003;1005;1006;1015;1016;2004r";
// Bracketed paste off, the kitty keyboard mode popped, attributes reset,
// cursor shape back to the terminal's default, cursor shown, what the program
// drew cleared and the saved cursor put back with ESC 8 (for a terminal
// without an alternate screen, such as GNU screen by default), alternate
// screen left. Every mode that kEnter or a frame turns on is turned off here.
constexpr std::string_view kRestore =
    "\x1b[?2004l\x1b[<u\x1b[0m\x1b[0 q\x1b[?25h\x1b[H\x1b[2J\0338\x1b[?1049l";
// Mouse reports in SGR form, with every motion.
constexpr std::string_view kMouseOn = "\x1b[?1003h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l";

// How long the rest of a sequence may take after its last byte before what
// has come counts alone (a lone ESC as the Esc key).
constexpr long kEscapeWaitMs = 40;

// State shared with the signal handlers. Only one terminal backend exists at
// a time.
volatile sig_atomic_t g_open = 0;    // a backend owns the terminal
volatile sig_atomic_t g_active = 0;  // the terminal is in raw mode on the alternate screen
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_mouse = 0;  // mouse reports are on
int g_in = STDIN_FILENO;
int g_out = STDOUT_FILENO;
int g_pipe[2] = {-1, -1};  // the handlers wake read_key through it
termios g_saved{};
termios g_raw{};
// Standard error, when it is the terminal, goes to a file in memory while the
// alternate screen is up (a report written there would be wiped with it) and
// is shown on the normal screen when the terminal is given back. Both stay
// open to the end of the process.
int g_err_saved = -1;    // the real standard error
int g_err_capture = -1;  // the file in memory
volatile sig_atomic_t g_tstp_handled = 0;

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

// Write everything, also from a signal handler (only write and poll).
void write_fully(int fd, const char* p, std::size_t n, std::uint64_t* counter = nullptr) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
      if (counter != nullptr) *counter += static_cast<std::uint64_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd, POLLOUT, 0};
      if (::poll(&pfd, 1, 1000) <= 0) return;
    } else {
      return;  // the terminal has gone
    }
  }
}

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
  if (g_active == 0) return;
  const int saved_errno = errno;
  g_active = 0;
  if (g_mouse != 0) write_fully(g_out, kMouseOff.data(), kMouseOff.size());
  write_fully(g_out, kRestore.data(), kRestore.size());
  write_fully(g_out, kRestoreModes.data(), kRestoreModes.size());
  ::tcsetattr(g_in, TCSANOW, &g_saved);
  release_stderr();
  errno = saved_errno;
}

// Raw mode and the alternate screen again. Async-signal-safe.
void take_over() {
  ::tcsetattr(g_in, TCSANOW, &g_raw);
  write_fully(g_out, kSaveModes.data(), kSaveModes.size());
  write_fully(g_out, kEnter.data(), kEnter.size());
  if (g_mouse != 0) write_fully(g_out, kMouseOn.data(), kMouseOn.size());
  capture_stderr();
  g_active = 1;
}

void wake() {
  char b = 0;
  [[maybe_unused]] ssize_t w = ::write(g_pipe[1], &b, 1);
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

// The signals whose handlers write to the terminal while the program goes on;
// they wait while a frame is being written.
sigset_t frame_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGCONT);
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

bool terminal_size(int fd, int& rows, int& cols) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

long ms_since(const timespec& t) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - t.tv_sec) * 1000 + (now.tv_nsec - t.tv_nsec) / 1000000;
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

TerminalOpening TerminalBackend::open() {
  if (::isatty(STDIN_FILENO) == 0) return refuse("kelvaro: standard input is not a terminal");
  if (::isatty(STDOUT_FILENO) == 0) return refuse("kelvaro: standard output is not a terminal");
  if (g_open != 0) return refuse("kelvaro: the terminal is in use already");

  // A terminal that does not tell its size is taken to be large enough.
  int rows = kRows;
  int cols = kCols;
  terminal_size(STDOUT_FILENO, rows, cols);
  if (rows < kRows || cols < kCols) {
    return refuse("kelvaro: the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                  ", it must be at least " + std::to_string(kCols) + "x" + std::to_string(kRows));
  }

  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    return refuse(std::string("kelvaro: cannot read the terminal's settings: ") +
                  std::strerror(errno));
  }
  if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    return refuse(std::string("kelvaro: ") + std::strerror(errno));
  }

  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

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
  g_in = STDIN_FILENO;
  g_out = STDOUT_FILENO;
  g_saved = saved;
  g_raw = raw;
  g_resized = 0;
  g_continued = 0;
  g_mouse = 0;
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
  o.backend.reset(new TerminalBackend(profile, rows, cols, saved.c_cc[VERASE], mouse_wanted()));
  o.backend->bytes_written_ = kSaveModes.size() + kEnter.size();
  o.backend->suspend_char_ =
      saved.c_cc[VSUSP] == _POSIX_VDISABLE ? -1 : static_cast<int>(saved.c_cc[VSUSP]);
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

void TerminalBackend::send(const std::string& bytes) {
  if (g_active == 0 || bytes.empty()) return;
  const sigset_t set = frame_set();
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &set, &old_mask);
  write_fully(g_out, bytes.data(), bytes.size(), &bytes_written_);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

bool TerminalBackend::take_events() {
  char drain[64];
  while (::read(g_pipe[0], drain, sizeof drain) > 0) {
  }
  bool again = false;
  if (g_continued != 0) {
    g_continued = 0;
    // The terminal's modes may have been changed while the program was stopped.
    if (g_active != 0) ::tcsetattr(g_in, TCSANOW, &g_raw);
    again = true;
  }
  if (g_resized != 0) {
    g_resized = 0;
    again = true;
  }
  if (again) terminal_size(g_out, rows_, cols_);
  return again;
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

bool TerminalBackend::read_input() {
  char buf[512];
  const ssize_t n = ::read(g_in, buf, sizeof buf);
  if (n > 0) {
    const std::string_view bytes(buf, static_cast<std::size_t>(n));
    // The suspend character stops the program as the terminal itself would
    // outside raw mode, when a shell is there to take it back; otherwise it
    // is an ordinary key.
    if (suspend_char_ >= 0 && bytes.find(static_cast<char>(suspend_char_)) != bytes.npos)
      keys_.set_suspend_char(g_tstp_handled != 0 && has_job_control() ? suspend_char_ : -1);
    keys_.feed(bytes);
    ::clock_gettime(CLOCK_MONOTONIC, &last_input_);
    if (keys_.take_suspend()) (void)::kill(0, SIGTSTP);
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

bool TerminalBackend::key_waiting() {
  drop_unseen_input();
  if (keys_.has_key()) return true;
  if (shut_down_) return false;
  pollfd pfd{g_in, POLLIN, 0};
  if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0) read_input();
  if (keys_.pending() && ms_since(last_input_) >= kEscapeWaitMs) keys_.expire();
  drop_unseen_input();
  return keys_.has_key();
}

// Nothing typed or clicked while the too-small notice hides the screen acts
// on it.
void TerminalBackend::drop_unseen_input() {
  if (too_small()) keys_.discard();
}

void TerminalBackend::wait_for(bool mouse_too) {
  for (;;) {
    if (!shut_down_ && take_events()) repaint();
    drop_unseen_input();
    if (keys_.has_key() || (mouse_too && keys_.has_mouse())) return;
    if (shut_down_) throw ProgramExit{1};
    // Block until the terminal sends something or a signal handler wakes us;
    // only the rest of a sequence is waited for with a time limit.
    int timeout = -1;
    if (keys_.pending()) {
      const long left = kEscapeWaitMs - ms_since(last_input_);
      if (left <= 0) {
        keys_.expire();
        continue;
      }
      timeout = static_cast<int>(left);
    }
    pollfd fds[2] = {{g_in, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    const bool gone = ready < 0 || (fds[0].revents & POLLNVAL) != 0 ||
                      ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !read_input());
    if (gone) {
      // Nobody is left to type: end the run.
      shutdown();
      throw ProgramExit{1};
    }
  }
}

std::uint16_t TerminalBackend::read_key() {
  wait_for(false);
  return keys_.pop_key();
}

void TerminalBackend::wait_input() {
  wait_for(true);
}

void TerminalBackend::set_mouse_reporting(bool on) {
  if ((on && !mouse_ok_) || shut_down_ || on == (g_mouse != 0)) return;
  if (on) {
    // Noted first, so that a signal from here on turns the reports off again.
    g_mouse = 1;
    send(std::string(kMouseOn));
  } else {
    send(std::string(kMouseOff));
    g_mouse = 0;
  }
  keys_.take_mouse(on);
}

bool TerminalBackend::next_mouse_event(MouseEvent& event) {
  return keys_.next_mouse(event);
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
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_open = 0;
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

void TerminalBackend::discard_input() {
  (void)::tcflush(g_in, TCIFLUSH);
}

}  // namespace kelvaro::platform
