// The bash completion that the build makes from the table of options, run
// by bash itself: the words of a command line in COMP_WORDS and COMP_CWORD,
// the function that `complete -p kelvaro` names, and what it leaves in
// COMPREPLY; then typed with Tab into an interactive bash in a
// pseudo-terminal, where readline quotes what it inserts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/expected_usage.hpp"
#include "tests/cli/run_capture.hpp"
#include "tests/e2e/pty_session.hpp"
#include "tools/completion/completion.hpp"

namespace kelvaro::testing {
namespace {

namespace fs = std::filesystem;

const std::string kScript = KELVARO_COMPLETION;
constexpr const char* kBash = "/bin/bash";

// Sources the script, finds the function that completes kelvaro, calls it
// as bash would for the words after the first two arguments (the index of
// the word being completed first), and prints each reply and each compopt
// call on a line of its own. compopt is a stand-in: outside a completion
// that bash itself runs the builtin refuses to work.
constexpr const char* kDriver = R"(
script=$1 cword=$2
shift 2
source "$script" || exit 3
registered=$(complete -p kelvaro) || exit 4
[[ $registered == *' -F '* ]] || exit 5
function=${registered#* -F }
function=${function%% *}
compopt() { printf 'compopt %s\n' "$*"; }
COMP_WORDS=("$@")
COMP_CWORD=$cword
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
"$function" kelvaro "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
for reply in "${COMPREPLY[@]}"; do printf 'reply %s\n' "$reply"; done
)";

struct Completion {
  std::vector<std::string> replies;  // sorted
  std::vector<std::string> compopt;  // the arguments of each compopt call
};

// A working directory with a few files, and a folder of commands that may
// hold a stand-in lpstat, which the completion finds through PATH.
class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"letter.txt", "notes.txt"}) write_bytes(dir_.path() / name, "x\n");
    fs::create_directory(dir_.path() / "letters");
  }

  // lpstat -e naming these queues.
  void lpstat_names(const std::string& queues) {
    const fs::path lpstat = bin_.path() / "lpstat";
    write_bytes(lpstat, "#!/bin/sh\n[ \"$1\" = -e ] && printf '" + queues + "'\n");
    ::chmod(lpstat.c_str(), 0755);
  }

  // The completion of the last of `words` (the command line so far, as bash
  // has split it: with = among COMP_WORDBREAKS, --spacing=2 is three words).
  [[nodiscard]] Completion complete(const std::vector<std::string>& words,
                                    const std::string& script = kScript) const {
    std::vector<std::string> argv = {
        kBash,   "--norc", "--noprofile", "-c",
        kDriver, "bash",   script,        std::to_string(words.size() - 1)};
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions o;
    o.env = {"PATH=" + bin_.path().string()};
    o.cwd = dir_.path();
    const Finished r = run_to_end(argv, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Completion c;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("reply ", 0) == 0) c.replies.push_back(line.substr(6));
      if (line.rfind("compopt ", 0) == 0) c.compopt.push_back(line.substr(8));
    }
    std::sort(c.replies.begin(), c.replies.end());
    return c;
  }

  TempDir dir_;
  TempDir bin_;
};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(CompletionTest, CompletePNamesAFunctionForKelvaro) {
  const Finished r = run_to_end({kBash, "--norc", "--noprofile", "-c",
                                 "source \"$1\" && complete -p kelvaro", "bash", kScript});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "complete -F _kelvaro kelvaro\n");
}

