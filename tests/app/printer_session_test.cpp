// Whole sessions with a printer command that fails: what reaches the paper,
// when the printer box comes, and how the session ends (standard error and
// the exit status).
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.hpp"
#include "tests/app/app_fixture.hpp"

namespace kelvaro::test {
namespace {

class PrinterSession : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    (void)std::signal(SIGPIPE, SIG_IGN);  // as in the program
  }
  void TearDown() override {
    ::unsetenv("KLVO_PRINTER");
    AppTest::TearDown();
  }
};

// Runs the program on a backend; its standard error goes to err. The exit's
// notice that the printer command is still finishing comes when the command
// takes more than a second to end, which only the machine's speed decides
// here (its time is tested on the test's clock with the printer's waits): it
// is left out of err.
int run_capturing(platform::HeadlessBackend& b, std::string& err) {
  ::testing::internal::CaptureStderr();
  const int status = run_program(b);
  err = ::testing::internal::GetCapturedStderr();
  constexpr std::string_view kNotice =
      "kelvaro: waiting for the printer command to finish (Ctrl-C stops waiting)\n";
  if (const std::size_t at = err.find(kNotice); at != std::string::npos)
    err.erase(at, kNotice.size());
  return status;
}

// Keys that type a line and end it.
void type_line(platform::HeadlessBackend& b, const std::string& text) {
  b.type(keys(text));
  b.type(kEnter);
}

// A printer command that reads nothing and ends with status 3 once the file
// "die" is there; with the file "ok" it prints to out.txt instead.
constexpr const char* kFailing =
    "|if [ -e ok ]; then exec cat >> out.txt; fi; while [ ! -e die ]; do sleep 0.01; done; exit 3";

// A printer command that reads 50 bytes and ends once the file "die" is
// there.
constexpr const char* kReadsPart =
    "|head -c 50 > /dev/null; while [ ! -e die ]; do sleep 0.01; done; exit 0";

// Lets the printer command end, and waits until it has (it is not reaped
// here).
void end_command(platform::HeadlessBackend& b) {
  b.at_wait([](const platform::Screen&) {
    std::ofstream("die").put('\n');
    siginfo_t info{};
    (void)::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
  });
}

// Notes the screen's text when the program next waits.
void note_screen(platform::HeadlessBackend& b, std::string& into) {
  b.at_wait([&into](const platform::Screen& s) { into = screen_text(s); });
}

// One typed line as printed: the field's whole width, CR, LF.
std::string printed(const std::string& text) {
  return text + std::string(80 - text.size(), ' ') + "\r\n";
}

