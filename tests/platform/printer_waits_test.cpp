// How long the printer device waits, on the clock a test moves: for a device
// or command that takes no byte, one that says it is ready but is not, one
// that leaves what it was sent unread, a command that does not end after its
// page, and at the end of the stream (which Ctrl-C ends). Each wait is
// checked by the time limit it asks the kernel for, and what the program
// says when the time is up.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer_device.hpp"
#include "platform/terminal.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_clock.hpp"

namespace kelvaro::platform {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TestClock;

// A command that reads nothing and does not end until the test lets it (the
// file "go").
constexpr const char* kNeverReads = "|while [ ! -e go ]; do sleep 0.02; done";

class PrinterWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = temp_dir_.emplace("kelvaro-waits").path();
    fs::current_path(dir_);
    (void)std::signal(SIGPIPE, SIG_IGN);  // as in the program
    clock_.reset();
  }
  void TearDown() override {
    // The command may end now; the end of the stream waits for it in real time.
    std::ofstream(dir_ / "go").put('\n');
    clock_.reset();
    printer_.close();
    if (reader_ >= 0) ::close(reader_);
    fs::current_path(old_);
    await_commands_gone();
    temp_dir_.reset();
  }

  // A command that the test left running (its wait given up, as Ctrl-C does
  // at the end) sees "go" and ends before its folder goes: without the
  // folder it would wait for "go" for ever.
  void await_commands_gone() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto any_in_dir = [this] {
      std::error_code ec;
      for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        std::error_code cwd_ec;
        if (fs::read_symlink(e.path() / "cwd", cwd_ec) == dir_) return true;
      }
      return false;
    };
    while (any_in_dir() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Sends bytes until the device takes no more; false when it takes them all.
  bool fill() {
    for (int i = 0; i < (1 << 20); ++i)
      if (!printer_.send('x')) return true;
    return false;
  }

  // Waits (in real time, with a generous deadline) until a file holds what
  // is expected.
  void await_file(const char* name, const std::string& want) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (read_bytes(dir_ / name) != want && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::optional<test::TempDir> temp_dir_;
  TestClock clock_;
  Printer printer_;
  fs::path dir_;
  fs::path old_;
  int reader_ = -1;
};

// A device or command that takes no byte is waited for ten seconds, then
// said not to respond; a try that must not wait asks the kernel for no time
// at all.
TEST_F(PrinterWaits, ADeviceThatTakesNothingIsWaitedForTenSeconds) {
  struct Case {
    const char* name;
    bool fifo;  // a FIFO whose reader reads nothing; otherwise a command
  };
  for (const Case& c :
       {Case{"a command that reads nothing", false}, Case{"a FIFO that nobody reads from", true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
      reader_ = ::open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader_, 0);
      printer_.set_destination((dir_ / "fifo").string());
    } else {
      printer_.set_destination(kNeverReads);
    }
    clock_.set_waits(TestClock::Waits::expire);
    const long start = clock_.now_ms();
    ASSERT_TRUE(fill());
    EXPECT_EQ(printer_.error(), "Not responding: it has taken nothing for 10 seconds");
    EXPECT_EQ(clock_.waits(), (std::vector<int>{10000}));
    EXPECT_EQ(clock_.now_ms() - start, 10000);
    EXPECT_TRUE(clock_.pauses().empty());

    EXPECT_FALSE(printer_.try_send('y'));
    EXPECT_EQ(clock_.waits().size(), 1U);  // no wait for the try
    EXPECT_EQ(clock_.now_ms() - start, 10000);
  }
}

// A driver whose poll says "ready" while its write says "busy": each time the
// wait rests 20 ms before it writes again instead of spinning, and the device
// is still said not to respond once the stall limit has gone by.
TEST_F(PrinterWaits, ADeviceThatSaysReadyButIsBusyIsTriedEveryTwentyMilliseconds) {
  printer_.set_destination(kNeverReads);
  while (printer_.try_send('x')) {
  }
  ASSERT_EQ(printer_.error().rfind("Not responding", 0), 0U) << printer_.error();
  std::size_t said_ready = 0;
  clock_.set_waits(TestClock::Waits::expire);
  clock_.on_wait([&](pollfd* fds, nfds_t, int) -> std::optional<int> {
    // The driver's false "ready", a good many times more than the stall
    // limit has room for if each costs its 20 ms.
    if (++said_ready > 2000) return std::nullopt;
    fds[0].revents = POLLOUT;
    return 1;
  });
  const long start = clock_.now_ms();
  ASSERT_TRUE(fill());
  EXPECT_EQ(printer_.error(), "Not responding: it has taken nothing for 10 seconds");
  EXPECT_EQ(clock_.now_ms() - start, 10000);
  ASSERT_FALSE(clock_.pauses().empty());
  for (const long ms : clock_.pauses()) ASSERT_EQ(ms, 20);
  EXPECT_EQ(clock_.pauses().size(), std::size_t{10000 / 20});
}

// Bytes that wait unread in a command's pipe count as not read after the
// stall limit from when they were written, and once the command has taken
// some, after the time the slowest printer (25 characters a second) needs to
// print those on top. The wait for keys meanwhile looks at the pipe again
// every kReadingLookMs, and at that limit.
TEST_F(PrinterWaits, BytesLeftUnreadAreToldAfterTheStallLimitAndThePrintingTime) {
  struct Case {
    const char* command;
    const char* read_first;  // what the command has written to "out" once it has read
    int limit;
  };
  const Case cases[] = {
      {"|exec 0<&-; while [ ! -e go ]; do sleep 0.02; done", nullptr, 10000},
      // three bytes taken: 120 ms at 25 characters a second
      {"|head -c 3 > out; while [ ! -e go ]; do sleep 0.02; done", "one", 10000 + 3 * 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TearDown();
    SetUp();
    printer_.set_destination(c.command);
    clock_.set_waits(TestClock::Waits::expire);
    for (const char ch : std::string("one\r\n")) ASSERT_TRUE(printer_.send(ch));
    if (c.read_first != nullptr) await_file("out", c.read_first);
    Watch watch;
    ASSERT_FALSE(printer_.due(watch));
    EXPECT_EQ(watch.timeout_ms, kReadingLookMs);
    EXPECT_GE(watch.fd, 0);  // and the command's end
    clock_.advance(c.limit - kReadingLookMs / 2);
    EXPECT_FALSE(printer_.due(watch));
    EXPECT_EQ(watch.timeout_ms, kReadingLookMs / 2);
    clock_.advance(kReadingLookMs / 2 - 1);
    EXPECT_FALSE(printer_.due(watch));
    EXPECT_EQ(watch.timeout_ms, 1);
    EXPECT_TRUE(printer_.flush());
    clock_.advance(1);
    EXPECT_TRUE(printer_.due(watch));
    EXPECT_FALSE(printer_.flush());
    EXPECT_EQ(printer_.error(), "Not responding: it has read nothing for 10 seconds");
    EXPECT_TRUE(clock_.waits().empty());
    // Told once: the stall limit again from now.
    EXPECT_FALSE(printer_.due(watch));
    EXPECT_EQ(watch.timeout_ms, kReadingLookMs);
    clock_.advance(10000 - 1);
    EXPECT_FALSE(printer_.due(watch));
    clock_.advance(1);
    EXPECT_TRUE(printer_.due(watch));
  }
}

// A command that takes part of a line some time after it was written, and
// then no more: the kernel does not say when it took them, so the pipe is
// looked at every kReadingLookMs while they wait, and the command is told not
// to respond at the limit the box names (the stall limit and the printing
// time of what it took, from when it took them), at most one look late and
// never early.
TEST_F(PrinterWaits, ACommandThatTakesPartOfALineLaterIsToldAtTheLimitFromThen) {
  printer_.set_destination(
      "|while [ ! -e start ]; do sleep 0.01; done; head -c 50 > out; "
      "while [ ! -e go ]; do sleep 0.02; done");
  const std::string line = "aaa" + std::string(77, ' ') + "\r\n";
  for (const char ch : line) ASSERT_TRUE(printer_.send(ch));
  const long start = clock_.now_ms();
  Watch watch;
  ASSERT_FALSE(printer_.due(watch));
  // Between this look and the next, it takes 50 bytes.
  std::ofstream(dir_ / "start").put('\n');
  await_file("out", line.substr(0, 50));
  constexpr long kLimit = 10000 + 50 * 40;
  for (int looks = 0; looks < 100 && !printer_.due(watch); ++looks) {
    ASSERT_GT(watch.timeout_ms, 0);
    ASSERT_LE(watch.timeout_ms, kReadingLookMs);
    clock_.advance(watch.timeout_ms);
  }
  const long told_at = clock_.now_ms() - start;
  EXPECT_GE(told_at, kLimit);
  EXPECT_LE(told_at, kLimit + kReadingLookMs);
  EXPECT_FALSE(printer_.flush());
  EXPECT_EQ(printer_.error(), "Not responding: it has read nothing for 12 seconds");
}

// A line sent once bytes have waited unread for the stall limit is told as
// well, at once; but not when the command has taken some since it was last
// looked at (the limit then runs from then, with the time to print them), or
// all of them.
TEST_F(PrinterWaits, ALineSentAfterTheStallLimitIsToldUnlessTheCommandTookSome) {
  struct Case {
    const char* command;
    const char* read_first;  // what the command has written to "out" once it has read
    bool told;
  };
  const Case cases[] = {
      {kNeverReads, nullptr, true},
      {"|while [ ! -e start ]; do sleep 0.01; done; head -c 3 > out; "
       "while [ ! -e go ]; do sleep 0.02; done",
       "one", false},
      {"|while [ ! -e start ]; do sleep 0.01; done; head -c 5 > out; "
       "while [ ! -e go ]; do sleep 0.02; done",
       "one\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TearDown();
    SetUp();
    printer_.set_destination(c.command);
    clock_.set_waits(TestClock::Waits::expire);
    for (const char ch : std::string("one\r\n")) ASSERT_TRUE(printer_.send(ch));
    if (c.read_first != nullptr) {
      std::ofstream(dir_ / "start").put('\n');
      await_file("out", c.read_first);
    }
    clock_.advance(10000);
    EXPECT_EQ(printer_.send('t'), !c.told);
    if (c.told) {
      EXPECT_EQ(printer_.error(), "Not responding: it has read nothing for 10 seconds");
    }
    EXPECT_TRUE(clock_.waits().empty());
  }
}

// A command that ends while a write waits for room in its full pipe is told
// at once, not after the stall limit.
TEST_F(PrinterWaits, ACommandThatEndsWhileAWriteWaitsIsToldAtOnce) {
  printer_.set_destination(kNeverReads);
  while (printer_.try_send('x')) {
  }
  clock_.on_wait([this](pollfd*, nfds_t, int) -> std::optional<int> {
    std::ofstream(dir_ / "go").put('\n');
    siginfo_t info{};
    (void)::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
    return std::nullopt;
  });
  const long start = clock_.now_ms();
  EXPECT_FALSE(printer_.send('y'));
  EXPECT_EQ(printer_.error(), "The command ended: exited with status 0");
  EXPECT_EQ(clock_.waits(), (std::vector<int>{10000}));
  EXPECT_EQ(clock_.now_ms(), start);
}

// The end of a page closes a command's input and waits ten seconds for it to
// end; one that does not is said not to respond and is waited for again at
// the next end of the page.
TEST_F(PrinterWaits, TheEndOfAPageWaitsTenSecondsForTheCommand) {
  printer_.set_destination("|cat > out; while [ ! -e go ]; do sleep 0.02; done");
  for (const char ch : std::string("page\r\n\f")) ASSERT_TRUE(printer_.send(ch));
  clock_.set_waits(TestClock::Waits::expire);
  const long start = clock_.now_ms();
  EXPECT_FALSE(printer_.end_job());
  EXPECT_EQ(printer_.error(),
            "Not responding: the command has not ended 10 seconds after its page");
  EXPECT_EQ(clock_.waits(), (std::vector<int>{10000}));
  EXPECT_EQ(clock_.now_ms() - start, 10000);

  std::ofstream(dir_ / "go").put('\n');
  clock_.set_waits(TestClock::Waits::arrive);  // it ends within the time
  EXPECT_TRUE(printer_.end_job()) << printer_.error();
  for (const int limit : clock_.waits()) EXPECT_EQ(limit, 10000);
  EXPECT_EQ(read_bytes(dir_ / "out"), "page\r\n\f");
}

// A command that has not ended after its page goes on by itself: it is not
// told again, the next page goes to a new command, and the descriptors of the
// one left are closed.
TEST_F(PrinterWaits, ThePageAfterOneNotEndedGoesToANewCommand) {
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = open_descriptors();
  printer_.set_destination("|while [ ! -e go ]; do sleep 0.02; done; cat >> out");
  for (const char ch : std::string("one\r\n\f")) ASSERT_TRUE(printer_.send(ch));
  clock_.set_waits(TestClock::Waits::expire);
  EXPECT_FALSE(printer_.end_job());
  Watch watch;
  EXPECT_FALSE(printer_.due(watch));
  EXPECT_TRUE(printer_.flush());
  clock_.set_waits(TestClock::Waits::real);
  for (const char ch : std::string("two\r\n\f")) ASSERT_TRUE(printer_.send(ch));
  std::ofstream(dir_ / "go").put('\n');
  EXPECT_TRUE(printer_.end_job()) << printer_.error();
  printer_.close();
  EXPECT_EQ(open_descriptors(), before);
  // Each command prints its page; which comes first is theirs to decide.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (read_bytes(dir_ / "out").size() < 12 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string out = read_bytes(dir_ / "out");
  EXPECT_TRUE(out == "one\r\n\ftwo\r\n\f" || out == "two\r\n\fone\r\n\f") << out;
}

// A spooler that fails at the end of its page is sent the whole job again by
// the next command; when that one takes none of it, the stall limit tells so,
// and what it did not take is still owed.
TEST_F(PrinterWaits, AJobSentAgainToACommandThatTakesNothingIsNotResponding) {
  // The first command reads the job and fails; the next reads nothing.
  printer_.set_destination(
      "|if [ -e once ]; then while [ ! -e go ]; do sleep 0.02; done; "
      "else : > once; cat > /dev/null; exit 1; fi");
  const std::string job(70000, 'x');  // more than a pipe holds
  std::size_t sent = 0;
  while (sent < job.size() && printer_.send(static_cast<unsigned char>(job[sent]))) ++sent;
  ASSERT_EQ(sent, job.size()) << printer_.error();
  EXPECT_FALSE(printer_.end_job());
  EXPECT_EQ(printer_.error(), "The command ended: exited with status 1");
  EXPECT_EQ(printer_.owed(), job.size());

  clock_.set_waits(TestClock::Waits::expire);
  EXPECT_FALSE(printer_.flush());
  EXPECT_EQ(printer_.error(), "Not responding: it has taken nothing for 10 seconds");
  EXPECT_GT(printer_.owed(), 0U);
  EXPECT_LT(printer_.owed(), job.size());
}

// Where the kernel gives no descriptor for the command's end (here: none is
// left for it), the wait for keys looks at the command every second while
// bytes it was sent wait unread and are not to be told of again, and at the
// next look at its pipe while they may yet count as not read.
TEST_F(PrinterWaits, WithoutADescriptorForItsEndTheCommandIsLookedAtEverySecond) {
  printer_.set_destination(kNeverReads);
  // Room for the pipe alone: the two lowest free descriptors, and no more.
  const int first_free = ::dup(0);
  const int second_free = ::dup(0);
  ::close(first_free);
  ::close(second_free);
  rlimit open_files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &open_files), 0);
  const rlimit pipe_only{static_cast<rlim_t>(std::max(first_free, second_free) + 1),
                         open_files.rlim_max};
  // The clock asked once before: the sanitizers' check of its first call
  // needs descriptors of its own.
  (void)now_ms();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &pipe_only), 0);
  const bool started = printer_.send('o');
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &open_files), 0);
  ASSERT_TRUE(started) << printer_.error();
  for (const char ch : std::string("ne\r\n")) ASSERT_TRUE(printer_.send(ch));

  Watch watch;
  ASSERT_FALSE(printer_.due(watch));
  EXPECT_EQ(watch.fd, -1);
  EXPECT_EQ(watch.timeout_ms, kReadingLookMs);
  printer_.ignore();  // left to the command, not told of again
  ASSERT_FALSE(printer_.due(watch));
  EXPECT_EQ(watch.fd, -1);
  EXPECT_EQ(watch.timeout_ms, 1000);
}

