// The typewriter in the situations real terminals put it in: urxvt's mouse
// reports, GNU screen (which holds back a lone ESC while a mouse mode is on),
// a terminal without an alternate screen, and a terminal shrunk below 80x25
// while keys are typed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/pty_session.hpp"
#include "tests/e2e/work_dir.hpp"

namespace kelvaro::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScreen = "/usr/bin/screen";

class RealTerminals : public InWorkDir {
 protected:
  std::string printed() { return read("KLVO.PRN"); }

  static bool typing_field_shown(const PtySession& t) {
    return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
  }
  static void start(PtySession& t) {
    t.start(KELVARO_PROGRAM);
    ASSERT_TRUE(t.wait_for([&] { return typing_field_shown(t); })) << t.output();
  }
  static void expect_exit_zero(PtySession& t) { EXPECT_EQ(t.wait_end(), "exit 0"); }
};

TEST_F(RealTerminals, UrxvtMouseMovesWithoutAButtonPrintNothing) {
  PtySession t;
  start(t);
  t.send("abc");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 3; }));
  // A slow drag across the screen with no button held, as urxvt reports it
  // in SGR form: button bits 3 and no motion bit.
  for (int x = 1; x <= 80; x += 3) t.send("\x1b[<31;" + std::to_string(x) + ";20M");
  t.send("\x1b[<3;41;13M");
  // Home and a letter over the first one, whatever arrow keys the moves gave.
  t.send("\x1b[HX");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(12, 0, 4) == "Xbc "; }))
      << t.screen().row_text(12);
  EXPECT_EQ(printed(), "") << "a move is no click";
  t.send("\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 0, 4) == "Xbc "; }));
  EXPECT_EQ(printed(), "Xbc" + std::string(77, ' ') + "\r\n");
  t.send("\x1b");
  expect_exit_zero(t);
}

// The tty's suspend character stops the typewriter under a shell's job
// control in whatever form the terminal sends it, and so does SIGTSTP: kitty,
// once asked for its key disambiguation, sends Ctrl-Z as CSI 122;5u, xterm
// with modifyOtherKeys as CSI 27;5;122~. Stopped, the terminal is the
// shell's again, as it was; after the shell's fg the typewriter takes it
// again and goes on where it was. Without job control (no shell could take
// it back) Ctrl-Z is an ordinary key, which the typing field does not take.
TEST_F(RealTerminals, EveryFormOfCtrlZStopsTheTypewriterUnderJobControl) {
  struct Case {
    const char* what;
    bool job_control;
    std::string_view sent;  // nothing: SIGTSTP
  };
  const Case cases[] = {
      {"the Ctrl-Z byte", true, "\x1a"},
      {"kitty's Ctrl-Z", true, "\x1b[122;5u"},
      {"xterm's Ctrl-Z", true, "\x1b[27;5;122~"},
      {"SIGTSTP", true, ""},
      {"the Ctrl-Z byte without job control", false, "\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionOptions o;
    o.job_control = c.job_control;
    PtySession t(o);
    t.prefill(filled_screen(25, 80, 7, 33));
    const std::vector<std::string> before = t.screen().all_rows();
    start(t);
    t.send("ab");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 2; }));
    if (c.sent.empty()) {
      t.signal(SIGTSTP);
    } else {
      t.send(c.sent);
    }
    if (c.job_control) {
      ASSERT_TRUE(t.wait_stopped());
      ASSERT_TRUE(t.wait_for([&] { return !t.screen().alt_screen(); }));
      EXPECT_EQ(t.screen().all_rows(), before);
      EXPECT_TRUE(t.screen().cursor_visible());
      EXPECT_TRUE(t.terminal_modes().c_lflag & ICANON);
      EXPECT_TRUE(t.terminal_modes().c_lflag & ECHO);
      t.signal(SIGCONT);
      ASSERT_TRUE(t.wait_for([&] { return typing_field_shown(t); })) << t.output();
      EXPECT_FALSE(t.terminal_modes().c_lflag & ICANON);
    }
    EXPECT_EQ(t.screen().row_text(12, 0, 3), "ab ");
    // Keys work again.
    t.send("c");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(12, 0, 4) == "abc "; }))
        << t.screen().row_text(12);
    t.send("\x1b");
    expect_exit_zero(t);
    EXPECT_EQ(t.screen().all_rows(), before);
    EXPECT_EQ(t.screen().cursor_row(), 7);
    EXPECT_EQ(t.screen().cursor_col(), 33);
    EXPECT_EQ(printed(), "");
  }
}