// A clean session ends with status 0 and nothing on standard error; one in
// which lines were not printed (never read by the command, dropped by
// Ignore) says how many and ends with status 1.
TEST_F(PrinterSession, LinesNotPrintedAreToldAtTheEndWithStatusOne) {
  struct Case {
    const char* name;
    const char* printer;  // nullptr: KLVO.PRN
    std::function<void(platform::HeadlessBackend&)> script;
    int status;
    const char* said;  // nullptr: nothing on standard error
  };
  const Case cases[] = {
      {"a file", nullptr, [](platform::HeadlessBackend& b) { type_line(b, "aaa"); }, 0, nullptr},
      {"a command that reads everything", "|cat > out",
       [](platform::HeadlessBackend& b) {
         type_line(b, "aaa");
         type_line(b, "bbb");
       },
       0, nullptr},
      // Every box is answered with Esc, that is Ignore.
      {"a command that reads nothing, the box while the field waits", kFailing,
       [](platform::HeadlessBackend& b) {
         type_line(b, "aaa");
         type_line(b, "bbb");
         end_command(b);
         b.idle().type(kEsc);
       },
       1, "kelvaro: 2 lines of this session were not printed\n"},
      {"a command that reads nothing, the box at the exit", kFailing,
       [](platform::HeadlessBackend& b) {
         type_line(b, "aaa");
         end_command(b);
       },
       1, "kelvaro: 1 line of this session was not printed\n"},
      // It takes 50 of the 82 bytes of the first line: the rest of that line
      // (blanks and its end) and all of the second are never read.
      {"a command that reads part of the first line", kReadsPart,
       [](platform::HeadlessBackend& b) {
         type_line(b, "aaa");
         type_line(b, "bbb");
         end_command(b);
       },
       1, "kelvaro: 2 lines of this session were not printed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.printer != nullptr) ::setenv("KLVO_PRINTER", c.printer, 1);
    platform::HeadlessBackend b;
    c.script(b);
    std::string err;
    EXPECT_EQ(run_capturing(b, err), c.status);
    if (c.said == nullptr) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
  }
}

// A command that failed after a line was sent to it, mended before the user
// answers. Ignore drops only the rest of the line being printed (and still
// ends it on paper: an empty line stands for it); the line before, still
// owed, is sent first as Retry would. In the box that comes while the field
// waits, as soon as the command has ended without reading its line, no line
// is being printed: its answers are about the owed line, which Retry sends
// and Ignore drops, and the field's hot keys do not act in it (Ctrl-R there
// would end the line being typed and open the ruler menu).
TEST_F(PrinterSession, AnAnswerSaysWhatItDoesWithTheLinesOwed) {
  struct Case {
    const char* name;
    std::string first, next;  // the lines typed before and after the box
    bool typed_ahead;         // a line is typed before the box can come
    std::vector<std::uint16_t> answer;
    const char* box_says;
    std::string paper;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"Ignore, the box while the field waits", "aaa", "ccc", false, keys("i"),
       "I  Ignore: drop them (Esc does the same)", printed("ccc"), 1,
       "kelvaro: 1 line of this session was not printed\n"},
      {"Ignore, the box at the next line", "aaa", "ccc", true, keys("i"),
       "82 bytes not yet printed are sent first", printed("aaa") + "\r\n" + printed("ccc"), 1,
       "kelvaro: 1 line of this session was not printed\n"},
      {"Retry after Ctrl-R, the box while the field waits",
       "abc",
       "def",
       false,
       {kCtrlR, keys("r").front()},
       "R  Retry: send the 82 bytes again",
       printed("abc") + printed("def"),
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ::setenv("KLVO_PRINTER", kFailing, 1);
    platform::HeadlessBackend b;
    type_line(b, c.first);
    end_command(b);
    if (c.typed_ahead) {
      std::vector<std::uint16_t> line = keys("bbb");
      line.push_back(kEnter);
      b.type_ahead(line);
    } else {
      b.idle();
    }
    std::string box;
    note_screen(b, box);
    b.at_wait([this](const platform::Screen&) { write_file("ok", ""); });
    b.type(c.answer);
    type_line(b, c.next);
    std::string after;
    note_screen(b, after);
    b.type(kEsc);
    std::string err;
    EXPECT_EQ(run_capturing(b, err), c.status);
    EXPECT_NE(box.find(c.box_says), std::string::npos) << box;
    EXPECT_EQ(after.find("Printer error"), std::string::npos) << after;
    EXPECT_EQ(read_file("out.txt"), c.paper);
    EXPECT_EQ(err, c.said);
  }
}

// A printer command that is dead from the start: each line brings the box
// once it has not been read, which speaks of its bytes and not of a line
// being printed, and one Ignore drops it.
TEST_F(PrinterSession, ADeadCommandTakesOneIgnoreForEachLine) {
  ::setenv("KLVO_PRINTER", "|exit 3", 1);
  platform::HeadlessBackend& b = backend;
  const char* const lines[] = {"aaa", "bbb"};
  std::string boxes[2];
  std::string after[2];
  for (std::size_t i = 0; i < 2; ++i) {
    type_line(b, lines[i]);
    b.idle();  // until the command has ended
    note_screen(b, boxes[i]);
    b.type(kEsc);
    b.idle();  // a box that comes again does so now
    note_screen(b, after[i]);
  }
  b.type(kEsc);
  std::string err;
  EXPECT_EQ(run_capturing(b, err), 1);
  for (const std::string& box : boxes) {
    EXPECT_NE(box.find("The command ended: exited with status 3"), std::string::npos) << box;
    EXPECT_NE(box.find("82 bytes are not printed yet"), std::string::npos) << box;
    EXPECT_NE(box.find("R  Retry: send the 82 bytes again"), std::string::npos) << box;
    EXPECT_NE(box.find("I  Ignore: drop them (Esc does the same)"), std::string::npos) << box;
  }
  for (const std::string& screen : after)
    EXPECT_EQ(screen.find("Printer error"), std::string::npos) << screen;
  EXPECT_EQ(err, "kelvaro: 2 lines of this session were not printed\n");
}

// A paste goes on while the printer box is up, but only typed keys answer
// the box: the paste's letters (an "i" among them would choose Ignore and drop
// the line) wait until the box has closed and are then typed as pasted.
TEST_F(PrinterSession, APasteDoesNotAnswerThePrinterBox) {
  ::setenv("KLVO_PRINTER", "later/lp", 1);
  platform::HeadlessBackend& b = backend;
  b.paste("first\nsecond line, with an i in it\nthird\n");
  std::string box;
  note_screen(b, box);
  b.at_wait([](const platform::Screen&) { std::filesystem::create_directory("later"); });
  b.type(keys("r"));
  b.type(kEsc);
  std::string err;
  EXPECT_EQ(run_capturing(b, err), 0) << err;
  EXPECT_NE(box.find("Printer error"), std::string::npos) << box;
  EXPECT_EQ(read_file("later/lp"),
            printed("first") + printed("second line, with an i in it") + printed("third"));
}

// A printer command that reads every line and then fails: nothing is lost on
// the way, but the printer said it did not print. The run tells how the
// command ended and ends with status 1; a command that succeeds is quiet.
TEST_F(PrinterSession, ACommandThatFailsAtTheEndIsToldWithStatusOne) {
  struct Case {
    const char* printer;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"|cat > out; exit 3", 1, "kelvaro: the printer command exited with status 3\n"},
      {"|cat > out; exit 0", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    TearDown();
    SetUp();
    ::setenv("KLVO_PRINTER", c.printer, 1);
    platform::HeadlessBackend b;
    type_line(b, "aaa");
    b.type(kEsc);
    std::string err;
    EXPECT_EQ(run_capturing(b, err), c.status);
    EXPECT_EQ(err, c.said);
    EXPECT_EQ(read_file("out"), printed("aaa"));
  }
}

}  // namespace
}  // namespace kelvaro::test
