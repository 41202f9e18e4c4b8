// The terminal backend on descriptors whose other end the test holds: a
// socket pair for what goes out and comes in, a pseudo-terminal where the
// terminal's settings matter.
#include "platform/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keycodes.hpp"
#include "platform/terminal_stderr.hpp"
#include "tests/support/test_clock.hpp"
#include "tests/support/wait_status.hpp"

namespace kelvaro::platform {
namespace {

// What the terminal is told on the way in: its mouse and paste modes saved,
// the cursor saved, the alternate screen, cleared, the kitty keyboard mode
// pushed, bracketed paste.
constexpr std::string_view kTakeOver =
    "\x1b[?9;1000;1001;1002;1003;1005;1006;1015;1016;2004s"
    "\0337\x1b[?1049h\x1b[H\x1b[2J\x1b[>1u\x1b[?2004h";
constexpr std::string_view kMouseOn = "\x1b[?1003h\x1b[?1006h";
// Without the mouse, every mouse mode off right after they are saved.
constexpr std::string_view kSaveModes = "\x1b[?9;1000;1001;1002;1003;1005;1006;1015;1016;2004s";
constexpr std::string_view kEveryMouseModeOff =
    "\x1b[?9l\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
    "\x1b[?1016l";
// And on the way out, in this order: the mouse off, paste off, the keyboard
// mode popped, attributes, cursor shape and visibility back, cleared, the
// cursor put back, the normal screen; only then the saved modes, so that none
// of the program's stays on.
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l";
constexpr std::string_view kGiveBack =
    "\x1b[?2004l\x1b[<u\x1b[0m\x1b[0 q\x1b[?25h\x1b[H\x1b[2J\0338\x1b[?1049l"
    "\x1b[?9;1000;1001;1002;1003;1005;1006;1015;1016;2004r";

// A screen with something on it and the cursor hidden, so that a frame sets
// attributes and a private mode.
Screen sample_screen() {
  Screen s{};
  for (int c = 0; c < kCols; ++c) s.at(0, c) = {'=', 0x4F};
  s.at(12, 3) = {'K', 0x1F};
  s.cursor.visible = false;
  return s;
}

// Everything that can be read from fd now, without waiting.
std::string available(int fd) {
  std::string out;
  pollfd pfd{fd, POLLIN, 0};
  char buf[4096];
  while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Everything fd gives until its other end is closed.
std::string to_end(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  return out;
}

class TerminalOnSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    // Everything the backend reads has been sent before it waits: a wait
    // that nothing ends at once has timed out.
    clock_.set_waits(test::TestClock::Waits::expire);
    ::setenv("KLVO_MOUSE", "1", 1);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ours_ = fds[0];
    theirs_ = fds[1];
    opening_ = TerminalBackend::open(ours_, ours_);
    ASSERT_TRUE(opening_.backend) << opening_.error;
  }
  void TearDown() override {
    opening_.backend.reset();
    ::close(ours_);
    ::close(theirs_);
    ::unsetenv("KLVO_MOUSE");
  }

  TerminalBackend& backend() { return *opening_.backend; }

  // Everything the backend has written so far (it writes before it returns).
  std::string written() { return available(theirs_); }