// A signal that ends the wait for the command at the end of its page early
// does not end the wait: it goes on for the rest of the ten seconds.
TEST_F(PrinterWaits, ASignalDoesNotEndTheWaitAtTheEndOfAPage) {
  printer_.set_destination("|cat > out; while [ ! -e go ]; do sleep 0.02; done");
  for (const char ch : std::string("page\r\n\f")) ASSERT_TRUE(printer_.send(ch));
  int waits = 0;
  clock_.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
    if (++waits == 1) {
      errno = EINTR;
      return -1;
    }
    std::ofstream(dir_ / "go").put('\n');
    siginfo_t info{};
    (void)::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
    return std::nullopt;
  });
  EXPECT_TRUE(printer_.end_job()) << printer_.error();
  EXPECT_EQ(clock_.waits(), (std::vector<int>{10000, 10000}));
  EXPECT_EQ(read_bytes(dir_ / "out"), "page\r\n\f");
}

// A signal that ends that wait a millisecond before its end: the last
// millisecond is waited for in the kernel too, not looked at in a loop.
TEST_F(PrinterWaits, TheLastMillisecondAtTheEndOfAPageIsWaitedFor) {
  printer_.set_destination("|cat > out; while [ ! -e go ]; do sleep 0.02; done");
  for (const char ch : std::string("page\r\n\f")) ASSERT_TRUE(printer_.send(ch));
  int waits = 0;
  clock_.on_wait([&](pollfd* fds, nfds_t count, int timeout_ms) -> std::optional<int> {
    if (++waits == 1) {
      clock_.advance(timeout_ms - 1);
      errno = EINTR;
      return -1;
    }
    // The last millisecond lasts until the command has ended, in real time.
    // (A loop that looked without waiting would never get here: it would
    // spin until the test is stopped.)
    std::ofstream(dir_ / "go").put('\n');
    return ::poll(fds, count, 20000);
  });
  EXPECT_TRUE(printer_.end_job()) << printer_.error();
  EXPECT_EQ(clock_.waits(), (std::vector<int>{10000, 1}));
  EXPECT_EQ(read_bytes(dir_ / "out"), "page\r\n\f");
}

