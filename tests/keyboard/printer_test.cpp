// Printer output to a file, through a command, and devices and commands that
// fail: none of them blocks the program, no line is lost without the box, and
// Retry after the fault is mended delivers every line once.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <numeric>
#include <optional>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/menu.hpp"
#include "platform/keycodes.hpp"
#include "platform/printer_device.hpp"
#include "tests/keyboard/keyboard_fixture.hpp"
#include "tests/support/box_answer.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_clock.hpp"
#include "tests/support/wait_status.hpp"

// While set, the program's own call that puts a new printer command in a
// process group of its own fails as it does when the command has got to its
// exec first (EACCES): then only the command's own call can do it.
bool g_command_execs_first = false;

extern "C" int setpgid(pid_t pid, pid_t pgid) {
  if (g_command_execs_first && pid != 0) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_setpgid, pid, pgid));
}

namespace kelvaro::test {
namespace {

namespace fs = std::filesystem;

std::string screen_text() {
  return screen_rows::screen_text(platform::screen());
}

class Printer : public KeyTest {
 protected:
  explicit Printer(platform::HeadlessBackend::Options options = {}) : KeyTest(options) {}

  void SetUp() override {
    KeyTest::SetUp();
    old_ = fs::current_path();
    dir_ = temp_dir_.emplace("kelvaro-lp").path();
    fs::current_path(dir_);
    ::unsetenv("KLVO_PRINTER");
    // As in the program: a closed pipe and a size limit are write errors.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    // The program's own stall limit; a test that waits it out moves the
    // clock instead of waiting.
    platform::printer().set_stall_limit_ms(platform::kStallLimitMs);
    clock_.reset();
  }
  void TearDown() override {
    // Lets a waiting command end, waited for in real time.
    std::ofstream(dir_ / "go").put('\n');
    let_end();
    clock_.reset();
    keyboard_reset();
    platform::printer().set_stall_limit_ms(platform::kStallLimitMs);
    platform::printer().set_job_kept(platform::kJobKept);
    ::unsetenv("KLVO_PRINTER");
    fs::current_path(old_);
    temp_dir_.reset();
    KeyTest::TearDown();
  }

  // A printer command that does `then` only once the test lets it (let_end):
  // by then what was sent to it is in its pipe, however fast the machine is.
  // After hold_end, the next one started waits again.
  static std::string once_let(const std::string& then) {
    return "|while [ ! -e die ]; do sleep 0.01; done; " + then;
  }
  void let_end() const { std::ofstream(dir_ / "die").put('\n'); }
  void hold_end() const { fs::remove(dir_ / "die"); }

  // Notes whether the box is up each time the program waits for a key.
  void watch_box() {
    backend.generate([this](const platform::Screen&) {
      if (answers_.empty()) return;
      backend.at_wait([this](const platform::Screen&) { seen_.push_back(screen_text()); });
      answer_box(backend, answers_.front());
      answers_.erase(answers_.begin());
    });
  }

  // Waits in real time, with a generous deadline, until `done` holds;
  // `between` runs between two looks and waits a little itself.
  static void wait_until(const std::function<bool()>& done, const std::function<void()>& between) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) between();
  }
  static void pause_a_little() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

  // Waits until the printer command has ended with bytes it never read (with
  // a stall limit long enough that only its end makes it due).
  static void await_command_end() {
    platform::Watch watch;
    wait_until([&watch] { return platform::printer().due(watch); },
               [&watch] {
                 pollfd pfd{watch.fd, POLLIN, 0};
                 (void)::poll(&pfd, watch.fd >= 0 ? 1 : 0, 100);
               });
  }

  // Waits until a file holds what is expected.
  void await_file(const char* name, const std::string& want) const {
    wait_until([&] { return read_bytes(dir_ / name) == want; }, pause_a_little);
  }

  // A command that ends before reading may do so only after the first line
  // has gone into its pipe: the box comes at a later write, or here.
  static void settle_until(const std::function<bool()>& done) {
    wait_until(done, [] {
      lpflush();
      pause_a_little();
    });
  }

  std::vector<std::uint16_t> answers_;
  std::vector<std::string> seen_;
  TestClock clock_;
  std::optional<TempDir> temp_dir_;
  fs::path dir_;
  fs::path old_;
};

// The stream goes to KLVO.PRN, to the file KLVO_PRINTER names (after what it
// holds) or to a command's input, with a carriage return before every line
// feed and nothing else changed; a file has each byte as soon as it is sent.
TEST_F(Printer, TheStreamGoesWhereItIsSentWithCrBeforeEveryLf) {
  const std::string stream = "AB\r\n\r\xE9\x80\xFF\r\n";
  const struct {
    const char* name;
    const char* printer;  // KLVO_PRINTER, nullptr: not set
    const char* file;     // where the stream is found
    const char* before;   // what the file held
    bool at_once;         // the bytes are there before the device is closed
  } cases[] = {
      {"KLVO.PRN", nullptr, "KLVO.PRN", "", true},
      {"a file, appended to", "paper.txt", "paper.txt", "old\n", true},
      {"a command's input", "|cat > piped.bin", "piped.bin", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.printer != nullptr) ::setenv("KLVO_PRINTER", c.printer, 1);
    if (*c.before != '\0') std::ofstream(dir_ / c.file) << c.before;
    lprints("AB\n");
    lprintc(13);
    lprints("");
    lprints("\xE9\x80\xFF");
    lprintc(10);
    if (c.at_once) {
      EXPECT_EQ(read_bytes(dir_ / c.file), c.before + stream);  // not kept back
    }
    keyboard_reset();  // closes the device (a command's input, and waits for it)
    EXPECT_EQ(read_bytes(dir_ / c.file), c.before + stream);
  }
}

constexpr std::uint16_t kRetryKey = 'r';
constexpr std::uint16_t kIgnoreKey = platform::keys::kEsc;

bool box_says(const std::string& screen, const std::string& words) {
  return screen.find("Printer error") != std::string::npos &&
         screen.find(words) != std::string::npos;
}