  void type(std::string_view bytes) {
    ASSERT_EQ(::write(theirs_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  test::TestClock clock_;
  int ours_ = -1;
  int theirs_ = -1;
  TerminalOpening opening_;
};

TEST_F(TerminalOnSocket, TakesOverAndGivesBackInOrder) {
  EXPECT_EQ(written(), kTakeOver);
  EXPECT_EQ(TerminalBackend::open(ours_, ours_).error, "kelvaro: the terminal is in use already");
  EXPECT_EQ(written(), "");

  backend().present(sample_screen());
  const std::string frame = written();
  EXPECT_NE(frame.find("\x1b[?25l"), std::string::npos) << "the frame hides the cursor";
  backend().set_mouse_reporting(true);
  EXPECT_EQ(written(), kMouseOn);

  backend().shutdown();
  EXPECT_EQ(written(), std::string(kMouseOff) + std::string(kGiveBack));
  // Given back once: nothing more goes out, and the terminal is free again;
  // input that is no terminal has no echo for a hold to turn off, and the
  // hold takes nothing.
  backend().present(sample_screen());
  backend().set_mouse_reporting(false);
  backend().shutdown();
  backend().hold_input();
  EXPECT_EQ(written(), "");
  EXPECT_TRUE(TerminalBackend::open(ours_, ours_).backend);
}

TEST_F(TerminalOnSocket, KeysAndTheLoneEsc) {
  const struct {
    std::string_view sent;
    std::uint16_t key;
  } cases[] = {
      {"a", 0x1E61},
      {"\x1b[A", keys::kUp},
      {"\x1b", keys::kEsc},  // nothing follows: Esc once the rest of a sequence is not coming
      {"\r", 0x1C0D},
  };
  for (const auto& c : cases) {
    type(c.sent);
    EXPECT_EQ(backend().read_key(), c.key) << testing::PrintToString(std::string(c.sent));
  }
  type("b");
  EXPECT_TRUE(backend().key_waiting());
  EXPECT_EQ(backend().read_key(), 0x3062);
  EXPECT_FALSE(backend().key_waiting());
}

// A lone ESC is the Esc key once 40 ms have gone by since the last byte
// came without the rest of a sequence; what comes sooner goes on with the
// sequence. A wait for a key asks the kernel for no time limit but that.
TEST_F(TerminalOnSocket, TheRestOfASequenceIsWaitedForFortyMillisecondsFromItsLastByte) {
  type("\x1b");
  EXPECT_FALSE(backend().key_waiting());
  clock_.advance(39);
  EXPECT_FALSE(backend().key_waiting());
  type("[1;5");  // the rest comes in time, in two parts
  EXPECT_FALSE(backend().key_waiting());
  clock_.advance(39);
  EXPECT_FALSE(backend().key_waiting());
  type("C");
  EXPECT_EQ(backend().read_key(), keys::kCtrlRight);

  type("\x1b");
  EXPECT_FALSE(backend().key_waiting());
  clock_.advance(40);
  EXPECT_TRUE(backend().key_waiting());
  EXPECT_EQ(backend().read_key(), keys::kEsc);

  // Waited for: without a limit until the ESC comes, then 40 ms.
  clock_.reset();
  clock_.set_waits(test::TestClock::Waits::expire);
  type("\x1b");
  const long before = clock_.now_ms();
  EXPECT_EQ(backend().read_key(), keys::kEsc);
  EXPECT_EQ(clock_.waits(), (std::vector<int>{-1, 40}));
  EXPECT_EQ(clock_.now_ms() - before, 40);
  EXPECT_FALSE(backend().key_waiting());
}

// A wait also ends for its watch: a descriptor that becomes readable or a
// time limit. What was typed comes first.
TEST_F(TerminalOnSocket, TheWaitEndsForItsWatchAndKeysComeFirst) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  EXPECT_FALSE(backend().wait_input(Watch{-1, 10}, true));  // the time is up
  EXPECT_EQ(clock_.waits(), (std::vector<int>{10}));
  ASSERT_EQ(::write(p[1], "x", 1), 1);
  EXPECT_FALSE(backend().wait_input(Watch{p[0], -1}, true));  // readable
  type("a");
  EXPECT_TRUE(backend().wait_input(Watch{p[0], -1}, false));  // a key, though it is readable too
  EXPECT_EQ(backend().read_key(), 0x1E61);
  type("b");
  EXPECT_TRUE(backend().wait_input(Watch{}, true));
  EXPECT_EQ(backend().read_key(), 0x3062);
  ::close(p[0]);
  ::close(p[1]);
}

// The watch's time limit and the wait for the rest of a sequence run side by
// side: the wait asks for the one that ends first, and the other goes on
// from where it stood.
TEST_F(TerminalOnSocket, TheWatchsTimeAndTheEscWaitEndInTurn) {
  type("\x1b");
  EXPECT_FALSE(backend().key_waiting());
  clock_.reset();
  clock_.set_waits(test::TestClock::Waits::expire);
  EXPECT_FALSE(backend().wait_input(Watch{-1, 30}, false));  // the watch's time first
  EXPECT_EQ(clock_.waits(), (std::vector<int>{30}));
  EXPECT_TRUE(backend().wait_input(Watch{-1, 100}, false));  // then the rest of the 40 ms
  EXPECT_EQ(clock_.waits(), (std::vector<int>{30, 10}));
  EXPECT_EQ(backend().read_key(), keys::kEsc);
}

// A terminal that takes what it is sent slowly gets every byte; one that
// takes nothing for a second is not waited for any longer (the program must
// not hang on a terminal that never reads).
TEST_F(TerminalOnSocket, OutputWaitsASecondForATerminalThatTakesNothing) {
  const Screen first = sample_screen();
  Screen second = first;
  second.at(20, 10) = {'Z', 0x2E};
  backend().present(first);
  (void)written();
  backend().present(second);
  const std::string change = written();  // as a terminal that keeps up gets it
  ASSERT_NE(change.find('Z'), std::string::npos);
  backend().shutdown();
  (void)written();

  // The same again, with the terminal's buffer full as each frame starts.
  ASSERT_EQ(::fcntl(ours_, F_SETFL, ::fcntl(ours_, F_GETFL) | O_NONBLOCK), 0);
  const auto fill = [this] {
    std::size_t filled = 0;
    const std::string block(4096, '\0');
    for (ssize_t n; (n = ::write(ours_, block.data(), block.size())) > 0;)
      filled += static_cast<std::size_t>(n);
    return filled;
  };
  opening_ = TerminalBackend::open(ours_, ours_);
  ASSERT_TRUE(opening_.backend) << opening_.error;
  backend().present(first);
  (void)written();
  std::string taken;
  const std::size_t filled = fill();
  clock_.reset();
  clock_.set_waits(test::TestClock::Waits::arrive);
  clock_.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
    taken += written();  // the terminal takes what it has been sent
    return std::nullopt;
  });
  backend().present(second);
  taken += written();
  EXPECT_EQ(taken.size(), filled + change.size());
  EXPECT_TRUE(taken.substr(filled) == change);
  EXPECT_FALSE(clock_.waits().empty());
  for (const int limit : clock_.waits()) EXPECT_EQ(limit, 1000);

