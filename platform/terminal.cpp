#include "platform/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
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

// Signals that end the process: the terminal is given back first.
constexpr int kFatal[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
// Signals that a user may have set to be ignored, which stay ignored.
constexpr int kIgnorable[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP};
constexpr int kHandled[] = {SIGTERM, SIGHUP,  SIGINT,   SIGQUIT, SIGSEGV, SIGBUS,
                            SIGFPE,  SIGABRT, SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE};
struct sigaction g_previous[std::size(kHandled)];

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

// Put the terminal back as it was found. Async-signal-safe.
void give_back() {
  if (g_active == 0) return;
  g_active = 0;
  if (g_mouse != 0) write_fully(g_out, kMouseOff.data(), kMouseOff.size());
  write_fully(g_out, kRestore.data(), kRestore.size());
  ::tcsetattr(g_in, TCSANOW, &g_saved);
}

// Raw mode and the alternate screen again. Async-signal-safe.
void take_over() {
  ::tcsetattr(g_in, TCSANOW, &g_raw);
  write_fully(g_out, kEnter.data(), kEnter.size());
  if (g_mouse != 0) write_fully(g_out, kMouseOn.data(), kMouseOn.size());
  g_active = 1;
}

void wake() {
  char b = 0;
  [[maybe_unused]] ssize_t w = ::write(g_pipe[1], &b, 1);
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
  set_action(SIGTSTP, on_stop, SA_RESTART);
  if (was_active) {
    take_over();
    g_continued = 1;
    wake();
  }
  errno = saved_errno;
}

void at_exit() {
  give_back();
}

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kHandled) sigaddset(&set, sig);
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
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    ::sigaction(kHandled[i], nullptr, &g_previous[i]);
  }
  auto ignored = [](int sig) {
    for (std::size_t i = 0; i < std::size(kHandled); ++i) {
      if (kHandled[i] == sig) return g_previous[i].sa_handler == SIG_IGN;
    }
    return false;
  };
  for (int sig : kFatal) {
    bool keep_ignored = false;
    for (int s : kIgnorable) keep_ignored = keep_ignored || (s == sig && ignored(sig));
    if (!keep_ignored) set_action(sig, on_fatal, SA_RESETHAND);
  }
  set_action(SIGWINCH, on_resize, SA_RESTART);
  set_action(SIGCONT, on_continue, SA_RESTART);
  if (!ignored(SIGTSTP)) set_action(SIGTSTP, on_stop, SA_RESTART);
  set_action(SIGPIPE, SIG_IGN, 0);
}

void restore_handlers() {
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    ::sigaction(kHandled[i], &g_previous[i], nullptr);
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
  install_handlers();
  g_open = 1;
  take_over();
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);

  TerminalOpening o;
  o.backend.reset(new TerminalBackend(profile, rows, cols, saved.c_cc[VERASE], mouse_wanted()));
  o.backend->bytes_written_ = kEnter.size();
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
  send(encoder_.encode(screen));
}

bool TerminalBackend::read_input() {
  char buf[512];
  const ssize_t n = ::read(g_in, buf, sizeof buf);
  if (n > 0) {
    keys_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    ::clock_gettime(CLOCK_MONOTONIC, &last_input_);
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

}  // namespace kelvaro::platform