// Each fault: the box says what happened, the fault is mended while the box
// is up, and Retry delivers every line once, byte for byte.
TEST_F(Printer, RetryAfterTheFaultIsMendedDeliversEveryLineOnce) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> set_up;  // sets KLVO_PRINTER
    std::string first;                            // the first line's text
    const char* words;                            // what the box says
    std::function<void(const fs::path&)> mend;
    std::function<std::string(const fs::path&)> paper;
  };
  int reader = -1;
  rlimit open_files{};
  const auto fifo = [](const fs::path& d) {
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    ::setenv("KLVO_PRINTER", (d / "fifo").c_str(), 1);
  };
  const auto open_reader = [&reader](const fs::path& d) {
    reader = ::open((d / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  };
  const auto read_fifo = [&reader](const fs::path&) {
    std::string got;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(reader, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(reader);
    return got;
  };
  const std::string big(70000, 'x');  // more than a pipe holds
  const Case cases[] = {
      {"FIFO that nobody reads", fifo, "one", "nothing reads from this pipe", open_reader,
       read_fifo},
      // Its reader took a line, and went away.
      {"FIFO whose reader has gone",
       [&](const fs::path& d) {
         fifo(d);
         open_reader(d);
         lprints("zero\n");
         ::close(reader);
       },
       "one", "Nothing reads from it any more (broken pipe)", open_reader, read_fifo},
      {"command that does not read",
       [this](const fs::path&) {
         ::setenv("KLVO_PRINTER", "|while [ ! -e go ]; do sleep 0.02; done; exec cat > out", 1);
         // Its stall limit goes by without a wait.
         clock_.set_waits(TestClock::Waits::expire);
       },
       big, "Not responding: it has taken nothing for 10 seconds",
       [this](const fs::path& d) {
         std::ofstream(d / "go").put('\n');
         clock_.set_waits(TestClock::Waits::real);
       },
       [](const fs::path& d) { return read_bytes(d / "out"); }},
      {"command that is not there yet",
       [](const fs::path& d) {
         fs::create_directory(d / "bin");
         ::setenv("KLVO_PRINTER", ("|PATH=" + (d / "bin").string() + " kelvaro-lp > out").c_str(),
                  1);
       },
       "one", "command not found",
       [](const fs::path& d) {
         std::ofstream(d / "bin" / "kelvaro-lp") << "#!/bin/sh\nexec /bin/cat\n";
         fs::permissions(d / "bin" / "kelvaro-lp", fs::perms::owner_all);
       },
       [](const fs::path& d) { return read_bytes(d / "out"); }},
      // No descriptor left for the pipe to the command.
      {"command without descriptors for its pipe",
       [&open_files](const fs::path&) {
         ::setenv("KLVO_PRINTER", "|exec cat > out", 1);
         ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &open_files), 0);
         const int lowest_free = ::dup(0);
         ::close(lowest_free);
         rlimit none_more{static_cast<rlim_t>(lowest_free), open_files.rlim_max};
         ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_more), 0);
       },
       "one", "Too many open files",
       [&open_files](const fs::path&) { ::setrlimit(RLIMIT_NOFILE, &open_files); },
       [](const fs::path& d) { return read_bytes(d / "out"); }},
      {"file at its size limit",
       [](const fs::path& d) {
         ::setenv("KLVO_PRINTER", (d / "paper").c_str(), 1);
         rlimit small{4, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       "one two", "File too large",
       [](const fs::path&) {
         rlimit none{RLIM_INFINITY, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &none);
       },
       [](const fs::path& d) { return read_bytes(d / "paper"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.set_up(dir_);
    bool boxed = false;
    backend.at_wait([&](const platform::Screen&) {
      boxed = box_says(screen_text(), c.words);
      c.mend(dir_);
    });
    answer_box(backend, kRetryKey);
    lprints((c.first + "\n").c_str());
    settle_until([&] { return boxed; });
    lprints("two\n");
    EXPECT_TRUE(boxed) << screen_text();
    EXPECT_TRUE(backend.script_done());
    platform::printer().close();
    EXPECT_EQ(c.paper(dir_), c.first + "\r\ntwo\r\n");
  }
}

// A command that ends: the box tells how, in words, and no line goes into a
// pipe that nobody reads without it. The box comes when what it did not read
// is sent again (lpflush), with no line being printed: its answers are about
// those bytes.
TEST_F(Printer, ACommandThatEndsIsToldInWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"kelvaro-no-such-command", "The command could not start: command not found"},
      // A file without leave to run it, which no user has.
      {": > plain; ./plain", "The command could not start: command not executable"},
      {"false", "The command ended: exited with status 1"},
      {"exit 3", "The command ended: exited with status 3"},
      {"kill -9 $$", "The command ended: killed by signal 9"},
  };
  for (const auto& [command, words] : cases) {
    SCOPED_TRACE(command);
    TearDown();
    SetUp();
    ::setenv("KLVO_PRINTER", once_let(command).c_str(), 1);
    std::string shown;
    backend.at_wait([&](const platform::Screen&) { shown = screen_text(); });
    answer_box(backend, kIgnoreKey);
    lprints("one\n");
    let_end();
    settle_until([&] { return !shown.empty(); });
    EXPECT_TRUE(box_says(shown, words)) << shown;
    EXPECT_NE(shown.find("R  Retry: send the 5 bytes again"), std::string::npos) << shown;
    EXPECT_NE(shown.find("I  Ignore: drop them (Esc does the same)"), std::string::npos) << shown;
  }
}

// A command that reads one line and ends: each Retry starts it again with the
// lines it never read, so each line is printed once.
TEST_F(Printer, LinesACommandNeverReadArePrintedOnceByTheNextOne) {
  // A line longer than the pipe holds: a command can end while the bytes
  // owed from the one before are still being sent to it.
  const std::string big(70000, 'x');
  for (const std::string& text : {std::string("a\nb\nc\n"), "a\nb\n" + big + "\nc\n"}) {
    SCOPED_TRACE(text.size());
    TearDown();
    SetUp();
    ::setenv("KLVO_PRINTER", "|read -r line; printf '%s\\n' \"$line\" >> out", 1);
    answers_.assign(50, kRetryKey);
    watch_box();
    lprints(text.c_str());
    std::string want;
    for (const char c : text) want += c == '\n' ? std::string("\r\n") : std::string(1, c);
    settle_until([&] { return read_bytes(dir_ / "out") == want; });
    EXPECT_EQ(read_bytes(dir_ / "out").size(), want.size());
    EXPECT_TRUE(read_bytes(dir_ / "out") == want);
    ASSERT_FALSE(seen_.empty());
    EXPECT_TRUE(box_says(seen_.front(), "exited with status 0"));
  }
}

// A page that the spooler failed at its end is sent again whole; a command
// that then ends in the middle of it (the page is longer than a pipe holds)
// leaves what it never read to the next, which gets the rest of the page once
// and in order: also when that command first left its full pipe unread for
// the stall limit (the rest of the page still owed behind what waits in the
// pipe) and ended only then.
TEST_F(Printer, APageSentAgainReachesTheNextCommandInOrder) {
  struct Case {
    const char* name;
    const char* second;  // the second command
    bool stalls;         // it reads nothing until "go" is there, then ends
    std::size_t read;    // the bytes of the page it reads
  };
  const Case cases[] = {
      {"it reads a line and ends", "read -r line; exit 0", false, 6},
      {"it reads nothing for the stall limit, then ends",
       "while [ ! -e go ]; do sleep 0.02; done; exit 1", true, 0},
  };
  std::string page = "first\n";
  for (int i = 0; i < 100; ++i) page += std::string(999, static_cast<char>('a' + i % 26)) + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ::setenv("KLVO_PRINTER",
             ("|n=$(cat runs 2>/dev/null || echo 0); echo $((n+1)) > runs; case $n in "
              "0) cat >/dev/null; exit 1;; 1) " +
              std::string(c.second) + ";; *) exec cat > out;; esac")
                 .c_str(),
             1);
    platform::Printer& p = platform::printer();
    for (const char ch : page) ASSERT_TRUE(p.send(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(p.end_job());  // the spooler failed: the whole page is owed
    EXPECT_EQ(p.owed(), page.size());
    // The stall limit of the one that stalls goes by without a wait.
    if (c.stalls) clock_.set_waits(TestClock::Waits::expire);
    EXPECT_FALSE(p.end_job());  // the next one takes a line and ends, or stalls
    clock_.set_waits(TestClock::Waits::real);
    if (c.stalls) {
      EXPECT_NE(p.error().find("Not responding"), std::string::npos) << p.error();
      EXPECT_GT(p.owed(), 0U);  // what did not fit in its pipe
      p.set_stall_limit_ms(60000);
      std::ofstream(dir_ / "go").put('\n');
      await_command_end();
      EXPECT_FALSE(p.end_job());  // it ended without reading its pipe
      EXPECT_NE(p.error().find("exited with status 1"), std::string::npos) << p.error();
    }
    EXPECT_TRUE(p.end_job());
    EXPECT_TRUE(read_bytes(dir_ / "out") == page.substr(c.read)) << read_bytes(dir_ / "out").size();
  }
}

// A command that was left owing part of a page sent again (its pipe full at
// the stall limit) reads what its pipe holds and ends: what it is still owed
// makes the box due at once, and reaches the next command in order.
TEST_F(Printer, ACommandThatEndsWithBytesStillOwedToItIsDueAtOnce) {
  ::setenv("KLVO_PRINTER",
           "|n=$(cat runs 2>/dev/null || echo 0); echo $((n+1)) > runs; case $n in "
           "0) cat >/dev/null; exit 1;; 1) while [ ! -e go ]; do sleep 0.02; done; "
           "head -c 65536 > /dev/null; exit 0;; *) exec cat > out;; esac",
           1);
  std::string page = "first\n";
  for (int i = 0; i < 100; ++i) page += std::string(999, static_cast<char>('a' + i % 26)) + "\n";
  platform::Printer& p = platform::printer();
  for (const char ch : page) ASSERT_TRUE(p.send(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(p.end_job());  // the spooler failed: the whole page is owed
  clock_.set_waits(TestClock::Waits::expire);
  EXPECT_FALSE(p.end_job());  // the next one's pipe is full at the stall limit
  clock_.set_waits(TestClock::Waits::real);
  ASSERT_EQ(p.owed(), page.size() - 65536);
  std::ofstream(dir_ / "go").put('\n');
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT), 0);
  platform::Watch watch;
  EXPECT_TRUE(p.due(watch));
  EXPECT_FALSE(p.end_job());  // it ended owing
  EXPECT_TRUE(p.end_job());
  EXPECT_TRUE(read_bytes(dir_ / "out") == page.substr(65536)) << read_bytes(dir_ / "out").size();
}

// A device that fails: the box says so and names it, and is gone once
// answered. Retry once the fault is mended sends the rest of the line; Ignore
// drops the rest of the line's text, but the paper still goes to the next
// line: at once when the device takes the line end, else before the next
// line. A line of which nothing reached a device that still fails leaves no
// line end owed.
TEST_F(Printer, AnAnswerToTheBoxRetriesOrDropsTheRestOfTheLine) {
  const auto missing_directory = [](const fs::path& d) {
    ::setenv("KLVO_PRINTER", (d / "later" / "lp").c_str(), 1);
  };
  const auto directory_made = [](const fs::path& d) { fs::create_directory(d / "later"); };
  const auto size_limit = [](rlim_t limit) {
    return [limit](const fs::path& d) {
      ::setenv("KLVO_PRINTER", (d / "paper").c_str(), 1);
      rlimit small{limit, RLIM_INFINITY};
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    };
  };
  const auto limit_lifted = [](const fs::path&) {
    rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> fault;  // sets KLVO_PRINTER
    std::function<void(const fs::path&)> mend;
    const char* device;         // the file printed to
    const char* words;          // what the box says besides "Printer error"
    bool mended_before_answer;  // else only after the first line
    std::uint16_t answer;
    const char* after_first;  // the paper once the first line is done
    const char* after_next;
  };
  const Case cases[] = {
      {"device back before Retry", missing_directory, directory_made, "later/lp", "later/lp", true,
       kRetryKey, "hello world\r\n", "hello world\r\nnext\r\n"},
      {"device missing at Ignore", missing_directory, directory_made, "later/lp", "later/lp", false,
       kIgnoreKey, "", "next\r\n"},
      {"device back before Ignore", size_limit(5), limit_lifted, "paper", "File too large", true,
       kIgnoreKey, "hello\r\n", "hello\r\nnext\r\n"},
      {"device still failing", size_limit(5), limit_lifted, "paper", "File too large", false,
       kIgnoreKey, "hello", "hello\r\nnext\r\n"},
      {"nothing of the line printed", size_limit(0), limit_lifted, "paper", "File too large", false,
       kIgnoreKey, "", "next\r\n"},
      // The line end itself dropped: the paper still goes to the next line.
      {"line feed dropped", size_limit(12), limit_lifted, "paper", "File too large", true,
       kIgnoreKey, "hello world\r\r\n", "hello world\r\r\nnext\r\n"},
      // The box's letters in capitals answer it as well.
      {"R in capitals", missing_directory, directory_made, "later/lp", "later/lp", true, 'R',
       "hello world\r\n", "hello world\r\nnext\r\n"},
      {"I in capitals", size_limit(5), limit_lifted, "paper", "File too large", false, 'I', "hello",
       "hello\r\nnext\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    platform::screen().at(12, 40) = platform::Cell{'Q', 0x1F};
    c.fault(dir_);
    std::string shown;
    backend.at_wait([&](const platform::Screen&) {
      shown = screen_text();
      if (c.mended_before_answer) c.mend(dir_);
    });
    answer_box(backend, c.answer);
    lprints("hello world\n");
    c.mend(dir_);
    EXPECT_TRUE(box_says(shown, c.words)) << shown;
    // A line is being printed: the answers are about the rest of it.
    EXPECT_NE(shown.find("R  Retry: send the rest of the line again"), std::string::npos) << shown;
    EXPECT_NE(shown.find("I  Ignore: drop the rest of the line (Esc does the same)"),
              std::string::npos)
        << shown;
    EXPECT_EQ(platform::screen().at(12, 40), (platform::Cell{'Q', 0x1F}));  // the box is gone
    EXPECT_EQ(read_bytes(dir_ / c.device), c.after_first);
    lprints("next\n");
    EXPECT_EQ(read_bytes(dir_ / c.device), c.after_next);
    EXPECT_TRUE(backend.script_done());
  }
}

// The line end owed by a line whose rest was dropped goes before the next
// line, its carriage return first. When that too fails and is dropped, its
// line feed is not sent on its own, which would leave the carriage where it
// stands: the paper goes on with the next line's end, once it can.
TEST_F(Printer, ACarriageReturnOwedAndDroppedTakesItsLineFeedWithIt) {
  ::setenv("KLVO_PRINTER", (dir_ / "paper").c_str(), 1);
  rlimit small{5, RLIM_INFINITY};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  answer_box(backend, kIgnoreKey);
  lprints("hello world\n");
  EXPECT_EQ(read_bytes(dir_ / "paper"), "hello");
  backend.at_wait([](const platform::Screen&) {
    rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
  });
  answer_box(backend, kIgnoreKey);
  lprints("next\n");
  rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &none);
  EXPECT_EQ(read_bytes(dir_ / "paper"), "hello\r\n");
  EXPECT_TRUE(backend.script_done());
}

// A typist who types on without looking never answers the box: the keys on
// their way when it is shown, and every key that follows the one before it
// by less than a second, wait for the field, in order and as typed, and the
// box tells how many. Only a key after a pause answers; a key after a pause
// that is not one of the box's waits as well. The bell rings when the box
// comes while keys are being typed.
TEST_F(Printer, KeysTypedOnWithoutLookingWaitForTheField) {
  using platform::keys::kEsc;
  using platform::keys::kF1;
  struct Case {
    const char* name;
    std::vector<std::uint16_t> on_way;                  // arrived with the key read before the box
    long box_after_ms;                                  // the box comes so long after that key
    std::vector<std::pair<long, std::uint16_t>> typed;  // each key's gap after the one before
    std::string paper;                                  // what the line that brought the box left
    std::vector<std::uint16_t> held;                    // read after the box, in order
    const char* count;  // what the box says of them (empty: nothing)
    bool bell;
  };
  const Case cases[] = {
      {"on their way",
       {'r', 'i', 'x'},
       0,
       {{1500, 'r'}},
       "one\r\n",
       {'r', 'i', 'x'},
       "3 typed keys kept for the line; pause, then answer",
       true},
      {"a run of typing, answers among it",
       {},
       0,
       {{150, 'i'}, {80, kEsc}, {999, 'R'}, {5, kF1}, {1000, 'r'}},
       "one\r\n",
       {'i', kEsc, 'R', kF1},
       "4 typed keys kept for the line; pause, then answer",
       true},
      {"a key after a pause that is not the box's, then its run",
       {},
       2000,
       {{1200, 'x'}, {200, 'i'}, {1000, 'r'}},
       "one\r\n",
       {'x', 'i'},
       "2 typed keys kept for the line; pause, then answer",
       false},
      {"the box long after the last key: the first key answers",
       {},
       5000,
       {{0, kEsc}},
       "\r\n",
       {},
       "",
       false},
      {"Esc after a pause drops the line, the run before it kept",
       {},
       0,
       {{100, 'a'}, {1000, kEsc}},
       "\r\n",
       {'a'},
       "1 typed key kept for the line; pause, then answer",
       true},
  };
  static std::vector<std::pair<std::uint16_t, bool>> read_after;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ::setenv("KLVO_PRINTER", (dir_ / "later" / "lp").c_str(), 1);
    std::vector<std::uint16_t> first = {'q'};
    first.insert(first.end(), c.on_way.begin(), c.on_way.end());
    backend.type_ahead(first);
    ASSERT_EQ(getxch(), 'q');  // the field's last key before the box
    clock_.advance(c.box_after_ms);
    std::string shown;
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      if (i + 1 == c.typed.size()) {
        backend.at_wait([&](const platform::Screen&) {
          shown = screen_text();
          fs::create_directory(dir_ / "later");
        });
      }
      backend.type_after(c.typed[i].first, c.typed[i].second);
    }
    const std::size_t bells = backend.bells().size();
    lprints("one\n");
    EXPECT_TRUE(backend.script_done());
    EXPECT_EQ(read_bytes(dir_ / "later" / "lp"), c.paper);
    if (*c.count != '\0') {
      // Just above the box's first choice, which stays whole.
      const std::size_t at = shown.find(c.count);
      ASSERT_NE(at, std::string::npos) << shown;
      const std::size_t below = shown.find('\n', at) + 1;
      EXPECT_NE(shown.substr(below, shown.find('\n', below) - below).find("R  Retry:"),
                std::string::npos)
          << shown;
    } else {
      EXPECT_EQ(shown.find("kept for the line"), std::string::npos) << shown;
    }
    EXPECT_EQ(backend.bells().size() - bells, c.bell ? 1U : 0U);
    read_after.clear();
    setkeyfilter([](std::uint16_t key, bool pasted) {
      read_after.emplace_back(key, pasted);
      return key;
    });
    std::vector<std::pair<std::uint16_t, bool>> want;
    for (const std::uint16_t key : c.held) {
      EXPECT_EQ(getxch(), key);
      EXPECT_EQ(_kbinfo.key_source, 0);
      want.emplace_back(key, false);  // as typed, not pasted
    }
    EXPECT_EQ(read_after, want);
    setkeyfilter(nullptr);
    backend.type('z');
    EXPECT_EQ(getxch(), 'z');  // nothing more was held
  }
}