  (void)fill();
  clock_.reset();
  clock_.set_waits(test::TestClock::Waits::expire);
  const long before = clock_.now_ms();
  backend().present(first);  // nothing of it is taken
  EXPECT_EQ(clock_.waits(), (std::vector<int>{1000}));
  EXPECT_EQ(clock_.now_ms() - before, 1000);
}

// A resize or a continue while a frame waits for a slow terminal waits for
// the frame: the terminal gets all of it, and the screen is drawn again
// after it.
TEST_F(TerminalOnSocket, AResizeOrAContinueDoesNotCutAFrameShort) {
  ASSERT_EQ(::fcntl(ours_, F_SETFL, ::fcntl(ours_, F_GETFL) | O_NONBLOCK), 0);
  const Screen first = sample_screen();
  Screen second = first;
  second.at(20, 10) = {'Z', 0x2E};
  for (const int sig : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    // To the second screen and back as a terminal that keeps up gets it, once
    // before, so that what is sent for the change starts where it will below.
    clock_.reset();
    backend().present(first);
    backend().present(second);
    backend().present(first);
    (void)written();
    backend().present(second);
    const std::string change = written();
    ASSERT_NE(change.find('Z'), std::string::npos);
    backend().present(first);
    (void)written();

    std::size_t filled = 0;
    const std::string block(4096, '\0');
    for (ssize_t n; (n = ::write(ours_, block.data(), block.size())) > 0;)
      filled += static_cast<std::size_t>(n);
    std::string taken;
    bool raised = false;
    clock_.set_waits(test::TestClock::Waits::arrive);
    clock_.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
      if (!raised) {
        // The signal comes during the wait: one whose handler runs then ends
        // the wait, as the kernel's does, with EINTR.
        raised = true;
        (void)::raise(sig);
        sigset_t pending;
        ::sigpending(&pending);
        if (sigismember(&pending, sig) == 0) {
          errno = EINTR;
          return -1;
        }
      }
      taken += written();  // the terminal takes what it has been sent
      return std::nullopt;
    });
    backend().present(second);
    taken += written();
    EXPECT_TRUE(raised);
    EXPECT_EQ(taken.size(), filled + change.size());
    EXPECT_TRUE(taken.substr(filled) == change);
    clock_.reset();
    backend().present(second);
    EXPECT_NE(written().find("\x1b[2J"), std::string::npos) << "drawn again after the signal";
  }
}

TEST_F(TerminalOnSocket, ResizeAndContinueDrawEverythingAgain) {
  const Screen s = sample_screen();
  backend().present(s);
  const std::string first = written();
  ASSERT_NE(first.find('K'), std::string::npos);
  backend().present(s);
  EXPECT_EQ(written(), "") << "an unchanged screen sends nothing";
  for (const int sig : {SIGWINCH, SIGCONT}) {
    ASSERT_EQ(::raise(sig), 0);
    backend().present(s);
    const std::string again = written();
    EXPECT_NE(again.find('K'), std::string::npos) << sig;
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << sig;
    // Once drawn again, only what changes goes out again.
    backend().present(s);
    EXPECT_EQ(written(), "") << sig;
  }
}

TEST_F(TerminalOnSocket, BellGoesOutWithTheNextFrameOnly) {
  const Screen s = sample_screen();
  backend().present(s);
  (void)written();
  backend().bell();
  backend().present(s);
  EXPECT_EQ(written(), "\a");
  backend().present(s);
  EXPECT_EQ(written(), "");
}

TEST_F(TerminalOnSocket, TerminalGoneEndsTheRunAndGivesItBack) {
  backend().set_mouse_reporting(true);
  (void)written();
  ASSERT_EQ(::shutdown(theirs_, SHUT_WR), 0);
  try {
    (void)backend().read_key();
    ADD_FAILURE() << "read_key returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(written(), std::string(kMouseOff) + std::string(kGiveBack));
  EXPECT_TRUE(TerminalBackend::open(ours_, ours_).backend);
}

// Every way out of a process gives the terminal back, in the same order,
// before the process ends as it would have: an exit, and every signal whose
// default action ends a process (Term or Core in signal(7)), by that signal.
// One ignored when the program started stays ignored (nohup), but an abort
// ends the program even so, and gives the terminal back first. SIGKILL
// cannot be caught; SIGPIPE and SIGXFSZ are not here, as the program ignores
// them (a write fails instead).
TEST(TerminalLeaving, EveryWayOutGivesTheTerminalBackFirstInOrder) {
  struct Ending {
    int signal;  // 0: the program exits with status 0
    bool ignored_at_start;
    bool by_abort;  // std::abort(), not a signal sent
  };
  std::vector<Ending> endings{{0, false, false}};
  for (const int sig :
       {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
        SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS})
    endings.push_back({sig, false, false});
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) endings.push_back({sig, false, false});
  for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGRTMIN, SIGRTMAX})
    endings.push_back({sig, true, false});
  endings.push_back({SIGABRT, false, true});
  endings.push_back({SIGABRT, true, true});
  for (const Ending& e : endings) {
    const char* abbrev = e.signal == 0 ? "exit" : sigabbrev_np(e.signal);
    SCOPED_TRACE(std::string(abbrev != nullptr ? abbrev : "RT") + " " + std::to_string(e.signal) +
                 (e.ignored_at_start ? ", ignored at the start" : "") +
                 (e.by_abort ? ", by abort" : ""));
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[1]);
      // As a program started from a shell: nothing blocked, the action the
      // case says (a runtime's own handler, a sanitizer's, is not wanted here).
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (e.signal != 0) (void)::signal(e.signal, e.ignored_at_start ? SIG_IGN : SIG_DFL);
      ::setenv("KLVO_MOUSE", "1", 1);
      static TerminalOpening opening = TerminalBackend::open(fds[0], fds[0]);
      if (!opening.backend) ::_exit(100);
      opening.backend->set_mouse_reporting(true);
      if (e.by_abort) std::abort();
      if (e.signal != 0) (void)::raise(e.signal);
      std::exit(0);
    }
    ::close(fds[0]);
    const std::string out = to_end(fds[1]);
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool goes_on = e.signal == 0 || (e.ignored_at_start && !e.by_abort);
    EXPECT_EQ(test::ending_of(status), goes_on ? "exit 0" : "signal " + std::to_string(e.signal));
    EXPECT_EQ(out, std::string(kTakeOver) + std::string(kMouseOn) + std::string(kMouseOff) +
                       std::string(kGiveBack));
  }
}

