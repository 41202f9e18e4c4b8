// The typewriter itself in a pseudo-terminal: start-up, exit and refusals.
// KELVARO_E2E_PROGRAM (and KELVARO_E2E_ARGS, one argument) may name another
// program that shows the same start-up screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

#include "tests/e2e/pty_session.hpp"
#include "tests/e2e/shell_modes.hpp"

namespace kelvaro::testing {
namespace {

constexpr std::string_view kStatus =
    "Press [F1] for Help -- Press [Ctrl-R] to Edit Ruler -- Press [ESC] to Exit";
constexpr std::string_view kWelcome = "Welcome to the Kelvaro(tm)";

std::string program() {
  const char* p = std::getenv("KELVARO_E2E_PROGRAM");
  return p != nullptr && *p != '\0' ? p : KELVARO_PROGRAM;
}

std::vector<std::string> program_args() {
  const char* a = std::getenv("KELVARO_E2E_ARGS");
  if (a != nullptr && *a != '\0') return {a};
  return {};
}

bool startup_shown(const Emulator& s) {
  return s.alt_screen() && s.row_text(24).find(kStatus) != std::string::npos &&
         s.contains(kWelcome);
}

// What a shell showed before the program: the same text, the cursor at the
// same place and visible, the normal screen.
void expect_given_back(const Emulator& s, const std::vector<std::string>& before, int row,
                       int col) {
  EXPECT_FALSE(s.alt_screen());
  EXPECT_EQ(s.all_rows(), before);
  EXPECT_EQ(s.cursor_row(), row);
  EXPECT_EQ(s.cursor_col(), col);
  EXPECT_TRUE(s.cursor_visible());
}

TEST(ProgramEndToEnd, EscGivesBackTheScreenAndCursorItStartedOn) {
  PtySession t;
  t.prefill(filled_screen(25, 80, 7, 33));
  t.prefill(kShellModes);
  const std::vector<std::string> before = t.screen().all_rows();
  t.start(program(), program_args());
  ASSERT_TRUE(t.wait_for([&] { return startup_shown(t.screen()); })) << t.output();
  EXPECT_NE(t.screen().all_rows(), before);

  t.send("\x1b");
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  expect_given_back(t.screen(), before, 7, 33);
  expect_shell_modes(t.emulator());
}

TEST(ProgramEndToEnd, WaitingForAKeySleepsInTheKernel) {
  PtySession t;
  t.start(program(), program_args());
  ASSERT_TRUE(t.wait_for([&] { return startup_shown(t.screen()); })) << t.output();
  EXPECT_TRUE(t.wait_for([&] { return t.blocked_in_poll(); }));
  t.send("\x1b");
  ASSERT_TRUE(t.wait_exit().has_value());
}

TEST(ProgramEndToEnd, SigtermGivesTheTerminalBackClean) {
  PtySession t;
  t.prefill(filled_screen(25, 80, 7, 33));
  const std::vector<std::string> before = t.screen().all_rows();
  const termios modes_before = t.initial_modes();
  t.prefill(kShellModes);
  t.start(program(), program_args());
  ASSERT_TRUE(t.wait_for([&] { return startup_shown(t.screen()); })) << t.output();
  EXPECT_EQ(t.emulator().mouse_mode(), VTERM_PROP_MOUSE_MOVE);

  t.signal(SIGTERM);
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  expect_given_back(t.screen(), before, 7, 33);

  const termios modes = t.terminal_modes();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_EQ(modes.c_lflag, modes_before.c_lflag);
  EXPECT_EQ(modes.c_iflag, modes_before.c_iflag);
  EXPECT_EQ(modes.c_oflag, modes_before.c_oflag);
  expect_shell_modes(t.emulator());
}

// A terminal the program cannot use is refused before it is taken: one line
// of plain text that says why, status 1, no escape sequence, no alternate
// screen, and what the shell showed stays.
TEST(ProgramEndToEnd, ATerminalThatCannotBeUsedIsRefusedWithOneLineAndStatusOne) {
  struct Case {
    const char* what;
    SessionOptions options;
    std::vector<std::string> said;  // in the line
  };
  SessionOptions no_terminal;
  no_terminal.stdin_null = true;
  const Case cases[] = {
      {"a terminal smaller than 80x25", sized(20, 60), {"80x25", "60x20"}},
      {"standard input not a terminal", no_terminal, {"not a terminal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession t(c.options);
    // The shell's lines above the cursor's row.
    t.prefill(filled_screen(10, c.options.cols, 10, 0));
    const std::vector<std::string> before = t.screen().all_rows();
    t.start(program(), program_args());
    const std::optional<int> status = t.wait_exit();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    for (const std::string& words : c.said)
      EXPECT_NE(t.output().find(words), std::string::npos) << t.output();
    // One line of plain text: no escape sequence, no alternate screen.
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos);
    EXPECT_EQ(t.output().find('\n'), t.output().size() - 1);
    EXPECT_FALSE(t.screen().entered_alt_screen());
    const std::vector<std::string> after = t.screen().all_rows();
    for (int r = 0; r < 10; ++r) EXPECT_EQ(after[r], before[r]) << "row " << r;
  }
}

TEST(ProgramEndToEnd, LargerTerminalShowsTheScreenAtTheTopLeft) {
  PtySession t(sized(30, 100));
  t.start(program(), program_args());
  ASSERT_TRUE(t.wait_for([&] { return startup_shown(t.screen()); })) << t.output();
  const Emulator& s = t.screen();
  // The status line is centred on the 80 columns of the screen.
  EXPECT_EQ(s.row_text(24).find(kStatus), 80 / 2 - kStatus.size() / 2);
  EXPECT_EQ(s.cell(24, 79).bg, 1);  // red
  EXPECT_EQ(s.cell(0, 0).bg, 4);    // blue paper
  for (int r = 0; r < 30; ++r) {
    for (int c = (r < 25 ? 80 : 0); c < 100; ++c) {
      const EmulatedCell cell = s.cell(r, c);
      ASSERT_EQ(cell.ch, U' ') << r << "," << c;
      ASSERT_EQ(cell.bg, -1) << r << "," << c;
    }
  }
  t.send("\x1b");
  EXPECT_EQ(t.wait_end(), "exit 0");
}

}  // namespace
}  // namespace kelvaro::testing