// A paste while the box is up is held for the line, and so is a key typed
// on after it: the box counts the keys, not the paste's end.
TEST_F(Printer, TheBoxCountsThePastedKeysItHoldsNotThePastesEnd) {
  ::setenv("KLVO_PRINTER", (dir_ / "later" / "lp").c_str(), 1);
  backend.paste("ab");
  backend.type_after(100, 'x');
  std::string shown;
  backend.at_wait([&](const platform::Screen&) {
    shown = screen_text();
    fs::create_directory(dir_ / "later");
  });
  answer_box(backend, kRetryKey);
  lprints("one\n");
  EXPECT_NE(shown.find("3 typed keys kept for the line; pause, then answer"), std::string::npos)
      << shown;
  EXPECT_EQ(read_bytes(dir_ / "later" / "lp"), "one\r\n");
  for (const unsigned char key : {'a', 'b', 'x'}) EXPECT_EQ(getxch() & 0xFF, key);
}

// Keys held by one box and not read yet are still held when the next box
// comes (Retry failed again): it tells their count as soon as it is shown.
TEST_F(Printer, TheNextBoxTellsTheKeysStillHeldAtOnce) {
  ::setenv("KLVO_PRINTER", (dir_ / "later" / "lp").c_str(), 1);
  backend.type_ahead({'q', 'a', 'b'});
  ASSERT_EQ(getxch(), 'q');
  std::string shown;
  backend.type_after(1500, kRetryKey);
  backend.at_wait([&](const platform::Screen&) {
    shown = screen_text();
    fs::create_directory(dir_ / "later");
  });
  backend.type_after(1500, kRetryKey);
  lprints("one\n");
  EXPECT_TRUE(backend.script_done());
  EXPECT_TRUE(box_says(shown, "2 typed keys kept for the line; pause, then answer")) << shown;
  EXPECT_EQ(read_bytes(dir_ / "later" / "lp"), "one\r\n");
  for (const unsigned char key : {'a', 'b'}) EXPECT_EQ(getxch() & 0xFF, key);
}