// While a backend is open its handlers run on a stack of its own (a stack
// overflow still gives the terminal back); when it goes, the alternate stack
// found at the open is put back, unless another has been put in place
// meanwhile, which then stays.
TEST(TerminalSignals, TheAlternateStackFoundIsPutBack) {
  alignas(16) static char ours[1 << 16];
  alignas(16) static char later[1 << 16];
  const auto current = [] {
    stack_t s{};
    EXPECT_EQ(::sigaltstack(nullptr, &s), 0);
    return s;
  };
  const auto use = [](char* sp, std::size_t size) {
    stack_t s{};
    s.ss_sp = sp;
    s.ss_size = size;
    s.ss_flags = sp == nullptr ? SS_DISABLE : 0;
    ASSERT_EQ(::sigaltstack(&s, nullptr), 0);
  };
  const stack_t original = current();
  const struct {
    const char* name;
    char* before;  // null: no alternate stack
    char* meanwhile;
    char* after;
  } cases[] = {
      {"a stack of the caller's", ours, nullptr, ours},
      {"none", nullptr, nullptr, nullptr},
      {"another put in place while open", ours, later, later},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(use(c.before, sizeof ours));
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    {
      TerminalOpening opening = TerminalBackend::open(fds[0], fds[0]);
      ASSERT_TRUE(opening.backend) << opening.error;
      const stack_t open = current();
      EXPECT_EQ(open.ss_flags, 0);
      EXPECT_NE(open.ss_sp, static_cast<void*>(ours));
      if (c.meanwhile != nullptr) {
        ASSERT_NO_FATAL_FAILURE(use(c.meanwhile, sizeof later));
      }
    }
    const stack_t after = current();
    if (c.after == nullptr) {
      EXPECT_EQ(after.ss_flags, SS_DISABLE);
    } else {
      EXPECT_EQ(after.ss_flags, 0);
      EXPECT_EQ(after.ss_sp, static_cast<void*>(c.after));
      EXPECT_EQ(after.ss_size, sizeof ours);
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
  stack_t put_back = original;
  put_back.ss_flags &= SS_DISABLE;
  EXPECT_EQ(::sigaltstack(&put_back, nullptr), 0);
}

// A child in a process group of its own under this process, as a job under
// a shell: stopping it stops nothing else, and it has job control. With a
// session of its own instead, as a program started with no shell over it
// (setsid), nothing could take it back if it stopped.
template <typename Child>
pid_t start_job(Child child, bool own_session = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (own_session) {
      (void)::setsid();
    } else {
      ::setpgid(0, 0);
    }
    (void)::signal(SIGTSTP, SIG_DFL);
    child();
    ::_exit(0);
  }
  return pid;
}

// Where the mouse is not used, every mouse mode is off while the program runs
// (one an earlier program left on included), from the take-over on and again
// after a stop; the modes saved before are restored on the way out.
TEST(TerminalMouseModes, OffWhereTheMouseIsNotUsedAndRestoredOnTheWayOut) {
  const struct {
    const char* name;
    const char* variable;
    const char* value;
    bool mouse;
  } cases[] = {{"mouse", "KLVO_MOUSE", "1", true},
               {"mouse turned off", "KLVO_MOUSE", "0", false},
               {"inside GNU screen", "STY", "4242.pts-0.host", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const pid_t child = start_job([&] {
      ::close(fds[1]);
      ::unsetenv("KLVO_MOUSE");
      ::unsetenv("STY");
      ::setenv(c.variable, c.value, 1);
      static TerminalOpening opening = TerminalBackend::open(fds[0], fds[0]);
      if (!opening.backend) ::_exit(100);
      // As the mouse driver does when there is a mouse.
      opening.backend->set_mouse_reporting(opening.backend->mouse_available());
      (void)::raise(SIGTSTP);
      std::exit(0);
    });
    ASSERT_GT(child, 0);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const std::string until_stopped = available(fds[1]);
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    const std::string after = to_end(fds[1]);
    ::close(fds[1]);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(test::ending_of(status), "exit 0");

    const std::string take_over = c.mouse
                                      ? std::string(kTakeOver) + std::string(kMouseOn)
                                      : std::string(kSaveModes) + std::string(kEveryMouseModeOff) +
                                            std::string(kTakeOver.substr(kSaveModes.size()));
    const std::string give_back = std::string(c.mouse ? kMouseOff : "") + std::string(kGiveBack);
    EXPECT_EQ(until_stopped, take_over + give_back);
    EXPECT_EQ(after, take_over + give_back);
  }
}

// The settings that matter for reading every key as it comes.
struct Modes {
  tcflag_t iflag, oflag, cflag, lflag;
  cc_t vmin, vtime;
  bool operator==(const Modes&) const = default;
};

Modes modes_of(int fd) {
  termios t{};
  EXPECT_EQ(::tcgetattr(fd, &t), 0);
  return {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME]};
}

// A pseudo-terminal of the screen's size.
void open_pty(int& master, int& slave) {
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
}

// What fd gives until what came is done, or nothing more comes for a long
// while (the pseudo-terminal passes the bytes on in a moment of its own).
template <typename Done>
std::string read_until(int fd, Done done) {
  std::string got;
  pollfd pfd{fd, POLLIN, 0};
  while (!done(got) && ::poll(&pfd, 1, 20000) > 0) {
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// The take-over ends with bracketed paste on.
bool taken_over(const std::string& shown) {
  return shown.find("\x1b[?2004h") != std::string::npos;
}

TEST(TerminalOnPty, RawWhileOpenAndGivenBackAsItWas) {
  int master = -1;
  int slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_pty(master, slave));
  termios cooked{};
  ASSERT_EQ(::tcgetattr(slave, &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  cooked.c_iflag |= ICRNL | IXON;
  cooked.c_oflag |= OPOST;
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &cooked), 0);
  const Modes before = modes_of(slave);

  auto expect_raw = [&](const char* when) {
    const Modes m = modes_of(slave);
    EXPECT_EQ(m.lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U) << when;
    EXPECT_EQ(m.iflag & (ICRNL | IXON | ISTRIP), 0U) << when;
    EXPECT_EQ(m.oflag & OPOST, 0U) << when;
    EXPECT_EQ(m.cflag & CSIZE, static_cast<tcflag_t>(CS8)) << when;
    EXPECT_EQ(m.vmin, 1);
    EXPECT_EQ(m.vtime, 0);
  };
  {
    TerminalOpening opening = TerminalBackend::open(slave, slave);
    ASSERT_TRUE(opening.backend) << opening.error;
    expect_raw("after opening");
    // A shell that has the terminal while the program is stopped puts its own
    // settings in force; going on puts the raw mode back.
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &cooked), 0);
    ASSERT_EQ(::raise(SIGCONT), 0);
    opening.backend->present(Screen{});
    expect_raw("after going on");
  }
  EXPECT_EQ(modes_of(slave), before);
  ::close(slave);
  ::close(master);
}

