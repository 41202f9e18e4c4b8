// Keys and the mouse through a real pseudo-terminal: what terminals send
// arrives as PC key codes and mouse events (the probe program logs each one it
// reads), the terminal's keyboard, paste and mouse modes are switched on at
// start and off at the end, and a waiting program sleeps in the kernel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "tests/e2e/pty_session.hpp"
#include "tests/e2e/shell_modes.hpp"

namespace kelvaro::testing {
namespace {

// The file the probe logs to, removed afterwards.
class ProbeLog {
 public:
  ProbeLog() {
    char name[] = "/tmp/kelvaro-keys-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~ProbeLog() { unlink(path_.c_str()); }
  ProbeLog(const ProbeLog&) = delete;
  ProbeLog& operator=(const ProbeLog&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::vector<std::string> lines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::string path_;
};

SessionOptions logging_to(const ProbeLog& log, std::vector<std::string> env = {}) {
  SessionOptions o;
  o.env = std::move(env);
  o.env.push_back("KLVO_PROBE_LOG=" + log.path());
  return o;
}

// Starts the probe in its key-logging mode and waits until it reads keys.
void start_logging_probe(PtySession& t, const ProbeLog& log) {
  t.start(KELVARO_PROBE, {"--keys"});
  ASSERT_TRUE(t.wait_for([&] { return !log.lines().empty() && t.screen().alt_screen(); }))
      << t.output();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

constexpr std::string_view kMarker = "\x1d";  // Ctrl-], logged as key 1B1D
constexpr std::string_view kMarkerLine = "key 1B1D";

struct Sent {
  const char* terminal;
  std::string bytes;
  std::vector<std::string> logged;  // what the probe logs for them
  bool alone = false;               // followed by a pause before anything else
};

// What a real terminal adds to the decoding that the platform's own tests
// check sequence by sequence (KeyDecoder.BytesBecomePcKeyCodes): the control
// keys that the terminal's line discipline would take for itself were it not
// raw, a lone Esc told by a real wait, the paste's end after its last key,
// and mouse events in a queue of their own beside the keys.
TEST(KeysEndToEnd, KeysAsTerminalsSendThemArriveAsPcCodes) {
  ProbeLog log;
  PtySession t(logging_to(log));
  start_logging_probe(t, log);
  ASSERT_EQ(log.lines().front(), "mouse on");
  const Sent sent[] = {
      {"control keys",
       "\r\n\t\x7f\x08\x12\x14\x15\x19",
       {"key 1C0D", "key 1C0A", "key 0F09", "key 0E08", "key 0E7F", "key 1312", "key 1414",
        "key 1615", "key 1519"}},
      {"lone esc", "\x1b", {"key 011B"}, true},
      // After its last key, the end of the paste.
      {"bracketed paste",
       "\x1b[200~ab\r\ncd\rx\ty\x01\x1b[201~",
       {"key 1E61", "key 3062", "key 1C0D", "key 2E63", "key 2064", "key 1C0D", "key 2D78",
        "key 0F09", "key 1579", "key F300"}},
      // Mouse events and keys go to queues of their own, and the probe logs
      // the events it has before the keys it reads after them: the marker
      // goes only once the events are logged.
      {"sgr mouse",
       "\x1b[<0;41;13M\x1b[<0;41;13m\x1b[<2;1;1M\x1b[<2;1;1m\x1b[<1;80;25M\x1b[<35;10;20M",
       {"mouse press 0 12 40", "mouse release 0 12 40", "mouse press 1 0 0", "mouse release 1 0 0",
        "mouse press 2 24 79", "mouse move 19 9"},
       true},
  };
  std::size_t seen = log.lines().size();
  for (const Sent& s : sent) {
    if (s.alone) {
      t.send(s.bytes);
      ASSERT_TRUE(t.wait_for([&] { return log.lines().size() >= seen + s.logged.size(); }))
          << s.terminal;
    }
    t.send(s.alone ? std::string(kMarker) : s.bytes + std::string(kMarker));
    std::vector<std::string> lines;
    ASSERT_TRUE(t.wait_for([&] {
      lines = log.lines();
      return lines.size() > seen && lines.back() == kMarkerLine;
    })) << s.terminal
        << ":\n"
        << joined(log.lines());
    const std::vector<std::string> got(lines.begin() + static_cast<long>(seen), lines.end() - 1);
    EXPECT_EQ(joined(got), joined(s.logged)) << s.terminal;
    seen = lines.size();
  }
  t.send("\x11");  // Ctrl-Q
  EXPECT_EQ(t.wait_end(), "exit 0");
}

TEST(KeysEndToEnd, EraseCharacterOfTheTerminalIsBackspace) {
  ProbeLog log;
  SessionOptions options = logging_to(log);
  options.erase = 0x08;
  PtySession t(options);
  start_logging_probe(t, log);
  t.send("\x08\x7f\x11");
  ASSERT_TRUE(t.wait_for([&] { return log.lines().size() == 4; })) << joined(log.lines());
  EXPECT_EQ(log.lines()[1], "key 0E08");
  EXPECT_EQ(log.lines()[2], "key 0E7F");
}

// Turned on after the shell's own (kShellModes), and off again however the
// program ends, by its own end or by a fatal signal: the shell's are then as
// the shell had them.
TEST(KeysEndToEnd, KeyboardPasteAndMouseModesAreOnWhileRunningAndOffAtTheEnd) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "ended by SIGTERM" : "ended by the program");
    ProbeLog log;
    PtySession t(logging_to(log));
    t.prefill(kShellModes);
    start_logging_probe(t, log);
    ASSERT_TRUE(t.wait_for([&] { return t.output().find("\x1b[?1006h") != std::string::npos; }));
    const std::string& out = t.output();
    const std::size_t alt = out.find("\x1b[?1049h");
    const std::size_t kitty = out.find("\x1b[>1u");
    const std::size_t paste = out.find("\x1b[?2004h");
    const std::size_t mouse = out.find("\x1b[?1003h");
    ASSERT_NE(alt, std::string::npos);
    ASSERT_NE(kitty, std::string::npos);
    ASSERT_NE(paste, std::string::npos);
    ASSERT_NE(mouse, std::string::npos);
    // kitty keeps the modes of the alternate screen apart: pushed after it is entered.
    EXPECT_GT(kitty, alt);
    EXPECT_EQ(t.emulator().private_mode(2004), 1);

    if (by_signal) {
      t.signal(SIGTERM);
    } else {
      t.send("\x11");
    }
    const std::optional<int> status = t.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WIFSIGNALED(*status), by_signal) << *status;
    const std::string& all = t.output();
    const std::size_t mouse_off = all.find("\x1b[?1003l", mouse);
    const std::size_t sgr_off = all.find("\x1b[?1006l", mouse);
    const std::size_t paste_off = all.find("\x1b[?2004l", paste);
    const std::size_t kitty_off = all.find("\x1b[<u", kitty);
    const std::size_t alt_off = all.find("\x1b[?1049l", alt);
    ASSERT_NE(mouse_off, std::string::npos);
    ASSERT_NE(sgr_off, std::string::npos);
    ASSERT_NE(paste_off, std::string::npos);
    ASSERT_NE(kitty_off, std::string::npos);
    ASSERT_NE(alt_off, std::string::npos);
    EXPECT_LT(kitty_off, alt_off);  // popped on the alternate screen it was pushed on
    EXPECT_FALSE(t.screen().alt_screen());
    expect_shell_modes(t.emulator());
  }
}

// Without a mouse no mouse mode is turned on, and every one is off while the
// program runs, also one that an earlier program left on; the terminal's
// own save and restore brings that one back at the end.
TEST(KeysEndToEnd, WithoutAMouseEveryMouseModeIsOff) {
  ProbeLog log;
  PtySession t(logging_to(log, {"KLVO_MOUSE=0"}));
  t.prefill("\x1b[?1000h\x1b[?1006h");
  start_logging_probe(t, log);
  EXPECT_EQ(log.lines().front(), "no mouse");
  EXPECT_EQ(t.screen().mouse_mode(), VTERM_PROP_MOUSE_NONE);
  EXPECT_NE(t.emulator().private_mode(1006), 1);
  for (const int mode : {9, 1000, 1001, 1002, 1003, 1005, 1006, 1015, 1016}) {
    EXPECT_EQ(t.output().find("\x1b[?" + std::to_string(mode) + "h"), std::string::npos) << mode;
  }
  t.send(
      "\x1b[<0;1;1M"
      "k\x11");  // a report is dropped whole, not typed
  ASSERT_TRUE(t.wait_exit().has_value());
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(joined(lines), "no mouse\nkey 256B\nkey 1011\n");
  EXPECT_EQ(t.screen().mouse_mode(), VTERM_PROP_MOUSE_CLICK);
  EXPECT_EQ(t.emulator().private_mode(1006), 1);
}

TEST(KeysEndToEnd, InsideGnuScreenTheMouseIsUsedOnlyWhenAskedFor) {
  struct Case {
    std::vector<std::string> env;
    const char* first;
  };
  const Case cases[] = {
      {{"STY=1234.pts-0.host"}, "no mouse"},
      {{"TERM=screen.xterm-256color"}, "no mouse"},
      {{"TERM=screen"}, "no mouse"},
      {{"STY=1234.pts-0.host", "KLVO_MOUSE=1"}, "mouse on"},
      {{"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0"}, "mouse on"},  // tmux calling itself screen
      {{"TERM=xterm-256color"}, "mouse on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.front() + (c.env.size() > 1 ? " " + c.env.back() : ""));
    ProbeLog log;
    PtySession t(logging_to(log, c.env));
    start_logging_probe(t, log);
    EXPECT_EQ(log.lines().front(), c.first);
    t.send("\x11");
    ASSERT_TRUE(t.wait_exit().has_value());
    EXPECT_EQ(t.output().find("\x1b[?1003h") != std::string::npos,
              std::string(c.first) == "mouse on");
  }
}

TEST(KeysEndToEnd, WaitingForKeysAndTheMouseSleepsInTheKernel) {
  ProbeLog log;
  PtySession t(logging_to(log));
  start_logging_probe(t, log);
  EXPECT_TRUE(t.wait_for([&] { return t.blocked_in_poll(); }));
  // After a key, a mouse report and the start of a sequence that never ends,
  // the wait is again one without a time limit.
  t.send("a");
  ASSERT_TRUE(t.wait_for([&] { return log.lines().size() == 2; })) << joined(log.lines());
  t.send("\x1b[<35;3;3M\x1b[1;");
  ASSERT_TRUE(t.wait_for([&] { return log.lines().size() == 3; })) << joined(log.lines());
  EXPECT_TRUE(t.wait_for([&] { return t.blocked_in_poll(); }));
  t.send("\x11");
  ASSERT_TRUE(t.wait_exit().has_value());
  EXPECT_EQ(joined(log.lines()), "mouse on\nkey 1E61\nmouse move 2 2\nkey 1011\n");
}

}  // namespace
}  // namespace kelvaro::testing
