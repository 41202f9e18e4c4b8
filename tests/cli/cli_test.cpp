// The command line: --help and --version answer without touching the
// terminal, and anything else is refused with status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "tests/cli/expected_usage.hpp"
#include "tests/cli/run_capture.hpp"
#include "tests/e2e/pty_session.hpp"

namespace kelvaro::testing {
namespace {

// Checks the command line at two levels. Tests of output and exit status start the built program
// through run_to_end, or in a pseudo-terminal where terminal state matters; tests of option values
// call handle_command_line in this process and read the Options it fills. There a result of -1
// means that nothing was answered or refused and the program may go on. Message texts are compared
// in full for refused arguments, so a change of wording in the program has to be made here too.
const std::string kProgram = KELVARO_PROGRAM;
// Follows the error for an unknown argument only; a known option with a bad value gets its one
// line without this hint.
const std::string kHint = "Try 'kelvaro --help' for more information.\n";

// Splits at LF and drops it. A final LF adds no extra line, but a blank line inside the text comes
// back as an empty string, which callers have to allow for.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --help prints the usage, --version one line with the version; --help wins
// over --version. Both on standard output, with status 0. (The welcome box
// shows the same version: the start-up screen's test, from the layout.)
TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndExitZero) {
  // The last case puts --version first, so the answer cannot simply come from the first option
  // met.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--help"}, std::string(kUsage)},
      {{"--version"}, "kelvaro 1.0B\n"},
      {{"--version", "--help"}, std::string(kUsage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The real program is run, so the two streams and the exit status are checked as a shell would
    // see them.
    const Finished r = run_to_end(argv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(version_text(), "1.0B");
}

TEST(CommandLine, UsageTellsTheKeysFilesAndEnvironment) {
  const std::string usage = usage_text();
  // rfind with position 0 looks only at the start of the text, so this asks whether the usage
  // begins with that line.
  EXPECT_EQ(usage.rfind("Usage: kelvaro [OPTION]...\n", 0), 0U) << usage;
  // Each entry is looked for as a plain substring, the brackets of [no-]auto-return included, so
  // the layout of the usage may change freely while these words stay.
  for (const char* word : {"typewriter",
                           "Enter",
                           "Tab",
                           "Ctrl-R",
                           "F1",
                           "Esc",
                           "Backspace",
                           "Del",
                           "Ins",
                           "Home",
                           "End",
                           "DEFAULT.RUL",
                           "*.RUL",
                           "KLVO.PRN",
                           "KLVO.HLP",
                           "KLVO_PRINTER",
                           "KLVO_MOUSE",
                           "NO_COLOR",
                           "--help",
                           "--version",
                           "--printer=DEST",
                           "--spacing=N",
                           "--bell=N",
                           "--page-length=N",
                           "Ctrl-L",
                           "PgUp",
                           "PgDn",
                           "Ctrl-Z",
                           "pasted",
                           "--charset=SET",
                           "[no-]auto-return",
                           "F5",
                           "F6"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(CommandLine, UsageFitsAnEightyColumnTerminal) {
  for (const std::string& line : lines_of(usage_text())) {
    // 79 rather than 80 leaves the last column free, where some terminals would already wrap. A
    // tab is refused below because it counts as one character here but can take up to eight
    // columns on the screen.
    EXPECT_LE(line.size(), 79U) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    // back() on an empty string is undefined, and the usage may have blank lines between its
    // parts.
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << line;
    }
  }
}

// One command line that must be refused. args leaves out the program name, which the test puts in
// front; shown differs from the argument itself only where control characters are written out as
// \x and two hex digits.
struct Refused {
  const char* name;
  std::vector<std::string> args;
  std::string shown;  // how the refused argument appears in the message
};

void PrintTo(const Refused& r, std::ostream* os) {
  *os << r.name;
}

class RefusedArgument : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedArgument, GetsAOneLineErrorAndTheHintOnStandardErrorAndStatusTwo) {
  const Refused& c = GetParam();
  std::vector<std::string> argv = {kProgram};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const Finished r = run_to_end(argv);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The whole of standard error is compared, so exactly one argument is named, and the hint comes
  // once.
  EXPECT_EQ(r.err, "kelvaro: unknown argument '" + c.shown + "'\n" + kHint);
  // A raw escape character from the argument would be obeyed by the user's terminal instead of
  // being shown.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

// AfterHelp shows that the whole line is checked before --help is answered: a stray word behind it
// still gives status 2. ControlCharacters turns 5 bytes into 11 characters, ESC and BEL taking
// four each and the [2J between them staying as it is. Delete shows that 0x7f is written out in
// the same way.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedArgument,
    ::testing::Values(
        Refused{"Word", {"letter.txt"}, "letter.txt"}, Refused{"ShortHelp", {"-h"}, "-h"},
        Refused{"MisspelledHelp", {"--hepl"}, "--hepl"},
        Refused{"HelpWithAValue", {"--help=all"}, "--help=all"}, Refused{"Empty", {""}, ""},
        Refused{"DoubleDash", {"--"}, "--"}, Refused{"AfterHelp", {"--help", "extra"}, "extra"},
        Refused{"BeforeVersion", {"-v", "--version"}, "-v"},
        Refused{"ControlCharacters", {"\x1b[2J\x07"}, "\\x1b[2J\\x07"},
        Refused{"Delete", {"a\x7f"}, "a\\x7f"},
        // Only a flag has a --no- form.
        Refused{"NoBeforeAnOptionWithAValue", {"--no-page-length"}, "--no-page-length"}),
    [](const ::testing::TestParamInfo<Refused>& param) { return std::string(param.param.name); });

// The options, in both GNU forms; the last of a repeated option wins.
TEST(CommandLine, OptionsAreTakenInBothForms) {
  // XDG_CONFIG_HOME points at a temporary directory, so the settings of whoever runs the test do
  // not reach the Options. The directory is declared first and therefore outlives the variable
  // that names it.
  const TempDir config_home;
  const EnvFor no_config("XDG_CONFIG_HOME", config_home.path().c_str());
  // Mixes the forms: --spacing and --page-length take their value from the next argument, the
  // others after an equals sign. The printer value holds blanks and a bar and has to arrive in one
  // piece.
  const char* argv[] = {"kelvaro",  "--printer=|lp -d q", "--spacing",     "2",  "--bell=8",
                        "--bell=5", "--auto-return",      "--page-length", "66", nullptr};
  Options o;
  // 9 counts the program name and eight arguments, without the closing null pointer.
  EXPECT_EQ(handle_command_line(9, argv, stdout, stderr, o), -1);
  EXPECT_EQ(o.printer, "|lp -d q");
  EXPECT_EQ(o.spacing, 2);
  // --bell=8 came first and was replaced by --bell=5.
  EXPECT_EQ(o.bell, 5);
  EXPECT_EQ(o.page_length, 66);
  EXPECT_TRUE(o.auto_return);
}

// Each character set by its name, in both forms; without the option, ascii.
TEST(CommandLine, TheCharsetOptionNamesTheSet) {
  // The empty list stands for a command line without the option; the last entry names two sets,
  // and the later one has to win.
  const std::pair<std::vector<const char*>, Charset> cases[] = {
      {{}, Charset::ascii},
      {{"--charset=ascii"}, Charset::ascii},
      {{"--charset=cp437"}, Charset::cp437},
      {{"--charset", "latin1"}, Charset::latin1},
      {{"--charset=utf-8"}, Charset::utf8},
      {{"--charset=latin1", "--charset=cp437"}, Charset::cp437},
  };
  for (const auto& [args, charset] : cases) {
    std::vector<const char*> argv = {"kelvaro"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Counted before the null pointer is added, so argc leaves it out. data() is taken only after
    // that push_back, which may move the array.
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    // A fresh Options for every case, so no set chosen earlier can pass for the result of this
    // one.
    Options o;
    EXPECT_EQ(handle_command_line(argc, argv.data(), stdout, stderr, o), -1);
    EXPECT_EQ(o.charset, charset) << argc;
  }
}

// The part shared by the top margin messages. The limit in brackets follows only when a page
// length was given: a page of 5 lines adds (4), one of 66 adds (65), and without pages nothing is
// added.
const std::string kTopMarginTakes =
    "kelvaro: --top-margin takes a number of lines from 0 to the page length less one";

TEST(CommandLine, AMalformedOptionGetsOneLineAndStatusTwo) {
  // Values such as 2x and +5 are refused although they begin with or contain a usable number: the
  // whole value has to be plain digits. An empty value after the equals sign is echoed as '' for a
  // number or a set, while --printer= and --config= are told what they need. An option standing
  // last without its value gets the "needs a value" line.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--spacing=4"}, "kelvaro: --spacing takes 1, 2 or 3, not '4'\n"},
      {{"--spacing=0"}, "kelvaro: --spacing takes 1, 2 or 3, not '0'\n"},
      {{"--spacing=2x"}, "kelvaro: --spacing takes 1, 2 or 3, not '2x'\n"},
      {{"--spacing="}, "kelvaro: --spacing takes 1, 2 or 3, not ''\n"},
      {{"--bell=41"}, "kelvaro: --bell takes a number of columns from 0 to 40, not '41'\n"},
      {{"--bell=-1"}, "kelvaro: --bell takes a number of columns from 0 to 40, not '-1'\n"},
      {{"--page-length=+5"},
       "kelvaro: --page-length takes a number of lines from 0 (no pages) to 1000, not '+5'\n"},
      {{"--page-length"}, "kelvaro: --page-length needs a value\n"},
      {{"--printer="}, "kelvaro: --printer needs a destination: a path or |command\n"},
      {{"--charset=koi8-r"},
       "kelvaro: --charset takes ascii, cp437, latin1 or utf-8, not 'koi8-r'\n"},
      {{"--charset="}, "kelvaro: --charset takes ascii, cp437, latin1 or utf-8, not ''\n"},
      {{"--charset"}, "kelvaro: --charset needs a value\n"},
      {{"--auto-return=yes"}, "kelvaro: --auto-return takes no value, not 'yes'\n"},
      {{"--no-auto-return=yes"}, "kelvaro: --no-auto-return takes no value, not 'yes'\n"},
      {{"--bell=\x1b[2J"},
       "kelvaro: --bell takes a number of columns from 0 to 40, not '\\x1b[2J'\n"},
      // The top margin leaves room for a line on the page, whichever option
      // comes first.
      {{"--page-length=5", "--top-margin=5"}, kTopMarginTakes + " (4), not '5'\n"},
      {{"--top-margin=66", "--page-length=66"}, kTopMarginTakes + " (65), not '66'\n"},
      {{"--top-margin=1000"}, kTopMarginTakes + ", not '1000'\n"},
      {{"--top-margin=-1"}, kTopMarginTakes + ", not '-1'\n"},
      {{"--top-margin"}, "kelvaro: --top-margin needs a value\n"},
      {{"--config="}, "kelvaro: --config needs the name of a file\n"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    const Finished r = run_to_end(argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Compared in full, which also shows that the hint given for unknown arguments does not follow
    // here.
    EXPECT_EQ(r.err, message);
  }
}

// The top margin, in both forms; without pages it may be as long as the
// longest page's (what is refused is with the other malformed options).
TEST(CommandLine, ATopMarginFitsThePage) {
  EXPECT_NE(usage_text().find("--top-margin=N"), std::string::npos);
  // The largest margin is the page length less one: 4 on a page of 5 lines. With no page length,
  // or a length of 0, the limit comes from the longest page, 1000 - 1 = 999.
  const std::pair<std::vector<std::string>, int> fits[] = {
      {{}, 0},
      {{"--top-margin", "3"}, 3},
      {{"--page-length=5", "--top-margin=4"}, 4},
      {{"--top-margin=999"}, 999},
      {{"--top-margin=999", "--page-length=0"}, 999},
  };
  for (const auto& [args, margin] : fits) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<const char*> argv = {"kelvaro"};
    // The pointers stay valid during the call because args refers to the strings in the table and
    // is not a copy.
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    Options o;
    // The size now includes the null pointer, so one is taken off to get argc.
    EXPECT_EQ(
        handle_command_line(static_cast<int>(argv.size()) - 1, argv.data(), stdout, stderr, o), -1);
    EXPECT_EQ(o.top_margin, margin);
  }
}

// Each number option takes both ends of the range its message names.
TEST(CommandLine, EachNumberTakesBothEndsOfItsRange) {
  struct Case {
    const char* arg;
    // A pointer to a member lets one loop read a different number of Options for each case.
    int Options::*field;
    int value;
  };
  const Case cases[] = {
      {"--spacing=1", &Options::spacing, 1},
      {"--spacing=3", &Options::spacing, 3},
      {"--bell=0", &Options::bell, 0},
      {"--bell=40", &Options::bell, 40},
      {"--page-length=0", &Options::page_length, 0},
      {"--page-length=1000", &Options::page_length, 1000},
      {"--top-margin=0", &Options::top_margin, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    // The option under test is argv[2], and the count of 3 passed below leaves out the null
    // pointer.
    const char* argv[] = {"kelvaro", "--no-config", c.arg, nullptr};
    Options o;
    EXPECT_EQ(handle_command_line(3, argv, stdout, stderr, o), -1);
    // Reads as o.*(c.field), since the dot binds tighter than .* does. Where the low end equals
    // the default, as with --bell=0, it is the -1 above that shows the value was accepted.
    EXPECT_EQ(o.*c.field, c.value);
  }
  // The longest page with the deepest top margin it leaves room for.
  const char* argv[] = {"kelvaro", "--no-config", "--page-length=1000", "--top-margin=999",
                        nullptr};
  Options o;
  // Both upper ends at once: 1000 lines leave room for a margin of 1000 - 1 = 999.
  EXPECT_EQ(handle_command_line(4, argv, stdout, stderr, o), -1);
  EXPECT_EQ(o.page_length, 1000);
  EXPECT_EQ(o.top_margin, 999);
}

TEST(CommandLine, AFailedWriteOfTheUsageGivesStatusOne) {
  RunOptions o;
  // Every write to this Linux device fails for lack of space. With buffered output the error may
  // appear only when the text is flushed, so the program has to notice it there as well to end
  // with status 1.
  o.stdout_path = "/dev/full";
  const std::pair<const char*, const char*> cases[] = {
      {"--help", "kelvaro: cannot write the usage: "},
      {"--version", "kelvaro: cannot write the version: "},
  };
  for (const auto& [arg, said] : cases) {
    const Finished r = run_to_end({kProgram, arg}, o);
    EXPECT_EQ(r.status, 1) << arg;
    // Only the start of the message is fixed; whatever follows the colon is left open.
    EXPECT_EQ(r.err.rfind(said, 0), 0U) << r.err;
  }
}

// Standard output that is not a terminal: without --help the program would
// refuse to start with status 1, which tells the two apart.
TEST(CommandLine, WithoutArgumentsTheProgramGoesOnToTheTerminal) {
  const Finished r = run_to_end({kProgram});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
}

TEST(CommandLine, WithoutArgumentsNothingIsHandledOrWritten) {
  const TempDir config_home;
  const EnvFor no_config("XDG_CONFIG_HOME", config_home.path().c_str());
  // handle_command_line writes to the FILE pointers it is given, so temporary files can stand in
  // for the two standard streams.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const char* argv[] = {"kelvaro", nullptr};
  Options options;
  EXPECT_EQ(handle_command_line(1, argv, out, err, options), -1);
  // These are the values in force when no option is given, and they have to survive the call
  // unchanged.
  EXPECT_EQ(options.printer, "");
  EXPECT_EQ(options.spacing, 1);
  EXPECT_EQ(options.bell, 0);
  EXPECT_EQ(options.page_length, 0);
  EXPECT_FALSE(options.auto_return);
  // A position of 0 means nothing was written; ftell also counts bytes still in the buffer, so no
  // flush is needed first.
  EXPECT_EQ(std::ftell(out), 0);
  EXPECT_EQ(std::ftell(err), 0);
  (void)std::fclose(out);
  (void)std::fclose(err);
}

// In a terminal: the answer is plain text, and the terminal is left exactly
// as it was (no alternate screen, no modes changed, not a single escape).
TEST(CommandLine, AnAnswerInATerminalLeavesTheTerminalAlone) {
  // An unknown option is included because its error must leave the terminal alone just as the two
  // answers do.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string text;
  } cases[] = {
      {{"--help"}, 0, "Usage: kelvaro"},
      {{"--version"}, 0, "kelvaro 1.0B"},
      {{"--colour"}, 2, "Try 'kelvaro --help'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    // A new terminal for each case, so its output and modes owe nothing to the run before.
    PtySession t;
    t.start(kProgram, c.args);
    EXPECT_EQ(t.wait_end(), "exit " + std::to_string(c.status));
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << t.output();
    EXPECT_FALSE(t.screen().entered_alt_screen());
    // Looked for inside the output, not compared with all of it: a terminal normally turns LF into
    // CR LF, and standard output and standard error arrive mixed in one stream.
    EXPECT_NE(t.output().find(c.text), std::string::npos) << t.output();
    // Read after the program has ended, so these are the modes it leaves to the shell. The local
    // flags cover echo and line editing, the input and output flags the translation of line ends.
    const termios now = t.terminal_modes();
    EXPECT_EQ(now.c_lflag, t.initial_modes().c_lflag);
    EXPECT_EQ(now.c_iflag, t.initial_modes().c_iflag);
    EXPECT_EQ(now.c_oflag, t.initial_modes().c_oflag);
    EXPECT_TRUE(t.screen().cursor_visible());
  }
}

}  // namespace
}  // namespace kelvaro::testing