// The way out is written before the terminal's own settings come back:
// output processing of the user's (here small letters sent as capitals)
// changes none of its sequences.
TEST(TerminalOnPty, TheWayOutIsWrittenBeforeTheSettingsComeBack) {
  int master = -1;
  int slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_pty(master, slave));
  termios capitals{};
  ASSERT_EQ(::tcgetattr(slave, &capitals), 0);
  capitals.c_oflag |= OPOST | OLCUC;
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &capitals), 0);
  {
    TerminalOpening opening = TerminalBackend::open(slave, slave);
    ASSERT_TRUE(opening.backend) << opening.error;
    ASSERT_TRUE(taken_over(read_until(master, taken_over))) << "not taken over";
    opening.backend->shutdown();
    EXPECT_EQ(read_until(master, [](const std::string& s) { return s.size() >= kGiveBack.size(); }),
              kGiveBack);
  }
  ::close(slave);
  ::close(master);
}

// While the too-small notice hides the screen no key is waiting, not even
// one that came before the notice went up: it is not acted on behind the
// notice, and a wait for the keys typed ahead to run out must not block on it.
TEST(TerminalOnPty, NoKeyWaitsBehindTheTooSmallNotice) {
  int master = -1;
  int slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_pty(master, slave));
  {
    TerminalOpening opening = TerminalBackend::open(slave, slave);
    ASSERT_TRUE(opening.backend) << opening.error;
    TerminalBackend& terminal = *opening.backend;
    ASSERT_EQ(::write(master, "b", 1), 1);
    ASSERT_TRUE(terminal.wait_input(Watch{-1, 20000}, false));
    ASSERT_TRUE(terminal.key_waiting());
    winsize ws{};
    ws.ws_row = 20;
    ws.ws_col = 60;
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
    ASSERT_EQ(::raise(SIGWINCH), 0);
    terminal.present(sample_screen());
    EXPECT_FALSE(terminal.key_waiting());
  }
  ::close(slave);
  ::close(master);
}