// The box reads its answer through the key reader: hot keys such as the help
// key work there (with the printer's help category), and the mouse answers.
TEST_F(Printer, TheBoxTakesHotKeysAndTheMouse) {
  fs::path device = dir_ / "later" / "lp";
  ::setenv("KLVO_PRINTER", device.c_str(), 1);
  static std::int16_t help_seen = 0;
  static int hot_calls = 0;
  hot_calls = 0;
  setonkey(
      platform::keys::kF1,
      [] {
        ++hot_calls;
        help_seen = _winfo.help;
      },
      0);
  answer_box(backend, platform::keys::kF1);
  answer_box(backend, kIgnoreKey);
  lprints("one\n");
  EXPECT_EQ(hot_calls, 1);
  EXPECT_EQ(help_seen, kPrinterHelp);
  EXPECT_EQ(_winfo.help, 0);  // the category in force before is back
}

// A hot key run in the box counts as a pause, and the keys the box held are
// read after it without being typed anew: a box that comes at once after
// them finds no typing going on and rings no bell, whether keys were held
// or not.
TEST_F(Printer, KeysHeldAcrossAHotKeyAreNoTypingForTheNextBox) {
  ::setenv("KLVO_PRINTER", (dir_ / "later" / "lp").c_str(), 1);
  // The hot key answers the box itself: Ignore, from the queue.
  setonkey(
      platform::keys::kF1, [] { kbput(platform::char_key('i')); }, 0);
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a key held" : "no key held");
    backend.type('q');
    ASSERT_EQ(getxch(), 'q');
    if (held) backend.type_after(100, 'a');
    answer_box(backend, platform::keys::kF1);
    lprints("one\n");
    if (held) {
      EXPECT_EQ(getxch(), 'a');
    }
    const std::size_t bells = backend.bells().size();
    answer_box(backend, kIgnoreKey);
    lprints("two\n");
    EXPECT_EQ(backend.bells().size(), bells);
    EXPECT_TRUE(backend.script_done());
  }
}

