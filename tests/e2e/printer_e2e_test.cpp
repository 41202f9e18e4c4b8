// The printer with the real program in a pseudo-terminal: the box answers F1
// like any dialog and comes by itself when the command fails or stops
// reading, the exit gives the terminal back before waiting for a slow
// printer command, a file size limit is a write error, and the margin bell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

class PrinterEndToEnd : public InWorkDir {
 protected:
  static bool typing(const PtySession& t) {
    return t.screen().alt_screen() && t.screen().contains("Press [ESC] to Exit") &&
           t.screen().cursor_row() == 12;
  }

  // The terminal as a shell has it again: normal screen, canonical, echo.
  static bool given_back(const PtySession& t) {
    const termios modes = t.terminal_modes();
    return !t.screen().alt_screen() && (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
  }

  // The same without echo, as while the program waits for its printer
  // command.
  static bool given_back_without_echo(const PtySession& t) {
    const termios modes = t.terminal_modes();
    return !t.screen().alt_screen() && (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) == 0;
  }

  // Whether a whole typed line waits in the terminal's input, not yet read.
  static bool line_waiting(const PtySession& t) {
    const int slave = ::open(::ptsname(t.master_fd()), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int n = 0;
    const bool waiting = slave >= 0 && ::ioctl(slave, FIONREAD, &n) == 0 && n > 0;
    if (slave >= 0) ::close(slave);
    return waiting;
  }
};

// One typed line as printed: the field's whole width, CR, LF.
std::string printed(const std::string& text) {
  return text + std::string(80 - text.size(), ' ') + "\r\n";
}

TEST_F(PrinterEndToEnd, F1InTheBoxShowsHelpAndComesBackToTheBox) {
  PtySession t(with_env({"KLVO_PRINTER=" + (dir_ / "later" / "lp").string(), "KLVO_MOUSE=0"}));
  t.start(KELVARO_PROGRAM);
  ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
  t.send("abc\r");
  ASSERT_TRUE(t.wait_for_text("Printer error"));
  EXPECT_TRUE(t.screen().contains("R  Retry: send the rest of the line again"));
  t.answer("\x1bOP");  // F1
  ASSERT_TRUE(t.wait_for_text("[ Help ]"));
  t.send("\x1b");
  ASSERT_TRUE(t.wait_for(
      [&] { return t.screen().contains("Printer error") && !t.screen().contains("[ Help ]"); }));
  fs::create_directory(dir_ / "later");
  t.answer("r");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Printer error") && typing(t); }));
  t.send("\x1b");
  const auto status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(read("later/lp"), printed("abc"));
}

// The command cannot end before the test lets it (the file "go"): the
// terminal is back while it still runs, the notice comes, keys typed during
// the wait are not echoed and not left for the shell, and the command gets
// every byte.
TEST_F(PrinterEndToEnd, ExitGivesTheTerminalBackBeforeWaitingForTheCommand) {
  PtySession t(with_env(
      {"KLVO_PRINTER=|while [ ! -e go ]; do sleep 0.05; done; exec cat > out", "KLVO_MOUSE=0"}));
  t.start("/bin/bash", {"-c", std::string(KELVARO_PROGRAM) +
                                  "; s=$?; if read -t 0; then echo LEFT-FOR-THE-SHELL; "
                                  "else echo NOTHING-LEFT; fi; echo status=$s"});
  ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
  t.send("line one\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10).rfind("line one", 0) == 0; }));
  t.send("\x1b");
  ASSERT_TRUE(t.wait_for([&] { return given_back_without_echo(t); }));
  EXPECT_FALSE(fs::exists(dir_ / "out"));  // the command has not even started to write
  ASSERT_TRUE(
      t.wait_for_text("kelvaro: waiting for the printer command to finish (Ctrl-C stops waiting)"));
  t.send("typed ahead\r");
  ASSERT_TRUE(t.wait_for([&] { return line_waiting(t); }));  // in the terminal's input
  std::ofstream(dir_ / "go").put('\n');
  ASSERT_TRUE(t.wait_for_text("status=0")) << t.output();
  EXPECT_TRUE(t.screen().contains("NOTHING-LEFT"));
  EXPECT_FALSE(t.screen().contains("typed ahead"));  // never echoed
  EXPECT_TRUE(given_back(t));
  EXPECT_EQ(read("out"), printed("line one"));
}

// Ctrl-C ends the wait at exit and the command goes on by itself. What it has
// not read is told, with status 1; a command that has read every byte (and
// only takes its time to end) is told to go on, with status 0.
TEST_F(PrinterEndToEnd, CtrlCStopsWaitingAndLeavesTheCommandRunning) {
  struct Case {
    const char* what;
    const char* command;  // writes its process number to "pid", and never ends
    bool reads;           // all that it is sent, into "out"
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"a command that never reads", "|echo $$ > pid; while :; do sleep 1; done", false, 1,
       "kelvaro: stopped waiting; the printer command goes on by itself with 82 bytes it has "
       "not read\r\n"},
      {"a command that has read everything", "|echo $$ > pid; cat > out; while :; do sleep 1; done",
       true, 0, "kelvaro: stopped waiting; the printer command goes on by itself\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "pid");
    PtySession t(with_env({std::string("KLVO_PRINTER=") + c.command, "KLVO_MOUSE=0"}));
    t.start(KELVARO_PROGRAM);
    ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
    t.send("x\r");
    ASSERT_TRUE(t.wait_for([&] { return !read("pid").empty(); }));
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for_text("Ctrl-C stops waiting"));
    if (c.reads) {
      ASSERT_TRUE(t.wait_for([&] { return read("out") == printed("x"); }));
    }
    t.send("\x03");
    const auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << *status;
    EXPECT_NE(t.output().find(c.said), std::string::npos) << t.output();
    EXPECT_TRUE(given_back(t));
    const pid_t command = std::stoi(read("pid"));
    EXPECT_EQ(::kill(command, 0), 0);  // still there, on its own
    (void)::kill(-command, SIGKILL);
  }
}

// A typist who types on at 8 keys a second without looking at the screen,
// while the printer command prints one line and ends: the box comes when the
// second line is printed, in the middle of her typing. Neither the i of
// "its" nor any other key typed meanwhile answers it: the box rings the bell
// and tells how many keys it keeps, and once R is typed after a pause they
// stand in the field, and every line reaches the paper.
TEST_F(PrinterEndToEnd, KeysTypedOnWithoutLookingWaitForTheField) {
  PtySession t(with_env(
      {"KLVO_PRINTER=|IFS= read -r line; printf '%s\\n' \"$line\" >> out", "KLVO_MOUSE=0"}));
  t.start(KELVARO_PROGRAM);
  ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
  const std::size_t before = t.output().size();
  t.type_slowly("one\rtwo\rits fine", 125ms);
  ASSERT_TRUE(t.wait_for_text("8 typed keys kept for the line; pause, then answer"))
      << t.screen().row_text(13) << "|" << t.screen().row_text(12);
  EXPECT_NE(t.output().find('\a', before), std::string::npos);
  t.answer("r");
  ASSERT_TRUE(t.wait_for([&] {
    return !t.screen().contains("Printer error") &&
           t.screen().row_text(12).rfind("its fine", 0) == 0;
  })) << t.screen().row_text(13)
      << "|" << t.screen().row_text(12);
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text("Printer error"));
  t.answer("r");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Printer error") && typing(t); }));
  t.send("\x1b");
  const auto status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << t.output();
  EXPECT_EQ(read("out"), printed("one") + printed("two") + printed("its fine"));
}

// The box comes by itself, without another key, as soon as the command has
// ended without reading its line. No line is being printed: its answers are
// about the bytes of that line, and one Ignore drops them. The session ends
// telling the line lost.
TEST_F(PrinterEndToEnd, TheBoxComesAsSoonAsTheCommandHasEnded) {
  // The command ends once the test lets it (the file "die"), with the line
  // in its pipe by then.
  PtySession t(
      with_env({"KLVO_PRINTER=|while [ ! -e die ]; do sleep 0.01; done; exit 3", "KLVO_MOUSE=0"}));
  t.start(KELVARO_PROGRAM);
  ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
  t.send("abc\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10).rfind("abc", 0) == 0; }));
  std::ofstream(dir_ / "die").put('\n');
  ASSERT_TRUE(t.wait_for_text("The command ended: exited with status 3")) << t.output();
  EXPECT_TRUE(t.screen().contains("82 bytes are not printed yet"));
  EXPECT_TRUE(t.screen().contains("R  Retry: send the 82 bytes again"));
  EXPECT_TRUE(t.screen().contains("I  Ignore: drop them (Esc does the same)"));
  t.answer("i");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Printer error") && typing(t); }));
  t.send("\x1b");
  const auto status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_TRUE(t.screen().contains("kelvaro: 1 line of this session was not printed")) << t.output();
}

// A command that has closed its input and goes on running: what it was sent
// sits unread, and after the stall limit the box says it does not respond,
// without another key. (The tests' own build of the program has a shortened
// limit; that the program waits its own is tested below, and on a clock the
// test moves.)
TEST_F(PrinterEndToEnd, ACommandThatStopsReadingIsNotResponding) {
  PtySession t(with_env({"KLVO_PRINTER=|echo $$ > pid; exec 0<&-; exec sleep 60", "KLVO_MOUSE=0"}));
  t.start(KELVARO_SHORT_STALL_PROGRAM);
  ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
  t.send("abc\r");
  ASSERT_TRUE(t.wait_for_text("Not responding: it has read nothing for")) << t.output();
  t.answer("i");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Printer error") && typing(t); }));
  t.send("\x1b");
  ASSERT_TRUE(t.wait_for_text("Ctrl-C stops waiting"));
  t.send("\x03");
  const auto status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(t.output().find("with 82 bytes it has not read\r\n"), std::string::npos) << t.output();
  const std::string pid = read("pid");
  if (!pid.empty()) (void)::kill(-std::stoi(pid), SIGKILL);
}

// The program itself waits its own stall limit, ten seconds, whatever its
// environment says: the variable that once shortened it for the tests is
// not read.
TEST_F(PrinterEndToEnd, TheProgramWaitsItsOwnStallLimitWhateverTheEnvironmentSays) {
  PtySession t(with_env({"KLVO_PRINTER=|echo $$ > pid; exec 0<&-; exec sleep 60", "KLVO_MOUSE=0",
                         "KELVARO_TEST_STALL_LIMIT_MS=200"}));
  t.start(KELVARO_PROGRAM);
  ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
  t.send("abc\r");
  constexpr std::string_view kTold = "Not responding: it has read nothing for ";
  ASSERT_TRUE(t.wait_for_text(kTold, 40s)) << t.output();
  std::string told;
  for (int row = 0; row < 25 && told.empty(); ++row) {
    const std::string text = t.screen().row_text(row);
    if (const std::size_t at = text.find(kTold); at != std::string::npos)
      told = text.substr(at + kTold.size());
  }
  ASSERT_FALSE(told.empty());
  EXPECT_GE(std::stoi(told), 10) << told;
  t.answer("i");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Printer error") && typing(t); }));
  t.send("\x1b");
  ASSERT_TRUE(t.wait_for_text("Ctrl-C stops waiting"));
  t.send("\x03");
  ASSERT_TRUE(t.wait_exit().has_value());
  const std::string pid = read("pid");
  if (!pid.empty()) (void)::kill(-std::stoi(pid), SIGKILL);
}

TEST_F(PrinterEndToEnd, AFileSizeLimitIsAWriteErrorNotADeath) {
  PtySession t(with_env({"KLVO_PRINTER=" + (dir_ / "paper").string(), "KLVO_MOUSE=0"}));
  t.start("/bin/bash", {"-c", std::string("ulimit -f 1; exec ") + KELVARO_PROGRAM});
  ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
  std::string lines;
  for (int i = 0; i < 13; ++i) lines += "x\r";  // 13 x 82 bytes: past 1024
  t.send(lines);
  ASSERT_TRUE(t.wait_for_text("File too large")) << t.output();
  t.answer("\x1b");  // Ignore
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Printer error") && typing(t); }));
  t.send("\x1b");
  const auto status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(given_back(t));
  EXPECT_EQ(fs::file_size(dir_ / "paper"), 1024U);
}

// The margin bell is the terminal's own: one BEL byte, nothing on the screen.
TEST_F(PrinterEndToEnd, TheMarginBellIsOneBelByte) {
  PtySession t(with_env({"KLVO_PRINTER=" + (dir_ / "paper").string(), "KLVO_MOUSE=0"}));
  t.start(KELVARO_PROGRAM, {"--bell=8"});
  ASSERT_TRUE(t.wait_for([&] { return typing(t); })) << t.output();
  const std::size_t before = t.output().size();
  t.send(std::string(75, 'x'));
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 75; }));
  const std::string typed = t.output().substr(before);
  EXPECT_EQ(std::count(typed.begin(), typed.end(), '\a'), 1) << typed;
  t.send("\r\x1b");
  const auto status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace kelvaro::testing