// The tty's suspend character stops a program under job control whether the
// terminal sends it as the byte or as a key sequence for the same control
// character; another control character's sequences stay keys, and so does
// the suspend character when SIGTSTP was ignored as the program started or
// no shell is there to take the program back.
TEST(TerminalOnPty, EveryFormOfTheSuspendCharacterStopsTheProgram) {
  const struct {
    const char* name;
    cc_t suspend;  // the tty's VSUSP
    std::string_view sent;
    bool stops;
    bool tstp_ignored = false;  // SIGTSTP ignored when the program started
    bool own_session = false;   // started with no shell over it
  } cases[] = {
      {"Ctrl-Z byte", 0x1A, "\x1a", true},
      {"kitty Ctrl-Z", 0x1A, "\x1b[122;5u", true},
      {"xterm Ctrl-Z", 0x1A, "\x1b[27;5;122~", true},
      {"stty susp ^X: the byte", 0x18, "\x18", true},
      {"stty susp ^X: kitty", 0x18, "\x1b[120;5u", true},
      {"stty susp ^X: xterm", 0x18, "\x1b[27;5;120~", true},
      {"stty susp ^X: Ctrl-Z byte", 0x18, "\x1a", false},
      {"stty susp ^X: kitty Ctrl-Z", 0x18, "\x1b[122;5u", false},
      {"SIGTSTP ignored: the byte", 0x1A, "\x1a", false, true},
      {"SIGTSTP ignored: kitty", 0x1A, "\x1b[122;5u", false, true},
      {"no shell over it: the byte", 0x1A, "\x1a", false, false, true},
      {"no shell over it: kitty", 0x1A, "\x1b[122;5u", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(open_pty(master, slave));
    termios modes{};
    ASSERT_EQ(::tcgetattr(slave, &modes), 0);
    modes.c_cc[VSUSP] = c.suspend;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &modes), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The first key the program reads.
    const pid_t child = start_job(
        [&] {
          ::close(master);
          ::close(report[0]);
          if (c.tstp_ignored) (void)::signal(SIGTSTP, SIG_IGN);
          TerminalOpening opening = TerminalBackend::open(slave, slave);
          if (!opening.backend) ::_exit(100);
          const std::uint16_t key = opening.backend->read_key();
          (void)!::write(report[1], &key, sizeof key);
          ::_exit(0);
        },
        c.own_session);
    ASSERT_GT(child, 0);
    ::close(slave);
    ::close(report[1]);
    // Keys only once the terminal is in raw mode.
    ASSERT_TRUE(taken_over(read_until(master, taken_over))) << "not taken over";
    const std::string keys = std::string(c.sent) + "a";
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    const bool stopped = WIFSTOPPED(status);
    if (stopped) {
      ASSERT_EQ(::kill(child, SIGCONT), 0);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_EQ(test::ending_of(status), "exit 0");
    std::uint16_t key = 0;
    EXPECT_EQ(::read(report[0], &key, sizeof key), static_cast<ssize_t>(sizeof key));
    EXPECT_EQ(stopped, c.stops);
    // Stopped, it reads on after the continue; otherwise the key is Ctrl-Z.
    EXPECT_EQ(key, c.stops ? 0x1E61 : 0x2C1A);
    ::close(report[0]);
    ::close(master);
  }
}

// A terminal that tells no size (a zero for either) is taken to be large
// enough; one that tells a size smaller than the screen is refused.
TEST(TerminalOnPty, ASizeNotToldIsTakenAsLargeEnough) {
  const struct {
    unsigned short rows, cols;
    const char* error;  // "": it opens
  } cases[] = {
      {0, 0, ""},
      {0, 132, ""},
      {50, 0, ""},
      {25, 80, ""},
      {24, 80, "kelvaro: the terminal is 80x24, it must be at least 80x25"},
      {25, 79, "kelvaro: the terminal is 79x25, it must be at least 80x25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    winsize ws{};
    ws.ws_row = c.rows;
    ws.ws_col = c.cols;
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
    {
      const TerminalOpening opening = TerminalBackend::open(slave, slave);
      EXPECT_EQ(opening.error, c.error);
      EXPECT_EQ(opening.backend != nullptr, *c.error == '\0');
    }
    ::close(slave);
    ::close(master);
  }
}

// After the terminal is given back, a hold (while the program waits for its
// printer command) keeps the settings but the echo; releasing it, the
// backend going away while it holds the input, and every other way out of
// the process give the echo back, and the terminal is free for another.
TEST(TerminalOnPty, AHoldAfterShutdownTurnsOffOnlyTheEchoUntilItEnds) {
  int master = -1;
  int slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_pty(master, slave));
  const Modes before = modes_of(slave);
  ASSERT_NE(before.lflag & ECHO, 0U);
  const struct {
    const char* name;
    void (*end)(TerminalOpening&);
  } ends[] = {
      {"released", [](TerminalOpening& o) { o.backend->release_input(true); }},
      {"backend gone while holding", [](TerminalOpening& o) { o.backend.reset(); }},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    {
      TerminalOpening opening = TerminalBackend::open(slave, slave);
      ASSERT_TRUE(opening.backend) << opening.error;
      opening.backend->shutdown();
      opening.backend->hold_input();
      Modes held = modes_of(slave);
      EXPECT_EQ(held.lflag, before.lflag & ~static_cast<tcflag_t>(ECHO | ECHONL));
      held.lflag = before.lflag;
      EXPECT_EQ(held, before);
      end.end(opening);
      EXPECT_EQ(modes_of(slave), before);
    }
    EXPECT_EQ(modes_of(slave), before);
    EXPECT_TRUE(TerminalBackend::open(slave, slave).backend);
  }
  // Ctrl-C only stops the wait during the hold (below): the exit after it
  // gives the echo back.
  const struct {
    const char* name;
    int signal;  // raised during the hold; 0: none
    const char* ending;
  } ways[] = {{"exit", 0, "exit 0"},
              {"SIGTERM", SIGTERM, "signal 15"},
              {"SIGQUIT", SIGQUIT, "signal 3"},
              {"SIGINT, then the exit", SIGINT, "exit 0"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      static TerminalOpening opening = TerminalBackend::open(slave, slave);
      if (!opening.backend) ::_exit(100);
      opening.backend->shutdown();
      opening.backend->hold_input();
      if (way.signal != 0) (void)::raise(way.signal);
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(test::ending_of(status), way.ending);
    EXPECT_EQ(modes_of(slave), before);
  }
  ::close(slave);
  ::close(master);
}

// While the input is held, the wait ends when its watch says, or at once
// when Ctrl-C comes, and stays stopped until the next hold; a resize wakes
// it without stopping it. SIGINT ignored when the program started (nohup)
// stops nothing. The hold's end puts SIGINT's action back.
TEST(TerminalOnPty, CtrlCInAHoldEndsItsWaitAtOnce) {
  int master = -1;
  int slave = -1;
  ASSERT_NO_FATAL_FAILURE(open_pty(master, slave));
  test::TestClock clock;
  clock.set_waits(test::TestClock::Waits::expire);
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGINT ignored" : "SIGINT as by default");
    (void)::signal(SIGINT, ignored ? SIG_IGN : SIG_DFL);
    TerminalOpening opening = TerminalBackend::open(slave, slave);
    ASSERT_TRUE(opening.backend) << opening.error;
    TerminalBackend& terminal = *opening.backend;
    terminal.shutdown();
    terminal.hold_input();
    const Watch five_seconds{-1, 5000};
    long start = clock.now_ms();
    EXPECT_TRUE(terminal.wait_held(five_seconds));
    EXPECT_EQ(clock.now_ms() - start, 5000);
    (void)::raise(SIGWINCH);
    EXPECT_TRUE(terminal.wait_held(five_seconds));
    // Ctrl-C once the wait has begun: the kernel's wait ends at once, not
    // when its time is up.
    clock.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
      (void)::raise(SIGINT);
      if (!ignored) clock.set_waits(test::TestClock::Waits::real);
      return std::nullopt;
    });
    start = clock.now_ms();
    EXPECT_EQ(terminal.wait_held(five_seconds), ignored);
    clock.on_wait({});
    clock.set_waits(test::TestClock::Waits::expire);
    EXPECT_EQ(terminal.wait_held(five_seconds), ignored);  // stopped it stays
    EXPECT_EQ(clock.now_ms() - start, ignored ? 10000 : 0);
    terminal.release_input(false);
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, ignored ? SIG_IGN : SIG_DFL);
    terminal.hold_input();
    start = clock.now_ms();
    EXPECT_TRUE(terminal.wait_held(five_seconds));  // a new hold, a new wait
    EXPECT_EQ(clock.now_ms() - start, 5000);
  }
  (void)::signal(SIGINT, SIG_DFL);
  ::close(slave);
  ::close(master);
}