// Ignore drops only the rest of the line being printed. What earlier lines
// still owe (and what of this line went out before the failing byte) is sent
// first, as Retry would, and the line is still ended on paper (an empty line
// when nothing of it got there).
TEST_F(Printer, IgnoreSendsWhatEarlierLinesOweFirst) {
  struct Case {
    const char* name;
    const char* before;   // printed while the command still runs
    const char* failing;  // the line at which the box comes
    const char* paper;
  };
  const Case cases[] = {
      {"the line before is owed", "aaa\n", "bbb\n", "aaa\r\n\r\nccc\r\n"},
      {"this line's start is owed too", "aaa\nbb", "b\n", "aaa\r\nbb\r\nccc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    platform::printer().set_stall_limit_ms(60000);
    ::setenv("KLVO_PRINTER",
             once_let("if [ -e ok ]; then exec cat >> out.txt; else exit 3; fi").c_str(), 1);
    lprints(c.before);
    let_end();
    await_command_end();
    std::string shown;
    backend.at_wait([&](const platform::Screen&) {
      shown = screen_text();
      std::ofstream(dir_ / "ok").put('\n');
    });
    answer_box(backend, kIgnoreKey);
    lprints(c.failing);
    lprints("ccc\n");
    const std::size_t lost = platform::printer().finish().lines_lost;
    EXPECT_TRUE(box_says(shown, "exited with status 3")) << shown;
    EXPECT_NE(shown.find("bytes not yet printed are sent first"), std::string::npos) << shown;
    EXPECT_EQ(read_bytes(dir_ / "out.txt"), c.paper);
    EXPECT_EQ(lost, 1U);
    EXPECT_TRUE(backend.script_done());
  }
}

// The lines of a session that did not reach the paper are counted, each
// once, however many times its bytes were given up on. A line of which only
// blanks or the line end were dropped by Ignore counts as printed (the paper
// still goes to the next line); one whose line end never reached the printer
// does not, as the next line then starts where it stopped.
TEST_F(Printer, TheLinesNotPrintedAreCountedOnce) {
  struct Case {
    const char* name;
    std::function<void()> session;
    std::size_t lost;
  };
  const auto printer_to = [](const std::string& destination) {
    ::setenv("KLVO_PRINTER", destination.c_str(), 1);
  };
  const Case cases[] = {
      {"everything printed",
       [&] {
         printer_to("|cat > out");
         lprints("one\ntwo\n");
       },
       0},
      {"a line dropped by Ignore",
       [&] {
         printer_to((dir_ / "later" / "lp").string());
         lprints("one\n");
       },
       1},
      {"only blanks and the line end dropped",
       [&] {
         printer_to((dir_ / "paper").string());
         rlimit small{5, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &small);
         lprints("hello     \n");
         rlimit none{RLIM_INFINITY, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &none);
       },
       0},
      {"only the line's last letter dropped",
       [&] {
         printer_to((dir_ / "paper").string());
         rlimit small{4, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &small);
         lprints("hello\n");
         rlimit none{RLIM_INFINITY, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &none);
       },
       1},
      {"two lines dropped, the device taking no line end in their place",
       [&] {
         printer_to((dir_ / "paper").string());
         rlimit none_at_all{0, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &none_at_all);
         lprints("one\ntwo\n");
         rlimit none{RLIM_INFINITY, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &none);
       },
       2},
      {"two lines never read",
       [&] {
         printer_to("|exit 3");
         lprints("one\ntwo\n");
       },
       2},
      {"a line ignored, the one before it given up at the end",
       [&] {
         printer_to("|exit 3");
         lprints("aaa\n");
         await_command_end();
         lprints("bbb\n");
         await_command_end();
         lpflush();
       },
       2},
      {"a line partly owed, its rest ignored, then its start given up",
       [&] {
         printer_to("|exit 3");
         lprints("aaa\nbb");
         await_command_end();
         lprints("b\n");
         await_command_end();
         lpflush();
       },
       2},
      // A typed line of 82 bytes ("aaa", blanks, CR, LF), of which the
      // command takes 50 and leaves the rest, its end among them, unread.
      {"the end of a line never read",
       [&] {
         printer_to(once_let("head -c 50 > /dev/null"));
         lprints(("aaa" + std::string(77, ' ') + "\n").c_str());
         let_end();
       },
       1},
      {"the end of one line and all of the next never read",
       [&] {
         printer_to(once_let("head -c 50 > /dev/null"));
         lprints(("aaa" + std::string(77, ' ') + "\n").c_str());
         lprints(("bbb" + std::string(77, ' ') + "\n").c_str());
         let_end();
       },
       2},
      {"an empty line never read",
       [&] {
         printer_to(once_let("exit 3"));
         lprints((std::string(80, ' ') + "\n").c_str());
         let_end();
       },
       1},
      {"a line given up, then its rest never read",
       [&] {
         printer_to("|while [ ! -e go ]; do sleep 0.02; done; exit 3");
         lprints("one");
         std::ofstream(dir_ / "go").put('\n');
         await_command_end();
         lpflush();
         fs::remove(dir_ / "go");
         lprints("two");
         std::ofstream(dir_ / "go").put('\n');
         await_command_end();
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    platform::printer().set_stall_limit_ms(60000);
    // Every box is answered with Esc, that is Ignore.
    backend.generate(
        [this](const platform::Screen&) { answer_box(backend, platform::keys::kEsc); });
    c.session();
    EXPECT_EQ(platform::printer().finish().lines_lost, c.lost);
    EXPECT_EQ(platform::printer().finish().lines_lost, 0U);  // counted once for the session
  }
}

// How long bytes may wait unread in a command's pipe: the stall limit from
// when the command last took something (or from when they were written into
// an empty pipe), and beyond that the time the slowest printer needs for
// what it has taken.
TEST(ReadingWatch, BytesThatWaitUnreadCountAsNotReadOnlyAfterTheStallLimit) {
  constexpr int kStall = 10000;
  struct Step {
    long at;
    long wrote;   // bytes written (or -1)
    long unread;  // what the pipe holds (or -1)
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    long deadline;
  };
  const Case cases[] = {
      {"nothing written", {}, -1},
      {"all taken", {{0, 82, -1}, {50, -1, 0}}, -1},
      {"nothing taken", {{0, 82, -1}, {9000, -1, 82}, {20000, -1, 82}}, 10000},
      {"written into a pipe emptied long ago", {{0, 82, -1}, {50, -1, 0}, {60000, 82, -1}}, 70000},
      {"a reader that took 50 bytes and stopped", {{0, 132, -1}, {100, -1, 82}}, 12100},
      {"a reader busy printing a large paste at 25 characters a second",
       {{0, 4100, -1}, {100, -1, 0}, {30000, 82, -1}, {100000, -1, 82}},
       174100},
      {"a steady reader, a byte every 40 ms",
       {{0, 82, -1}, {40, -1, 81}, {80, -1, 80}, {120, -1, 79}},
       120 + 40 + kStall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ReadingWatch w;
    for (const Step& s : c.steps) {
      if (s.wrote >= 0) w.wrote(static_cast<std::size_t>(s.wrote), s.at);
      if (s.unread >= 0) w.saw(static_cast<std::size_t>(s.unread), s.at);
    }
    EXPECT_EQ(w.deadline(kStall), c.deadline);
  }
  // Told once, the bytes that wait are not reported again; bytes written
  // after them are.
  platform::ReadingWatch w;
  w.wrote(82, 0);
  w.restart(10000, /*told=*/true);
  EXPECT_EQ(w.deadline(kStall), -1);
  w.wrote(82, 15000);
  EXPECT_EQ(w.deadline(kStall), 25000);
}

// While the key reader waits, the box comes as soon as the printer needs the
// user: a command that ends with bytes it never read, or that leaves them
// unread for the stall limit (the wait for keys looks at the pipe every
// kReadingLookMs, and asks the kernel for the rest of the limit at its end;
// the time goes by on the test's clock). A command that has read everything
// is not watched at all.
TEST_F(Printer, TheBoxComesWhileKeysAreAwaited) {
  struct Case {
    std::string command;
    int stall_ms;
    const char* words;       // what the box says; nullptr: no box
    const char* read_first;  // what the command has written to "out" once it has read
    int waited_ms;           // the waits for keys' time, in all; 0: the command's end is waited for
  };
  constexpr int kStall = platform::kStallLimitMs;
  const Case cases[] = {
      {once_let("exit 3"), 60000, "The command ended: exited with status 3", nullptr, 0},
      {once_let("kelvaro-no-such-command"), 60000, "The command could not start: command not found",
       nullptr, 0},
      {"|exec 0<&-; while [ ! -e go ]; do sleep 0.02; done", kStall,
       "Not responding: it has read nothing for 10 seconds", nullptr, 10000},
      {"|while [ ! -e go ]; do sleep 0.02; done; exec cat", kStall,
       "Not responding: it has read nothing for 10 seconds", nullptr, 10000},
      // Three bytes taken: on top, the 120 ms they take at 25 characters a second.
      {"|head -c 3 > out; while [ ! -e go ]; do sleep 0.02; done", kStall,
       "Not responding: it has read nothing for 10 seconds", "one", 10000 + 3 * 40},
      {"|exec cat > out", kStall, nullptr, "one\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TearDown();
    SetUp();
    platform::printer().set_stall_limit_ms(c.stall_ms);
    if (c.waited_ms > 0) clock_.set_waits(TestClock::Waits::expire);
    ::setenv("KLVO_PRINTER", c.command.c_str(), 1);
    ASSERT_NE(wopen(5, 5, 7, 30, BT_SINGLE, 0x1F, 0x1F), 0);
    lpwatch(true, nullptr, nullptr);
    lprints("one\n");
    let_end();
    if (c.read_first != nullptr) await_file("out", c.read_first);
    std::string shown;
    backend.idle().at_wait([&](const platform::Screen&) {
      shown = screen_text();
      hold_end();  // the command that Ignore starts to send the line again
    });
    answer_box(backend, kIgnoreKey).type('z');
    const std::uint16_t key = getxch();
    if (c.waited_ms > 0) {
      ASSERT_FALSE(clock_.waits().empty());
      EXPECT_EQ(std::accumulate(clock_.waits().begin(), clock_.waits().end(), 0), c.waited_ms);
      EXPECT_LE(*std::max_element(clock_.waits().begin(), clock_.waits().end()),
                platform::kReadingLookMs);
    }
    if (c.words != nullptr) {
      EXPECT_TRUE(box_says(shown, c.words)) << shown;
      EXPECT_EQ(key, 'z');  // the box took Esc
    } else {
      EXPECT_EQ(shown.find("Printer error"), std::string::npos) << shown;
      EXPECT_EQ(key, kIgnoreKey);
      EXPECT_TRUE(backend.watch().empty());
    }
  }
}

// A command that takes part of a line a while after it was written, and
// then no more: the box comes while keys are awaited at the limit it names,
// counted from when the command took them (the stall limit and 50 bytes at
// 25 characters a second), and not a stall limit later.
TEST_F(Printer, TheStallBoxComesAtTheLimitItNames) {
  ::setenv("KLVO_PRINTER",
           "|while [ ! -e start ]; do sleep 0.01; done; head -c 50 > out; "
           "while [ ! -e go ]; do sleep 0.02; done",
           1);
  ASSERT_NE(wopen(5, 5, 7, 30, BT_SINGLE, 0x1F, 0x1F), 0);
  lpwatch(true, nullptr, nullptr);
  const std::string line = "aaa" + std::string(77, ' ');
  lprints((line + "\n").c_str());
  clock_.set_waits(TestClock::Waits::expire);  // the time goes by at once
  bool started = false;
  clock_.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
    if (!started) {
      // It takes 50 bytes during the first wait for a key.
      started = true;
      std::ofstream(dir_ / "start").put('\n');
      await_file("out", line.substr(0, 50));
    }
    return std::nullopt;
  });
  const long start = clock_.now_ms();
  long box_at = -1;
  std::string shown;
  backend.idle().at_wait([&](const platform::Screen&) {
    box_at = clock_.now_ms() - start;
    shown = screen_text();
  });
  backend.type(kIgnoreKey).type('z');
  EXPECT_EQ(getxch(), 'z');
  EXPECT_TRUE(box_says(shown, "Not responding: it has read nothing for 12 seconds")) << shown;
  constexpr long kLimit = platform::kStallLimitMs + 50 * platform::kSlowestByteMs;
  EXPECT_GE(box_at, kLimit);
  EXPECT_LE(box_at, kLimit + platform::kReadingLookMs);
}

// Retry in the box of a command that has read nothing gives it the stall
// limit again, from then: when it still reads nothing, the box comes back.
TEST_F(Printer, RetryGivesACommandThatReadsNothingTheStallLimitAgain) {
  ::setenv("KLVO_PRINTER", "|while [ ! -e go ]; do sleep 0.02; done; exec cat > out", 1);
  ASSERT_NE(wopen(5, 5, 7, 30, BT_SINGLE, 0x1F, 0x1F), 0);
  lpwatch(true, nullptr, nullptr);
  lprints("one\n");
  clock_.set_waits(TestClock::Waits::expire);  // each stall limit goes by at once
  int boxes = 0;
  const auto count_box = [&](const platform::Screen&) {
    if (box_says(screen_text(), "Not responding: it has read nothing for")) ++boxes;
  };
  answer_box(backend.idle().at_wait(count_box), kRetryKey);
  answer_box(backend.idle().at_wait(count_box), kIgnoreKey).type('z');
  EXPECT_EQ(getxch(), 'z');
  EXPECT_EQ(boxes, 2);
  // Each box a stall limit after the last.
  EXPECT_EQ(std::accumulate(clock_.waits().begin(), clock_.waits().end(), 0),
            2 * platform::kStallLimitMs);
  clock_.set_waits(TestClock::Waits::real);
  std::ofstream(dir_ / "go").put('\n');
  platform::printer().close();
  EXPECT_EQ(read_bytes(dir_ / "out"), "one\r\n");  // Ignore left the line to it
}

// Where no line is being printed (the box that comes while keys are
// awaited), the box's answers say what they do with what is owed: Retry
// sends the bytes again, and one Ignore drops them (they are not printed
// once the printer works again, and count as not printed). With nothing
// owed (a command that reads nothing), Retry waits for it again and Ignore
// goes on without waiting, leaving the line to it.
TEST_F(Printer, WhereNoLineIsBeingPrintedTheBoxSpeaksOfWhatIsOwed) {
  struct Case {
    const char* name;
    std::string command;
    bool stalls;  // it reads nothing: the box comes at the stall limit
    std::uint16_t answer;
    std::vector<std::string> shown;  // what the box says
    const char* paper;               // what the command has printed at the end
    std::size_t lost;
  };
  // It ends without reading; once the file "ok" is there, the next one prints.
  const std::string mended = once_let("if [ -e ok ]; then exec cat >> out; else exit 3; fi");
  const std::vector<std::string> owed = {"5 bytes are not printed yet",
                                         "R  Retry: send the 5 bytes again",
                                         "I  Ignore: drop them (Esc does the same)"};
  const Case cases[] = {
      {"a command that ended without reading, Ignore", mended, false, kIgnoreKey, owed, "", 1},
      {"a command that ended without reading, Retry", mended, false, kRetryKey, owed, "aaa\r\n", 0},
      {"a command that reads nothing, Ignore",
       "|while [ ! -e go ]; do sleep 0.02; done; exec cat > out",
       true,
       kIgnoreKey,
       {"R  Retry: wait for it again", "I  Ignore: go on without waiting (Esc does the same)"},
       "aaa\r\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    platform::printer().set_stall_limit_ms(c.stalls ? platform::kStallLimitMs : 60000);
    if (c.stalls) clock_.set_waits(TestClock::Waits::expire);  // the limit goes by at once
    ::setenv("KLVO_PRINTER", c.command.c_str(), 1);
    ASSERT_NE(wopen(5, 5, 7, 30, BT_SINGLE, 0x1F, 0x1F), 0);
    lpwatch(true, nullptr, nullptr);
    lprints("aaa\n");
    if (!c.stalls) {
      let_end();
      await_command_end();
    }
    std::string shown;
    backend.idle().at_wait([&](const platform::Screen&) {
      shown = screen_text();
      std::ofstream(dir_ / "ok").put('\n');  // the printer works again
    });
    answer_box(backend, c.answer).type('z');
    EXPECT_EQ(getxch(), 'z');  // one answer, and no other box
    for (const std::string& words : c.shown) EXPECT_TRUE(box_says(shown, words)) << shown;
    EXPECT_EQ(shown.find("the rest of the line"), std::string::npos) << shown;
    clock_.set_waits(TestClock::Waits::real);
    std::ofstream(dir_ / "go").put('\n');
    EXPECT_EQ(platform::printer().finish().lines_lost, c.lost);
    EXPECT_EQ(read_bytes(dir_ / "out"), c.paper);
  }
}

// The box comes only while the window that asked for it is the active one:
// not over a dialog opened on top of it, and then at once when the dialog
// has closed. The hot keys that must not act in it are taken aside around it.
TEST_F(Printer, TheBoxWaitsUntilNoDialogIsOverTheWatchedWindow) {
  static int aside = 0;
  static int back = 0;
  aside = back = 0;
  platform::printer().set_stall_limit_ms(60000);
  ::setenv("KLVO_PRINTER", once_let("exit 3").c_str(), 1);
  ASSERT_NE(wopen(5, 5, 7, 30, BT_SINGLE, 0x1F, 0x1F), 0);
  lpwatch(
      true, [] { ++aside; }, [] { ++back; });
  lprints("one\n");
  let_end();
  await_command_end();

  ASSERT_NE(wopen(18, 5, 20, 30, BT_SINGLE, 0x1F, 0x1F), 0);  // a dialog over it
  std::string shown;
  backend.idle().at_wait([&](const platform::Screen&) { shown = screen_text(); }).type('z');
  EXPECT_EQ(getxch(), 'z');
  EXPECT_EQ(shown.find("Printer error"), std::string::npos) << shown;
  EXPECT_TRUE(backend.watch().empty());
  EXPECT_EQ(aside, 0);

  wclose();
  backend.idle().at_wait([&](const platform::Screen&) {
    shown = screen_text();
    hold_end();  // the command that Ignore starts to send the line again
  });
  answer_box(backend, kIgnoreKey).type('y');
  EXPECT_EQ(getxch(), 'y');
  EXPECT_TRUE(box_says(shown, "exited with status 3")) << shown;
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(back, 1);
}

// The watch is of the window active when it begins: begun with none open, it
// watches none, and a window opened afterwards does not bring up the box.
TEST_F(Printer, AWatchBegunWithNoWindowOpenBringsNoBox) {
  platform::printer().set_stall_limit_ms(60000);
  ::setenv("KLVO_PRINTER", once_let("exit 3").c_str(), 1);
  ASSERT_EQ(_winfo.active, nullptr);
  lpwatch(true, nullptr, nullptr);
  lprints("one\n");
  let_end();
  await_command_end();

  std::string shown;
  backend.idle().at_wait([&](const platform::Screen&) { shown = screen_text(); }).type('z');
  EXPECT_EQ(getxch(), 'z');
  ASSERT_NE(wopen(5, 5, 7, 30, BT_SINGLE, 0x1F, 0x1F), 0);
  backend.idle().at_wait([&](const platform::Screen&) { shown += screen_text(); }).type('y');
  EXPECT_EQ(getxch(), 'y');
  EXPECT_EQ(shown.find("Printer error"), std::string::npos) << shown;
  EXPECT_TRUE(backend.watch().empty());
}

class MousePrinter : public Printer {
 protected:
  MousePrinter() : Printer({.mouse = true}) {}
};

TEST_F(MousePrinter, AClickAnswersTheBox) {
  ASSERT_NE(msinit(), 0);
  fs::path device = dir_ / "later" / "lp";
  ::setenv("KLVO_PRINTER", device.c_str(), 1);
  // Menus taking the mouse: a click on the Retry line.
  mssupport(2);
  backend.at_wait([&](const platform::Screen&) { fs::create_directory(dir_ / "later"); });
  backend.mouse_move(9 + 1 + 4, 20).click(0);
  lprints("one\n");
  EXPECT_EQ(read_bytes(device), "one\r\n");
  // As the program has it: a right click is Esc, that is Ignore.
  mssupport(3);
  platform::printer().close();
  fs::remove_all(dir_ / "later");
  backend.click(1);
  lprints("two\n");
  EXPECT_FALSE(fs::exists(device));
  EXPECT_TRUE(backend.script_done());
}

// Whatever the mouse level, the box counts as shown before it waits, so that
// a key typed after it came answers it and only what was on its way waits.
TEST_F(MousePrinter, TheBoxIsShownBeforeItWaitsWithEveryMouseLevel) {
  ASSERT_NE(msinit(), 0);
  for (const int level : {1, 2, 3}) {
    for (const bool on_way : {false, true}) {
      SCOPED_TRACE(std::to_string(level) + (on_way ? ", a key on its way" : ""));
      TearDown();
      SetUp();
      ASSERT_NE(msinit(), 0);
      mssupport(level);
      ::setenv("KLVO_PRINTER", (dir_ / "later" / "lp").c_str(), 1);
      backend.type_ahead(on_way ? std::vector<std::uint16_t>{'q', 'x'}
                                : std::vector<std::uint16_t>{'q'});
      ASSERT_EQ(getxch(), 'q');
      backend.at_wait([&](const platform::Screen&) { fs::create_directory(dir_ / "later"); });
      answer_box(backend, kRetryKey);
      lprints("one\n");
      EXPECT_EQ(read_bytes(dir_ / "later" / "lp"), "one\r\n");
      if (on_way) {
        EXPECT_EQ(getxch(), 'x');
      }
      EXPECT_TRUE(backend.script_done());
    }
  }
}

// With the mouse standing in for keys, the key reader's wait brings up the
// box the same way, and a click answers it.
TEST_F(MousePrinter, TheBoxComesWhileTheMouseWaitsToo) {
  ASSERT_NE(msinit(), 0);
  mssupport(3);
  platform::printer().set_stall_limit_ms(60000);
  ::setenv("KLVO_PRINTER", once_let("exit 3").c_str(), 1);
  ASSERT_NE(wopen(5, 5, 7, 30, BT_SINGLE, 0x1F, 0x1F), 0);
  lpwatch(true, nullptr, nullptr);
  lprints("one\n");
  let_end();
  std::string shown;
  backend.idle().at_wait([&](const platform::Screen&) {
    shown = screen_text();
    hold_end();  // the command that Ignore starts to send the line again
  });
  backend.click(1).type('z');
  EXPECT_EQ(getxch(), 'z');
  EXPECT_TRUE(box_says(shown, "exited with status 3")) << shown;
  let_end();
  EXPECT_EQ(platform::printer().finish().lines_lost, 1U);
}

// The value of a field of /proc/PID/status ("Pid", "SigIgn") in its text;
// one missing gives a text that matches no other field's.
std::string status_field(const std::string& status, const std::string& name) {
  const std::size_t at = status.find(name + ":\t");
  if (at == std::string::npos) return "(no " + name + ")";
  const std::size_t from = at + name.size() + 2;
  return status.substr(from, status.find('\n', from) - from);
}

// The command starts with default signal handling and mask, in a process
// group of its own, with only its standard descriptors.
TEST_F(Printer, TheCommandStartsClean) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGWINCH);
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &blocked, &old);
  ::setenv("KLVO_PRINTER",
           "|ls /proc/self/fd > fds; exec grep -E '^(SigIgn|SigBlk|NSpgid|Pid)' /proc/self/status "
           "> status",
           1);
  lprints("x\n");
  platform::printer().close();
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(read_bytes(dir_ / "fds"), "0\n1\n2\n3\n");  // 3: the directory ls reads
  const std::string status = read_bytes(dir_ / "status");
  const auto field = [&](const std::string& name) { return status_field(status, name); };
  // Signals 1 to 31 (the C library keeps two real-time ones of its own
  // that a test runner may have ignored).
  EXPECT_EQ(std::stoull(field("SigIgn"), nullptr, 16) & 0x7FFFFFFFU, 0U) << status;
  EXPECT_EQ(std::stoull(field("SigBlk"), nullptr, 16) & 0x7FFFFFFFU, 0U) << status;
  EXPECT_EQ(field("NSpgid"), field("Pid"));
  EXPECT_NE(field("NSpgid"), std::to_string(::getpgrp()));
}

// The command puts itself in a group of its own as well: one that gets to its
// exec before the program's call for it is not left in the program's group,
// where a Ctrl-C aimed at the program would stop it mid-job.
TEST_F(Printer, TheCommandTakesAGroupOfItsOwnWhenItExecsFirst) {
  ::setenv("KLVO_PRINTER", "|exec grep -E '^(NSpgid|Pid)' /proc/self/status > status", 1);
  g_command_execs_first = true;
  lprints("x\n");
  platform::printer().close();
  g_command_execs_first = false;
  const std::string status = read_bytes(dir_ / "status");
  EXPECT_EQ(status_field(status, "NSpgid"), status_field(status, "Pid")) << status;
  EXPECT_NE(status_field(status, "NSpgid"), std::to_string(::getpgrp())) << status;
}

// In this process and those it starts, close_range fails as on a kernel that
// has none; false where a filter cannot be set.
bool without_close_range() {
#ifdef SYS_close_range
  std::array<sock_filter, 4> filter = {{
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, SYS_close_range},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | ENOSYS},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
  }};
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return true;
#endif
}