// At the end of the stream the command is waited for as the program does it:
// the terminal given back, the input held, and the wait through the backend.
// The notice comes once it has taken a second; after that the wait has no
// time limit, and Ctrl-C ends it at once, before the notice as after it.
TEST_F(PrinterWaits, TheEndOfTheStreamTellsAfterASecondAndCtrlCEndsItAtOnce) {
  struct Case {
    const char* name;
    const char* command;
    // What happens at the wait with this number (from 1); 0: nothing.
    std::size_t go_at;       // the command may end then, and does within the wait
    std::size_t signal_at;   // Ctrl-C comes once it has begun
    std::vector<int> waits;  // the time limits asked
    long notice_at;          // when the notice came, from the start; -1: it did not
    long ended_at;           // when the wait ended, from the start
    bool interrupted;
    std::size_t unread;
  };
  const Case cases[] = {
      {"a command that reads everything and ends",
       "|cat > out; while [ ! -e go ]; do sleep 0.02; done",
       1,
       0,
       {1000},
       -1,
       0,
       false,
       0},
      {"a command that takes its time",
       "|while [ ! -e go ]; do sleep 0.02; done; exec cat > out",
       2,
       0,
       {1000, -1},
       1000,
       1000,
       false,
       0},
      {"Ctrl-C before the notice", kNeverReads, 0, 1, {1000}, -1, 0, true, 5},
      // The command may end then too: were Ctrl-C missed, its end would end
      // the wait that has no time limit.
      {"Ctrl-C after the notice", kNeverReads, 2, 2, {1000, -1}, 1000, 1000, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
    TerminalOpening opening = TerminalBackend::open(slave, slave);
    ASSERT_TRUE(opening.backend) << opening.error;
    TerminalBackend& terminal = *opening.backend;

    printer_.set_destination(c.command);
    for (const char ch : std::string("one\r\n")) ASSERT_TRUE(printer_.send(ch));
    terminal.shutdown();
    terminal.hold_input();
    clock_.set_waits(TestClock::Waits::expire);
    clock_.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
      const std::size_t n = clock_.waits().size();
      if (n == c.go_at) {
        std::ofstream(dir_ / "go").put('\n');
        clock_.set_waits(TestClock::Waits::arrive);
      }
      if (n == c.signal_at) {
        (void)::raise(SIGINT);
        clock_.set_waits(TestClock::Waits::real);  // the wait ends as the kernel ends it
      }
      return std::nullopt;
    });
    const long start = clock_.now_ms();
    long notice_at = -1;
    int notices = 0;
    const PrinterFinish end = printer_.finish(
        [&] {
          ++notices;
          notice_at = clock_.now_ms() - start;
        },
        true, [&](const Watch& watch) { return terminal.wait_held(watch); });
    EXPECT_EQ(clock_.now_ms() - start, c.ended_at);
    terminal.release_input(false);
    EXPECT_EQ(clock_.waits(), c.waits);
    EXPECT_EQ(notice_at, c.notice_at);
    EXPECT_EQ(notices, c.notice_at < 0 ? 0 : 1);
    EXPECT_EQ(end.waited, c.notice_at >= 0);
    EXPECT_EQ(end.interrupted, c.interrupted);
    EXPECT_EQ(end.unread, c.unread);
    EXPECT_EQ(end.problem, "");
    if (!c.interrupted) {
      EXPECT_EQ(read_bytes(dir_ / "out"), "one\r\n");
    }
    opening.backend.reset();
    ::close(slave);
    ::close(master);
  }
  // SIGINT as it was before the wait.
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Without waiting, the end of the stream leaves the command at once.
TEST_F(PrinterWaits, TheEndOfTheStreamWithoutWaitingAsksForNoTime) {
  printer_.set_destination(kNeverReads);
  for (const char ch : std::string("one\r\n")) ASSERT_TRUE(printer_.send(ch));
  clock_.set_waits(TestClock::Waits::expire);
  int notices = 0;
  const PrinterFinish end = printer_.finish([&] { ++notices; }, false);
  EXPECT_TRUE(clock_.waits().empty());
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(end.interrupted);
  EXPECT_EQ(end.unread, 5U);
}

}  // namespace
}  // namespace kelvaro::platform