// Standard error while a backend has the screen up, in a child whose
// standard error starts as the terminal `a`.
namespace stderr_while_up {

void say(std::string_view text) {
  (void)!::write(STDERR_FILENO, text.data(), text.size());
}

// One backend over a socket, its screen up while `during` runs and then
// given back, as in the program; what `during` returns, or a failure of its
// own.
template <typename During>
int with_screen_up(During during) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 90;
  int result = 0;
  {
    TerminalOpening opening = TerminalBackend::open(fds[0], fds[0]);
    if (!opening.backend) return 91;
    result = during(*opening.backend);
    opening.backend->shutdown();
  }
  ::close(fds[0]);
  ::close(fds[1]);
  return result;
}

int nothing(TerminalBackend&) {
  return 0;
}

// `bytes` of x written to standard error, then a frame: what is past the
// bound is not kept in memory.
int write_x(std::size_t bytes, TerminalBackend& backend) {
  const std::string chunk(1 << 16, 'x');
  for (std::size_t done = 0; done < bytes;) {
    const std::size_t n = std::min(chunk.size(), bytes - done);
    if (::write(STDERR_FILENO, chunk.data(), n) != static_cast<ssize_t>(n)) return 92;
    done += n;
  }
  backend.present(Screen{});
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0 || ::isatty(STDERR_FILENO) != 0) return 93;
  // The bound, with a page to spare at its edge.
  return static_cast<std::size_t>(st.st_blocks) * 512 <= terminal_detail::kStderrKept + 4096 ? 0
                                                                                             : 94;
}

}  // namespace stderr_while_up