// Where the kernel cannot close the command's other descriptors at once,
// they are closed one by one: it still has only its standard three, each
// open (a descriptor the program left to be inherited is not among them).
TEST_F(Printer, TheCommandHasOnlyItsStandardDescriptorsWithoutCloseRange) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!without_close_range()) ::_exit(77);
    const int inherited = ::fcntl(STDERR_FILENO, F_DUPFD, 100);
    platform::Printer p;
    p.set_destination("|ls /proc/self/fd > fds");
    const bool sent = inherited >= 0 && p.send('x');
    p.close();
    ::_exit(sent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no seccomp filter here";
  ASSERT_EQ(ending_of(status), "exit 0");
  EXPECT_EQ(read_bytes(dir_ / "fds"), "0\n1\n2\n3\n");  // 3: the directory ls reads
}

// With standard input closed, a device opened on descriptor 0 is closed at
// the end of the session like any other: a FIFO's reader sees the end of
// what was printed.
TEST_F(Printer, ADeviceOnDescriptorZeroIsClosedAtTheEnd) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::close(STDIN_FILENO);
    platform::Printer p;
    p.set_destination(fifo.string());
    if (reader < 0 || !p.send('x') || ::fcntl(STDIN_FILENO, F_GETFD) < 0) ::_exit(1);
    p.close();
    char got[2] = {};
    if (::read(reader, got, sizeof got) != 1 || got[0] != 'x') ::_exit(2);
    ::_exit(::read(reader, got, sizeof got) == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // 1: not opened on descriptor 0; 2: the byte did not come; 3: no end.
  EXPECT_EQ(ending_of(status), "exit 0");
}