TEST_F(CompletionTest, OptionsAndTheirValues) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> replies;
    std::vector<std::string> compopt;
  };
  const std::vector<std::string> nospace = {"-o nospace"};
  const std::vector<std::string> none;
  const Case cases[] = {
      {{"kelvaro", "--sp"}, {"--spacing="}, nospace},
      {{"kelvaro", "--c"}, {"--charset=", "--config="}, nospace},
      {{"kelvaro", "--no-c"}, {"--no-config"}, none},
      {{"kelvaro", "--he"}, {"--help"}, none},
      {{"kelvaro", "--v"}, {"--version"}, none},
      {{"kelvaro", "--x"}, {}, none},
      // --NAME=VALUE split at the = by bash.
      {{"kelvaro", "--spacing", "=", ""}, {"1", "2", "3"}, none},
      {{"kelvaro", "--spacing", "=", "2"}, {"2"}, none},
      {{"kelvaro", "--charset", "=", ""}, {"ascii", "cp437", "latin1", "utf-8"}, none},
      {{"kelvaro", "--charset", "=", "u"}, {"utf-8"}, none},
      // One word, where = does not split words.
      {{"kelvaro", "--spacing="}, {"--spacing=1", "--spacing=2", "--spacing=3"}, none},
      {{"kelvaro", "--charset=l"}, {"--charset=latin1"}, none},
      // --NAME VALUE.
      {{"kelvaro", "--spacing", ""}, {"1", "2", "3"}, none},
      {{"kelvaro", "--charset", "c"}, {"cp437"}, none},
      // Numbers of many values, unknown options, options without values.
      {{"kelvaro", "--bell", "=", ""}, {}, none},
      {{"kelvaro", "--page-length", ""}, {}, none},
      {{"kelvaro", "--colour", "=", ""}, {}, none},
      {{"kelvaro", "--help", "=", ""}, {}, none},
      // After a whole option, the next one.
      {{"kelvaro", "--spacing", "=", "2", "--pa"}, {"--page-length="}, nospace},
      {{"kelvaro", "--spacing", "2", "--ch"}, {"--charset="}, nospace},
      // File names, readline told that they are.
      {{"kelvaro", "--printer", "=", "let"}, {"letter.txt", "letters"}, {"-o filenames"}},
      {{"kelvaro", "--printer", "=", "'let"}, {"letter.txt", "letters"}, {"-o filenames"}},
      {{"kelvaro", "--printer", "let"}, {"letter.txt", "letters"}, {"-o filenames"}},
      {{"kelvaro", "--printer=n"}, {"--printer=notes.txt"}, {"-o filenames"}},
      {{"kelvaro", "--config", "=", "n"}, {"notes.txt"}, {"-o filenames"}},
      {{"kelvaro", "--config", "n"}, {"notes.txt"}, {"-o filenames"}},
      // Without lpstat there are no queues to offer.
      {{"kelvaro", "--printer", "=", "'|"}, {}, {"-o filenames"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += "[" + w + "]";
    SCOPED_TRACE(line);
    const Completion got = complete(c.words);
    EXPECT_EQ(got.replies, sorted(c.replies));
    EXPECT_EQ(got.compopt, c.compopt);
  }
}

TEST_F(CompletionTest, PrinterOffersTheQueuesThatLpstatNames) {
  lpstat_names("office\\nPDF\\n");
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {{"kelvaro", "--printer", "=", "'|"}, {"|lp -d office", "|lp -d PDF"}},
      {{"kelvaro", "--printer", "=", "\"|lp -d o"}, {"|lp -d office"}},
      {{"kelvaro", "--printer", "=", "\\|lp\\ -d\\ P"}, {"|lp -d PDF"}},
      {{"kelvaro", "--printer", "'|lp"}, {"|lp -d office", "|lp -d PDF"}},
      {{"kelvaro", "'--printer=|lp -d P"}, {"--printer=|lp -d PDF"}},
      // Files and queues alike where nothing is typed yet.
      {{"kelvaro", "--printer", "=", ""},
       {"letter.txt", "letters", "notes.txt", "|lp -d office", "|lp -d PDF"}},
      {{"kelvaro", "--printer", "=", "l"}, {"letter.txt", "letters"}},
      // Only --printer takes a command.
      {{"kelvaro", "--config", "=", "'|"}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += "[" + w + "]";
    SCOPED_TRACE(line);
    EXPECT_EQ(complete(c.words).replies, sorted(c.replies));
  }
}

// Every option completes, and its values with it: the numbers of a short
// range, the words of a choice, file names for a path; nothing that is not an
// option is offered.
TEST_F(CompletionTest, EveryOptionCompletes) {
  const std::vector<std::string> files = {"letter.txt", "letters", "notes.txt"};
  std::vector<std::string> all = {"--config=", "--no-config", "--help", "--version"};
  for (const KnownOption& known : kOptions) {
    const std::string name = "--" + std::string(known.name);
    SCOPED_TRACE(name);
    if (known.arg.empty()) {
      const std::string no = "--no-" + std::string(known.name);
      all.push_back(name);
      all.push_back(no);
      EXPECT_EQ(complete({"kelvaro", name}).replies, std::vector<std::string>{name});
      EXPECT_EQ(complete({"kelvaro", no}).replies, std::vector<std::string>{no});
      continue;
    }
    all.push_back(name + "=");
    EXPECT_EQ(complete({"kelvaro", name}).replies, std::vector<std::string>{name + "="});
    const std::vector<std::string> values = known.file_names ? files : known.values;
    EXPECT_EQ(complete({"kelvaro", name, "=", ""}).replies, sorted(values));
    EXPECT_EQ(complete({"kelvaro", name, ""}).replies, sorted(values));
  }
  EXPECT_EQ(complete({"kelvaro", "--"}).replies, sorted(all));
  EXPECT_EQ(complete({"kelvaro", ""}).replies, sorted(all));
}

// A flag completes as --NAME and --no-NAME and takes no value; the
// program's table may have none, so the script here comes from a list of
// options of the test's own.
TEST_F(CompletionTest, AFlagCompletesWithItsNoForm) {
  const completion::Completed options[] = {
      {.name = "auto-feed", .kind = OptionKind::flag},
      {.name = "spacing", .kind = OptionKind::number, .low = 1, .high = 3},
  };
  const fs::path script = bin_.path() / "completion";
  write_bytes(script, completion::bash_script(options));
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {{"kelvaro", "--au"}, {"--auto-feed"}},
      {{"kelvaro", "--no-a"}, {"--no-auto-feed"}},
      {{"kelvaro", "--no-"}, {"--no-auto-feed", "--no-config"}},
      {{"kelvaro", "--auto-feed", "--s"}, {"--spacing="}},
      {{"kelvaro", "--auto-feed", "=", ""}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += "[" + w + "]";
    SCOPED_TRACE(line);
    EXPECT_EQ(complete(c.words, script.string()).replies, sorted(c.replies));
  }
}

// The names and choices go into the script as they stand: what the shell
// would read otherwise is refused when the script is made.
TEST(CompletionScript, RefusesWordsThatAreNotPlain) {
  struct Case {
    completion::Completed option;
    bool made;
  };
  const Case cases[] = {
      {{.name = "page-length", .kind = OptionKind::number}, true},
      {{.name = "charset", .kind = OptionKind::choice, .choices = {"utf-8", "iso_8859-1+x"}}, true},
      {{.name = "it's", .kind = OptionKind::text}, false},
      {{.name = "a b", .kind = OptionKind::flag}, false},
      {{.name = "", .kind = OptionKind::text}, false},
      {{.name = "charset", .kind = OptionKind::choice, .choices = {"$(reboot)"}}, false},
      {{.name = "charset", .kind = OptionKind::choice, .choices = {"a'b"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.name);
    const std::span<const completion::Completed> one(&c.option, 1);
    if (c.made) {
      EXPECT_NO_THROW((void)completion::bash_script(one));
    } else {
      EXPECT_THROW((void)completion::bash_script(one), std::invalid_argument);
    }
  }
}

// Tab in an interactive bash: readline puts in what the completion offers,
// quoted as the shell will read it, and the command gets it as one word.
TEST_F(CompletionTest, TabInAnInteractiveBash) {
  lpstat_names("office\\nPDF\\n");
  const InDirectory in(dir_.path());
  PtySession t(with_env({"PATH=" + bin_.path().string() + ":/usr/bin:/bin", "PS1=$ ",
                         "HOME=" + dir_.path().string(), "INPUTRC=/dev/null"}));
  t.start(kBash, {"--norc", "--noprofile", "-i"});
  // A stand-in for the program that prints its arguments, one a line.
  t.send("source '" + kScript + "'; kelvaro() { printf '<%s>\\n' \"$@\"; }\r");
  ASSERT_TRUE(t.wait_for_text("$ ")) << t.output();
  struct Case {
    std::string typed;     // Tab among it
    std::string shown;     // the command line after the Tab
    std::string argument;  // what the command gets
  };
  const Case cases[] = {
      {"kelvaro --sp\t", "kelvaro --spacing=", "<--spacing=2>"},
      {"kelvaro --printer='|lp -d o\t", "kelvaro --printer='|lp -d office'",
       "<--printer=|lp -d office>"},
      {"kelvaro --printer=\\|lp\\ -d\\ P\t", "kelvaro --printer=\\|lp\\ -d\\ PDF",
       "<--printer=|lp -d PDF>"},
      {"kelvaro --printer=let\t", "kelvaro --printer=letter", "<--printer=letter.txt>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    t.send(c.typed);
    ASSERT_TRUE(t.wait_for_text(c.shown)) << t.output();
    // What completes the line: the value for --spacing=, the rest of the
    // file name after the longest common part.
    if (c.shown.ends_with("--spacing=")) t.send("2");
    if (c.shown.ends_with("letter")) t.send(".txt");
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(c.argument)) << t.output();
    t.send("\x0c");  // readline's clear-screen
    ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains(c.argument); })) << t.output();
  }
  t.send("exit\r");
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
}  // namespace kelvaro::testing