// What is written to standard error while the screen is up is shown on its
// terminal when it is given back, up to the bound, and then how much more
// there was; it is given back only to the terminal it was taken from, never
// over a file put in its place, and a later backend takes it only from the
// terminal it finds then, and gives it back as it found it.
TEST(TerminalStandardError, KeptToItsBoundAndGivenBackOnlyWhereItWasTaken) {
  using namespace stderr_while_up;
  using terminal_detail::kStderrKept;
  const std::string past_the_bound = std::string(kStderrKept, 'x') +
                                     "\nkelvaro: " + std::to_string(kStderrKept) +
                                     " more bytes written to standard error while the screen was "
                                     "up were not kept\n";
  const std::string a_byte_past = std::string(kStderrKept, 'x') +
                                  "\nkelvaro: 1 more byte written to standard error while the "
                                  "screen was up was not kept\n";
  const struct {
    const char* name;
    // In the child, standard error the terminal a; b another terminal, file
    // a file. Returns 0 when all went well.
    int (*run)(int b, int file);
    std::string on_a, on_b, in_file;
  } cases[] = {
      {"held while up, then shown",
       [](int, int) {
         const int r = with_screen_up([](TerminalBackend&) {
           say("report\n");
           return ::isatty(STDERR_FILENO) != 0 ? 95 : 0;
         });
         say("after\n");
         return r;
       },
       "report\nafter\n", "", ""},
      {"twice the bound",
       [](int, int) {
         const int r =
             with_screen_up([](TerminalBackend& t) { return write_x(2 * kStderrKept, t); });
         say("after\n");
         return r;
       },
       past_the_bound + "after\n", "", ""},
      {"a byte past the bound",
       [](int, int) {
         return with_screen_up([](TerminalBackend& t) { return write_x(kStderrKept + 1, t); });
       },
       a_byte_past, "", ""},
      {"a file put in its place meanwhile",
       [](int, int file) {
         const int r = with_screen_up([file](TerminalBackend&) {
           say("captured\n");
           ::dup2(file, STDERR_FILENO);
           say("into the file\n");
           return 0;
         });
         say("after\n");
         return r;
       },
       "captured\n", "", "into the file\nafter\n"},
      {"a file at the next backend",
       [](int, int file) {
         int r = with_screen_up(nothing);
         ::dup2(file, STDERR_FILENO);
         r += with_screen_up([](TerminalBackend&) {
           say("while up\n");
           return 0;
         });
         say("after\n");
         return r;
       },
       "", "", "while up\nafter\n"},
      {"another terminal at the next backend",
       [](int b, int) {
         int r = with_screen_up(nothing);
         ::dup2(b, STDERR_FILENO);
         r += with_screen_up([](TerminalBackend&) {
           say("while up\n");
           return ::isatty(STDERR_FILENO) != 0 ? 95 : 0;
         });
         say("after\n");
         return r;
       },
       "", "while up\nafter\n", ""},
      {"the same terminal opened anew at the next backend",
       [](int, int) {
         int r = with_screen_up(nothing);
         // Given back as this caller has it now (appending), not as it was
         // at the first backend.
         const char* name = ::ttyname(STDERR_FILENO);
         const int again =
             name == nullptr ? -1 : ::open(name, O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
         if (again < 0 || ::dup2(again, STDERR_FILENO) != STDERR_FILENO) return 96;
         ::close(again);
         r += with_screen_up([](TerminalBackend&) {
           say("while up\n");
           return ::isatty(STDERR_FILENO) != 0 ? 95 : 0;
         });
         say("after\n");
         return (::fcntl(STDERR_FILENO, F_GETFL) & O_APPEND) != 0 ? r : 97;
       },
       "while up\nafter\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master[2] = {-1, -1};
    int slave[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(::openpty(&master[i], &slave[i], nullptr, nullptr, nullptr), 0);
      termios raw{};
      ASSERT_EQ(::tcgetattr(slave[i], &raw), 0);
      ::cfmakeraw(&raw);  // the bytes as they are written
      ASSERT_EQ(::tcsetattr(slave[i], TCSANOW, &raw), 0);
    }
    const int file = ::memfd_create("stderr-file", 0);
    ASSERT_GE(file, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(slave[0], STDERR_FILENO);
      ::_exit(c.run(slave[1], file));
    }
    ::close(slave[0]);
    ::close(slave[1]);
    // Both terminals read until the child has let go of them.
    std::string shown[2];
    pollfd fds[2] = {{master[0], POLLIN, 0}, {master[1], POLLIN, 0}};
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && ::poll(fds, 2, 60000) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buf[1 << 16];
        const ssize_t n = ::read(master[i], buf, sizeof buf);
        if (n > 0) {
          shown[i].append(buf, static_cast<std::size_t>(n));
        } else {
          fds[i].fd = -1;  // EIO: no slave is open any more
        }
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(test::ending_of(status), "exit 0");
    std::string written;
    char buf[4096];
    for (ssize_t n; (n = ::pread(file, buf, sizeof buf, static_cast<off_t>(written.size()))) > 0;)
      written.append(buf, static_cast<std::size_t>(n));
    // Whole, or where the two first differ: 16 MiB are not worth printing.
    const auto expect_same = [](const std::string& got, const std::string& want, const char* what) {
      EXPECT_EQ(got.size(), want.size()) << what;
      const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
      if (differ.first != got.end() || differ.second != want.end()) {
        const auto at = static_cast<std::size_t>(differ.first - got.begin());
        ADD_FAILURE() << what << " differs at byte " << at << ": \""
                      << got.substr(at >= 40 ? at - 40 : 0, 120) << "\", not \""
                      << want.substr(at >= 40 ? at - 40 : 0, 120) << "\"";
      }
    };
    expect_same(shown[0], c.on_a, "on the first terminal");
    expect_same(shown[1], c.on_b, "on the other terminal");
    expect_same(written, c.in_file, "in the file");
    ::close(file);
    ::close(master[0]);
    ::close(master[1]);
  }
}

}  // namespace
}  // namespace kelvaro::platform