// A job too long to be kept for sending again is not sent again when it
// fails; the jobs after it are kept again.
TEST_F(Printer, AfterAJobTooLongToKeepTheNextJobsAreKeptAgain) {
  ::setenv("KLVO_PRINTER",
           "|n=$(cat runs 2>/dev/null || echo 0); echo $((n+1)) > runs; case $n in "
           "0) cat >/dev/null;; 1) cat >/dev/null; exit 1;; *) exec cat > out;; esac",
           1);
  platform::Printer& p = platform::printer();
  p.set_job_kept(100);
  const std::string long_job(1000, 'x');
  for (const char ch : long_job) ASSERT_TRUE(p.send(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(p.end_job());
  const std::string page = "a page\r\n";
  for (const char ch : page) ASSERT_TRUE(p.send(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(p.end_job());  // the spooler failed: the page is owed whole
  EXPECT_EQ(p.owed(), page.size());
  EXPECT_TRUE(p.end_job());
  EXPECT_EQ(read_bytes(dir_ / "out"), page);
}

// How a command ends at the end of its page decides what is owed to the
// next: a command that failed (killed too) did not print the page, which is
// owed whole while it was kept, and otherwise what the command never read;
// one that succeeded but left bytes unread owes those.
TEST_F(Printer, AtThePageEndWhatIsOwedFollowsHowTheCommandEnded) {
  struct Case {
    const char* command;
    std::size_t kept;  // the bytes of a job kept for sending again
    const char* said;
    std::size_t owed;
  };
  const Case cases[] = {
      {"cat > /dev/null; kill -9 $$", platform::kJobKept, "The command ended: killed by signal 9",
       10},
      {"read -r line; exit 0", platform::kJobKept, "The command ended: exited with status 0", 5},
      {"read -r line; exit 1", 4, "The command ended: exited with status 1", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TearDown();
    SetUp();
    ::setenv("KLVO_PRINTER", (std::string("|") + c.command).c_str(), 1);
    platform::Printer& p = platform::printer();
    p.set_job_kept(c.kept);
    for (const char ch : std::string("one\r\ntwo\r\n"))
      ASSERT_TRUE(p.send(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(p.end_job());
    EXPECT_EQ(p.error(), c.said);
    EXPECT_EQ(p.owed(), c.owed);
  }
}

// A command that ends in the middle of a job: the job of the next command is
// only what that one is sent, so when its end fails, the lines the first one
// printed are not sent again.
TEST_F(Printer, TheLinesOfACommandThatEndedAreNoPartOfTheNextJob) {
  ::setenv("KLVO_PRINTER",
           "|n=$(cat runs 2>/dev/null || echo 0); echo $((n+1)) > runs; case $n in "
           "0) read -r line; printf '%s\\n' \"$line\" >> out;; 1) cat >/dev/null; exit 1;; "
           "*) exec cat >> out;; esac",
           1);
  platform::Printer& p = platform::printer();
  p.set_stall_limit_ms(60000);
  for (const char ch : std::string("one\r\ntwo\r\n"))
    ASSERT_TRUE(p.send(static_cast<unsigned char>(ch)));
  await_command_end();
  EXPECT_FALSE(p.end_job());  // the first read one line and ended
  EXPECT_EQ(p.owed(), 5U);
  EXPECT_FALSE(p.end_job());  // the second failed: its job is owed whole
  EXPECT_EQ(p.owed(), 5U);
  EXPECT_TRUE(p.end_job());
  EXPECT_EQ(read_bytes(dir_ / "out"), "one\r\ntwo\r\n");
}

// Ignore in the box of a page whose end the spooler failed drops that page:
// it is not printed with the next one once the spooler works again, and it
// counts as not printed.
TEST_F(Printer, IgnoreAtAFailedPageEndDropsThePage) {
  ::setenv("KLVO_PRINTER",
           "|n=$(cat runs 2>/dev/null || echo 0); echo $((n+1)) > runs; "
           "if [ $n = 0 ]; then cat >/dev/null; exit 1; else exec cat >> out; fi",
           1);
  std::string shown;
  backend.at_wait([&](const platform::Screen&) { shown = screen_text(); });
  answer_box(backend, kIgnoreKey);
  lprints("page one\n");
  lpendjob();
  EXPECT_TRUE(box_says(shown, "The command ended: exited with status 1")) << shown;
  lprints("page two\n");
  lpendjob();
  EXPECT_EQ(read_bytes(dir_ / "out"), "page two\r\n");
  EXPECT_EQ(platform::printer().finish().lines_lost, 1U);
  EXPECT_TRUE(backend.script_done());
}

}  // namespace
}  // namespace kelvaro::test