// The program inside a real GNU screen, itself in the pseudo-terminal, with
// a private configuration and socket directory.
class InsideGnuScreen : public RealTerminals {
 protected:
  void SetUp() override {
    if (::access(kScreen, X_OK) != 0) GTEST_SKIP() << "GNU screen is not installed";
    RealTerminals::SetUp();
    fs::create_directory(dir_ / "sockets");
    fs::permissions(dir_ / "sockets", fs::perms::owner_all);
    std::ofstream(dir_ / "screenrc") << "startup_message off\n";
  }
  SessionOptions options(std::vector<std::string> env = {}) {
    SessionOptions o;
    o.env = {"SCREENDIR=" + (dir_ / "sockets").string(), "SYSSCREENRC=/dev/null",
             "HOME=" + dir_.string()};
    o.env.insert(o.env.end(), env.begin(), env.end());
    return o;
  }
  void start_in_screen(PtySession& t) {
    t.start(kScreen, {"-q", "-c", (dir_ / "screenrc").string(), KELVARO_PROGRAM});
    ASSERT_TRUE(t.wait_for([&] { return typing_field_shown(t); })) << t.output();
  }
};

TEST_F(InsideGnuScreen, EscArrivesAtOnce) {
  PtySession t(options());
  start_in_screen(t);
  t.send("ab");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 2; }));
  // One Esc alone ends the program (and with it screen's only window).
  t.send("\x1b");
  expect_exit_zero(t);
  EXPECT_EQ(printed(), "");
}

// A mouse mode that an earlier program left on (as a crashed vim or mc does)
// is turned off while the program runs without a mouse: screen then passes a
// lone Esc on at once, and what is typed after the program has ended goes to
// the shell, not into the field.
TEST_F(InsideGnuScreen, AMouseModeLeftOnBeforeDoesNotHoldBackEsc) {
  PtySession t(options());
  const std::string shell =
      "printf '\\033[?1000h'; \"$0\"; echo 'shell ready'; read line; echo \"shell got: $line\"";
  t.start(kScreen,
          {"-q", "-c", (dir_ / "screenrc").string(), "/bin/sh", "-c", shell, KELVARO_PROGRAM});
  ASSERT_TRUE(t.wait_for([&] { return typing_field_shown(t); })) << t.output();
  t.send("ab");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 2; }));
  t.send("\x1b");
  ASSERT_TRUE(t.wait_for_text("shell ready")) << t.screen().row_text(12);
  t.send("echo x\r");
  // The shell's answer may be wiped with screen's own screen as it ends.
  expect_exit_zero(t);
  EXPECT_NE(t.output().find("shell got: echo x"), std::string::npos) << t.output();
  EXPECT_EQ(printed(), "");
}

TEST_F(RealTerminals, WithoutAnAlternateScreenTheTerminalIsLeftClean) {
  SessionOptions o;
  o.alt_screen = false;
  PtySession t(o);
  t.prefill(filled_screen(25, 80, 7, 33));
  start(t);
  t.send("a line\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 0, 6) == "a line"; }));
  t.send("typed");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 5; }));
  t.send("\x1b");
  expect_exit_zero(t);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(t.screen().row_text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(t.screen().cursor_row(), 7);
  EXPECT_EQ(t.screen().cursor_col(), 33);
  EXPECT_TRUE(t.screen().cursor_visible());
}

// Bytes the process has read so far (every read call, from any file).
std::uint64_t bytes_read(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string name; in >> name;) {
    std::uint64_t value = 0;
    in >> value;
    if (name == "rchar:") return value;
  }
  return 0;
}

// Shrunk below 80x25, the terminal shows a notice that names both sizes and
// fits it, in place of the screen; keys typed meanwhile do nothing. Large
// enough again, the screen is as it was.
TEST_F(RealTerminals, KeysTypedWhileTheTerminalIsTooSmallDoNothing) {
  PtySession t;
  start(t);
  t.send("ab");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 2; }));
  const std::vector<std::string> shown = t.screen().all_rows();
  t.resize(20, 60);
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().contains("80x25") && t.screen().contains("60x20") &&
           !t.screen().contains("Press [ESC] to Exit");
  })) << t.output();
  // Every line of the notice fits.
  for (int r = 0; r < 20; ++r) EXPECT_EQ(t.screen().cell(r, 59).ch, U' ') << r;
  // Typed blind: a line with Enter, the ruler menu, a click. The program
  // takes them in while the notice is still up.
  const std::string blind = "typed blind\r\x12\x1b[<0;41;13M\x1b[<0;41;13m";
  const std::uint64_t before = bytes_read(t.pid());
  ASSERT_GT(before, 0u);
  t.send(blind);
  ASSERT_TRUE(t.wait_for([&] { return bytes_read(t.pid()) >= before + blind.size(); }));
  ASSERT_TRUE(t.screen().contains("80x25"));

  t.resize(25, 80);
  ASSERT_TRUE(t.wait_for([&] { return typing_field_shown(t) && !t.screen().contains("80x25"); }))
      << t.output();
  EXPECT_EQ(t.screen().all_rows(), shown);
  EXPECT_EQ(t.screen().row_text(12, 0, 3), "ab ");
  EXPECT_EQ(t.screen().cursor_col(), 2);
  EXPECT_TRUE(t.screen().cursor_visible());
  EXPECT_FALSE(t.screen().contains("Load an existing ruler"));
  EXPECT_EQ(printed(), "");
  // Keys act again once the screen can be seen.
  t.send("c");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 3; }));
  t.send("\x1b");
  expect_exit_zero(t);
  EXPECT_EQ(printed(), "");
}

}  // namespace
}  // namespace kelvaro::testing
