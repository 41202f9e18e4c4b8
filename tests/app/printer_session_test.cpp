// Whole sessions with a printer command that fails: what reaches the paper,
// when the printer box comes, and how the session ends (standard error and
// the exit status).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/run.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/box_answer.hpp"
#include "tests/support/printer_command.hpp"
#include "tests/support/test_clock.hpp"
#include "tests/support/typist.hpp"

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

  // Waits as the system's clock does; a typist's pause before an answer goes
  // by at once.
  TestClock clock_;
};

// Runs the program on a backend; its standard error goes to err. The exit's
// notice that the printer command is still finishing comes when the command
// takes more than a second to end, which only the machine's speed decides
// here (its time is tested on the test's clock with the printer's waits): it
// is left out of err.
int run_capturing(platform::HeadlessBackend& b, std::string& err, const Options& options = {}) {
  ::testing::internal::CaptureStderr();
  const int status = run_program(b, options);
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
    const char* said;    // nullptr: nothing on standard error
    bool mouse = false;  // the mouse stands in for keys as the field waits
  };
  // The run fails (the terminal gone) while the box is up: nobody answers it.
  const std::string never_printed = std::string("kelvaro: 82 bytes to ") + kFailing +
                                    " were not printed\nkelvaro: 1 line of this session was not "
                                    "printed\n";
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
         answer_box(b.idle(), kEsc);
       },
       1, "kelvaro: 2 lines of this session were not printed\n"},
      // The command ends before the field waits again.
      {"a command that reads nothing, the box as the field waits with the mouse", kFailing,
       [](platform::HeadlessBackend& b) {
         type_line(b, "aaa");
         end_command(b);
         b.type(kEnd);
         b.at_wait([](const platform::Screen& s) {
           EXPECT_NE(screen_text(s).find("Printer error"), std::string::npos);
         });
         answer_box(b, kEsc);
       },
       1, "kelvaro: 1 line of this session was not printed\n", true},
      {"a command that reads nothing, the terminal gone while the box is up", kFailing,
       [](platform::HeadlessBackend& b) {
         type_line(b, "aaa");
         end_command(b);
         b.idle();
         b.at_wait([](const platform::Screen&) { throw platform::ProgramExit{1}; });
       },
       1, never_printed.c_str()},
      {"a command that reads nothing, the box at the exit", kFailing,
       [](platform::HeadlessBackend& b) {
         type_line(b, "aaa");
         end_command(b);
         b.type(kEsc);
         // Behind the box the empty line Esc left has gone into the paper
         // window: the line printed before it stands a row higher.
         b.at_wait([](const platform::Screen& s) {
           EXPECT_EQ(row_text(s, 9, 0, 3), "aaa");
           EXPECT_EQ(row_text(s, 10, 0, 3), "   ");
         });
         answer_box(b, kEsc);
       },
       1, "kelvaro: 1 line of this session was not printed\n"},
      // It takes 50 of the 82 bytes of the first line: the rest of that line
      // (blanks and its end) and all of the second are never read.
      {"a command that reads part of the first line", kReadsPart,
       [](platform::HeadlessBackend& b) {
         type_line(b, "aaa");
         type_line(b, "bbb");
         end_command(b);
         answer_box(b, kEsc);
         b.type(kEsc);
       },
       1, "kelvaro: 2 lines of this session were not printed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.printer != nullptr) ::setenv("KLVO_PRINTER", c.printer, 1);
    if (c.mouse) ::unsetenv("KLVO_MOUSE");
    platform::HeadlessBackend b(platform::HeadlessBackend::Options{.mouse = c.mouse});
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
// and Ignore drops.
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
      {"Retry, the box while the field waits", "abc", "def", false, keys("r"),
       "R  Retry: send the 82 bytes again", printed("abc") + printed("def"), 0, ""},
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
    for (const std::uint16_t key : c.answer) answer_box(b, key);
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

// A printer command that ends without reading anything: each line brings
// the box once it has not been read, which speaks of its bytes and not of a
// line being printed, and one Ignore drops it. (Each command ends only once
// its line is in its pipe, so that how fast it starts decides nothing.)
TEST_F(PrinterSession, ADeadCommandTakesOneIgnoreForEachLine) {
  ::setenv("KLVO_PRINTER", kFailing, 1);
  platform::HeadlessBackend& b = backend;
  const char* const lines[] = {"aaa", "bbb"};
  std::string boxes[2];
  std::string after[2];
  for (std::size_t i = 0; i < 2; ++i) {
    type_line(b, lines[i]);
    end_command(b);
    b.idle();  // the box comes
    note_screen(b, boxes[i]);
    answer_box(b, kEsc);
    // The next command waits again; a box that comes again does so now.
    b.at_wait([](const platform::Screen&) { std::filesystem::remove("die"); });
    b.idle();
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
  answer_box(b, keys("r").front());
  b.type(kEsc);
  std::string err;
  EXPECT_EQ(run_capturing(b, err), 0) << err;
  EXPECT_NE(box.find("Printer error"), std::string::npos) << box;
  EXPECT_EQ(read_file("later/lp"),
            printed("first") + printed("second line, with an i in it") + printed("third"));
}

// A printer command that prints `lines` lines and ends: each line after them
// brings the box.
std::string ends_after(int lines) {
  return "|n=0; while [ $n -lt " + std::to_string(lines) +
         " ] && IFS= read -r line; do printf '%s\\n' \"$line\" >> out.txt; n=$((n+1)); done";
}

bool box_shown(const platform::Screen& s) {
  return screen_text(s).find("Printer error") != std::string::npos;
}

// A typist copying from paper: types each key so long after the one before,
// never looking at the screen, until the text is done; the printer command
// meanwhile runs in real time, which goes by `real_ms` for each key besides
// (the typist's own time goes by on the test's clock). Only then does she
// look: she answers each box with R after a pause, waits until the paper
// holds `lines` lines and ends with Esc. Counts her answers in `answers`.
void typist(platform::HeadlessBackend& b, std::vector<std::pair<long, std::uint16_t>> text,
            std::function<long()> real_ms, std::size_t lines, int& answers) {
  struct State {
    std::vector<std::pair<long, std::uint16_t>> text;
    std::size_t next = 0;
    bool ended = false;
    int looks = 0;
  };
  auto state = std::make_shared<State>();
  state->text = std::move(text);
  b.generate([&b, &answers, state, real_ms = std::move(real_ms), lines](const platform::Screen& s) {
    if (state->next < state->text.size()) {
      const auto [gap, key] = state->text[state->next++];
      const long ms = real_ms();
      b.at_wait([ms](const platform::Screen&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      });
      b.type_after(gap, key);
      return;
    }
    if (box_shown(s)) {
      ++answers;
      answer_box(b, keys("r").front());
      return;
    }
    if (state->ended) return;
    std::ifstream in("out.txt");
    std::size_t printed = 0;
    for (std::string line; std::getline(in, line);) ++printed;
    if (printed < lines && ++state->looks < 2000) {
      // The command is still at work: she waits and looks again.
      b.at_wait([](const platform::Screen&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      });
      b.idle(5);
      return;
    }
    state->ended = true;
    answer_box(b, kEsc);
  });
}

// The keys of lines of text, each ended with Enter, at `gap` ms a key.
std::vector<std::pair<long, std::uint16_t>> typed_at(long gap,
                                                     const std::vector<std::string>& lines) {
  std::vector<std::pair<long, std::uint16_t>> text;
  for (const std::string& line : lines) {
    for (const std::uint16_t key : keys(line)) text.emplace_back(gap, key);
    text.emplace_back(gap, kEnter);
  }
  return text;
}

// A typist who types on at 8 keys a second while the printer command ends
// after each line: the box comes at every line after the first, its
// letters (the i of "its") and Enter among the keys typed meanwhile. None of
// them answers it or is lost: they reach the field in order once the box has
// closed, and every line reaches the paper once.
TEST_F(PrinterSession, KeysTypedOnWhileTheBoxIsUpReachTheFieldInOrder) {
  const std::vector<std::string> lines = {"one", "two", "its fine", "rri iir"};
  ::setenv("KLVO_PRINTER", ends_after(1).c_str(), 1);
  platform::HeadlessBackend b;
  int answers = 0;
  typist(
      b, typed_at(125, lines), [] { return 1; }, lines.size(), answers);
  std::string err;
  EXPECT_EQ(run_capturing(b, err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_GT(answers, 0);
  std::string paper;
  for (const std::string& line : lines) paper += printed(line);
  EXPECT_EQ(read_file("out.txt"), paper);
}

// The same at random: a seeded random text of words full of the box's
// letters, typed at 5 to 200 ms a key with now and then a look away of one to
// three seconds before a key that is not the box's, while the printer command
// ends after a random number of lines, so that the box comes at random
// moments, while keys are awaited or while a line prints; every other session
// with the carriage returning by itself and lines longer than the field.
// Every typed character reaches the paper once and in order, set in lines as
// a typist sets them, and no line is lost.
TEST_F(PrinterSession, ARandomTextTypedWhileTheCommandEndsReachesThePaperWhole) {
  const Seed seed = seed_from("KELVARO_TYPIST_SEED");
  SCOPED_TRACE(seed.replay);
  std::mt19937_64 rng(seed.value);
  const auto pick = [&rng](long from, long to) {
    return std::uniform_int_distribution<long>(from, to)(rng);
  };
  constexpr const char* kLetters = "rRiIriabcdefxyz";
  for (int session = 0; session < 8; ++session) {
    const bool returns = session % 2 == 1;
    SCOPED_TRACE("session " + std::to_string(session) + (returns ? ", --auto-return" : ""));
    TearDown();
    SetUp();
    std::string all;
    std::vector<std::pair<long, std::uint16_t>> text;
    for (long line = pick(3, 10); line > 0; --line) {
      const long length = pick(0, returns ? 180 : 60);
      for (long i = 0; i < length; ++i) {
        const char c = i % 6 == 5 ? ' ' : kLetters[pick(0, 14)];
        all += c;
        const bool looks_away = pick(0, 30) == 0 && c != 'r' && c != 'R' && c != 'i' && c != 'I';
        text.emplace_back(looks_away ? pick(1000, 3000) : pick(5, 200),
                          keys(std::string(1, c)).front());
      }
      all += '\n';
      text.emplace_back(pick(5, 200), kEnter);
    }
    // The built-in ruler: margins at columns 0 and 78.
    const std::string paper = typist::set_in_lines(all, 0, 79);
    const auto lines = static_cast<std::size_t>(std::count(paper.begin(), paper.end(), '\n'));
    ::setenv("KLVO_PRINTER", ends_after(static_cast<int>(pick(1, 3))).c_str(), 1);
    platform::HeadlessBackend b;
    int answers = 0;
    typist(
        b, text, [&pick] { return pick(0, 3); }, lines, answers);
    std::string err;
    Options options;
    options.auto_return = returns;
    EXPECT_EQ(run_capturing(b, err, options), 0) << err;
    EXPECT_EQ(typist::paper_difference(paper, read_file("out.txt")), "");
  }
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
      {"|cat > out; kill -9 $$", 1, "kelvaro: the printer command killed by signal 9\n"},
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

// The input is held (not echoed) while a run that ended waits for the
// printer command; after a run that failed, such as one whose terminal went
// away, nothing is waited for and nothing held.
TEST_F(PrinterSession, TheInputIsHeldOnlyAfterARunThatEnded) {
  struct Case {
    const char* what;
    bool fails;
    int status;
    int holds;
  };
  const Case cases[] = {
      {"ended with Esc", false, 0, 1},
      {"failed: the terminal went away", true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ::setenv("KLVO_PRINTER", "|cat > out", 1);
    platform::HeadlessBackend b;
    type_line(b, "aaa");
    if (c.fails) {
      b.at_wait([](const platform::Screen&) { throw platform::ProgramExit{1}; });
    } else {
      b.type(kEsc);
    }
    std::string err;
    EXPECT_EQ(run_capturing(b, err), c.status) << err;
    EXPECT_EQ(b.holds(), c.holds);
    EXPECT_EQ(b.releases().size(), static_cast<std::size_t>(c.holds));
  }
}

}  // namespace
}  // namespace kelvaro::test
