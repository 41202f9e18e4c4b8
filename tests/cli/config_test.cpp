// The configuration file with the real program: where it is found, what a
// wrong one gets (one line, status 2, before the terminal is taken), that a
// FIFO or a directory never blocks, and that its settings reach the printer
// below the environment and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/run.hpp"
#include "platform/headless.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "platform/scope_exit.hpp"
#include "tests/cli/expected_usage.hpp"
#include "tests/cli/run_capture.hpp"
#include "tests/e2e/pty_session.hpp"
#include "tests/e2e/work_dir.hpp"
#include "tests/support/fakeroot.hpp"
#include "tests/support/help_pages.hpp"

namespace kelvaro::testing {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = KELVARO_PROGRAM;

// What stands where the configuration file is named; a regular file that
// cannot be read is a link to the program's own memory (/proc/self/mem),
// which gives an input/output error at its start.
enum class Made { text, directory, fifo, unreadable, nothing };

struct BadFile {
  const char* name;
  Made made;
  std::string text;
  std::string fault;  // the message after "kelvaro: PATH"
};

void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.name;
}

std::string large_file() {
  std::string text;
  while (text.size() <= 64 * 1024) text += "# a comment line to make the file large\n";
  return text;
}

void make(const fs::path& path, const BadFile& c) {
  switch (c.made) {
    case Made::text:
      write_bytes(path, c.text);
      break;
    case Made::directory:
      fs::create_directory(path);
      break;
    case Made::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Made::unreadable:
      fs::create_symlink("/proc/self/mem", path);
      break;
    case Made::nothing:
      break;
  }
}

class WrongConfiguration : public ::testing::TestWithParam<BadFile> {};

// Named with --config, and in the usual place.
TEST_P(WrongConfiguration, StopsTheProgramWithOneLineAndStatusTwo) {
  const BadFile& c = GetParam();
  const TempDir dir;
  const fs::path named = dir.path() / "named.conf";
  make(named, c);
  const Finished r = run_to_end({kProgram, "--config=" + named.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kelvaro: " + named.string() + c.fault);

  if (c.made == Made::nothing) return;  // in the usual place: no file at all
  fs::create_directories(dir.path() / "kelvaro");
  const fs::path usual = dir.path() / "kelvaro" / "config";
  make(usual, c);
  RunOptions o;
  o.env = {"XDG_CONFIG_HOME=" + dir.path().string()};
  const Finished u = run_to_end({kProgram}, o);
  EXPECT_EQ(u.status, 2);
  EXPECT_EQ(u.err, "kelvaro: " + usual.string() + c.fault);
}

// In a terminal: the message, and not one byte that would take the terminal.
TEST_P(WrongConfiguration, LeavesTheTerminalAlone) {
  const BadFile& c = GetParam();
  const TempDir dir;
  const fs::path named = dir.path() / "named.conf";
  make(named, c);
  PtySession t;
  t.start(kProgram, {"--config=" + named.string()});
  const std::optional<int> st = t.wait_exit();
  ASSERT_TRUE(st.has_value());
  ASSERT_TRUE(WIFEXITED(*st));
  EXPECT_EQ(WEXITSTATUS(*st), 2);
  EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << t.output();
  EXPECT_FALSE(t.screen().entered_alt_screen());
  std::string line = "kelvaro: " + named.string() + c.fault;
  line.insert(line.size() - 1, "\r");
  EXPECT_EQ(t.output(), line);
  EXPECT_EQ(t.terminal_modes().c_lflag, t.initial_modes().c_lflag);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WrongConfiguration,
    ::testing::Values(
        BadFile{"UnknownSetting", Made::text, "spacing = 2\nsapcing = 2\n",
                ":2: unknown setting 'sapcing'\n"},
        BadFile{"BadNumber", Made::text, "# pages\npage-length = 66 lines\n",
                ":2: page-length takes a number of lines from 0 (no pages) to 1000, not "
                "'66 lines'\n"},
        BadFile{"NumberOutOfRange", Made::text, "spacing = 4\n",
                ":1: spacing takes 1, 2 or 3, not '4'\n"},
        BadFile{"FlagWord", Made::text, "auto-return = maybe\n",
                ":1: auto-return takes yes or no, not 'maybe'\n"},
        BadFile{"EmptyPrinter", Made::text, "printer =\n",
                ":1: printer needs a destination: a path or |command\n"},
        BadFile{"NoEquals", Made::text, "bell 5\n", ":1: expected 'name = value', not 'bell 5'\n"},
        BadFile{"ControlCharacter", Made::text, "bell = 5\x1b[2J\n",
                ":1: a control character (\\x1b) in the line\n"},
        BadFile{"Nul", Made::text, std::string("bell = 5\0\n", 10),
                ":1: a control character (\\x00) in the line\n"},
        // What is not printable UTF-8 is shown escaped, whatever it is.
        BadFile{"Latin1Name", Made::text,
                "sp\xe9"
                "cing = 2\n",
                ":1: unknown setting 'sp\\xe9cing'\n"},
        BadFile{"C1ControlInTheValue", Made::text,
                "bell = 5\xc2\x9b"
                "2J\n",
                ":1: bell takes a number of columns from 0 to 40, not '5\\xc2\\x9b"
                "2J'\n"},
        BadFile{"ByteOrderMarkOfALaterLine", Made::text,
                "spacing = 2\n\xef\xbb\xbf"
                "bell = 1\n",
                ":2: unknown setting '\\xef\\xbb\\xbf"
                "bell'\n"},
        BadFile{"TooLarge", Made::text, large_file(), ": larger than 64 KiB\n"},
        BadFile{"Directory", Made::directory, "", ": Is a directory\n"},
        BadFile{"Fifo", Made::fifo, "", ": not a regular file\n"},
        BadFile{"ReadFails", Made::unreadable, "", ": Input/output error\n"},
        BadFile{"NamedButMissing", Made::nothing, "", ": No such file or directory\n"}),
    [](const ::testing::TestParamInfo<BadFile>& param) { return std::string(param.param.name); });

// CI runs as root, whom permissions do not stop: there the program runs as
// nobody (argv with setpriv before it); any other user meets the modes that
// the test sets as they are.
std::vector<std::string> unprivileged(std::vector<std::string> argv) {
  if (::geteuid() == 0)
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return argv;
}

// A directory that the test's own user may enter, for one that nobody may
// not: those that TempDir makes are its owner's only.
void open_to_all(const fs::path& dir) {
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
}

TEST(Configuration, AFileThatMayNotBeReadIsRefused) {
  if (test::under_fakeroot()) GTEST_SKIP() << test::kUnderFakeroot;
  const TempDir dir;
  open_to_all(dir.path());
  const fs::path file = dir.path() / "config";
  write_bytes(file, "spacing = 2\n");
  fs::permissions(
      file, ::geteuid() == 0 ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
  const Finished r = run_to_end(unprivileged({kProgram, "--config=" + file.string()}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kelvaro: " + file.string() + ": Permission denied\n");
}

// A user who keeps another user's HOME (as setpriv and many a sudo do) meets
// a configuration file of the usual place that may not be read: the file is
// left out with one warning line, as other programs leave out their own, and
// the program runs. Named with --config, the same file stops it. The file
// holds a wrong line, which would stop the program were the file read.
class UnreadableUsualFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::under_fakeroot()) GTEST_SKIP() << test::kUnderFakeroot;
    open_to_all(dir_.path());
    // HOME: another user's home, which may not be entered.
    fs::create_directories(home_ / ".config" / "kelvaro");
    write_bytes(home_ / ".config" / "kelvaro" / "config", "sapcing = 2\n");
    fs::permissions(home_, fs::perms::none);
    // XDG_CONFIG_HOME: a directory open to all, the file in it readable by
    // its owner only.
    fs::create_directories(xdg_ / "kelvaro");
    open_to_all(xdg_);
    open_to_all(xdg_ / "kelvaro");
    write_bytes(xdg_ / "kelvaro" / "config", "sapcing = 2\n");
    fs::permissions(xdg_ / "kelvaro" / "config",
                    ::geteuid() == 0 ? fs::perms::owner_read : fs::perms::none);
    // Where the program runs.
    fs::create_directory(work_);
    open_to_all(work_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(home_, fs::perms::owner_all, ec);
  }

  struct Place {
    const char* name;
    std::vector<std::string> env;
    fs::path file;
  };
  [[nodiscard]] std::vector<Place> places() const {
    return {
        {"HomeThatMayNotBeEntered",
         {"XDG_CONFIG_HOME=", "HOME=" + home_.string()},
         home_ / ".config" / "kelvaro" / "config"},
        {"FileThatMayNotBeRead",
         {"XDG_CONFIG_HOME=" + xdg_.string(), "HOME=" + home_.string()},
         xdg_ / "kelvaro" / "config"},
    };
  }
  static std::string warning(const fs::path& file) {
    return "kelvaro: warning: " + file.string() +
           ": Permission denied; its settings were left out\n";
  }

  const TempDir dir_;
  const fs::path home_ = dir_.path() / "home";
  const fs::path xdg_ = dir_.path() / "xdg";
  const fs::path work_ = dir_.path() / "work";
};

// Without a terminal: the warning, then what else there is to say.
TEST_F(UnreadableUsualFile, IsLeftOutWithOneWarningLine) {
  for (const Place& p : places()) {
    SCOPED_TRACE(p.name);
    RunOptions o;
    o.env = p.env;
    o.cwd = work_;
    // The program goes on to the terminal, which is not one here.
    const Finished r = run_to_end(unprivileged({kProgram}), o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, warning(p.file) + "kelvaro: standard input is not a terminal\n");
    // Refused for another reason, it says both.
    const Finished refused =
        run_to_end(unprivileged({kProgram, "--page-length=3", "--top-margin=5"}), o);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              warning(p.file) +
                  "kelvaro: --top-margin takes a number of lines from 0 to the page length less "
                  "one (2), not '5'\n");
    // Named, it stops the program as before.
    const Finished named = run_to_end(unprivileged({kProgram, "--config=" + p.file.string()}), o);
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err, "kelvaro: " + p.file.string() + ": Permission denied\n");
  }
}

// In a terminal the program runs, and the warning comes once the terminal
// is given back, where the typist sees it: on the normal screen, after the
// program's own screen has gone.
TEST_F(UnreadableUsualFile, InATerminalTheWarningIsSeenAfterTheExit) {
  const InDirectory in(work_);
  for (const Place& p : places()) {
    SCOPED_TRACE(p.name);
    std::vector<std::string> env = p.env;
    env.emplace_back("KLVO_MOUSE=0");
    PtySession t(with_env(env));
    const std::vector<std::string> argv = unprivileged({kProgram});
    t.start(argv.front(), {argv.begin() + 1, argv.end()});
    ASSERT_TRUE(t.wait_for([&] {
      return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
    })) << t.output();
    EXPECT_FALSE(t.screen().contains("warning"));
    t.send("\x1b");
    const std::optional<int> st = t.wait_exit();
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0);
    std::string line = warning(p.file);
    line.insert(line.size() - 1, "\r");
    const std::size_t at = t.output().find(line);
    ASSERT_NE(at, std::string::npos) << t.output();
    EXPECT_EQ(t.output().find(line, at + 1), std::string::npos) << "more than once";
    EXPECT_EQ(t.output().find("\x1b[?1049h", at), std::string::npos) << "before the screen";
    EXPECT_TRUE(t.screen().contains("kelvaro: warning: "));
  }
}

// Which file is read: a file with a wrong line tells it by its message. The
// program otherwise goes on to the terminal, which is not one here (status 1).
TEST(Configuration, IsLookedForInXdgConfigHomeThenInHome) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;  // relative to the scratch directory; nothing: unset
    std::optional<std::string> home;
    std::string file;  // where the file is put, relative to the scratch directory
    bool read;
  };
  const Case cases[] = {
      {"XdgConfigHome", "cfg", "home", "cfg/kelvaro/config", true},
      {"HomeWhenXdgConfigHomeIsEmpty", "", "home", "home/.config/kelvaro/config", true},
      {"HomeWhenXdgConfigHomeIsUnset", std::nullopt, "home", "home/.config/kelvaro/config", true},
      {"NotHomeWhenXdgConfigHomeIsSet", "cfg", "home", "home/.config/kelvaro/config", false},
      {"NeitherSet", std::nullopt, std::nullopt, "home/.config/kelvaro/config", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    fs::create_directories((dir.path() / c.file).parent_path());
    write_bytes(dir.path() / c.file, "\nsapcing = 2\n");
    RunOptions o;
    const auto place = [&](const char* name, const std::optional<std::string>& where) {
      if (!where) {
        o.unset.emplace_back(name);
      } else if (where->empty()) {
        o.env.push_back(std::string(name) + "=");
      } else {
        o.env.push_back(std::string(name) + "=" + (dir.path() / *where).string());
      }
    };
    place("XDG_CONFIG_HOME", c.xdg);
    place("HOME", c.home);
    const Finished r = run_to_end({kProgram}, o);
    if (c.read) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err,
                "kelvaro: " + (dir.path() / c.file).string() + ":2: unknown setting 'sapcing'\n");
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err.find("sapcing"), std::string::npos) << r.err;
    }
  }
}

// With a wrong file in the usual place: --no-config reads none, --config
// another, and --help and --version read no file at all.
TEST(Configuration, NoConfigAndConfigAndHelpDoNotReadTheUsualFile) {
  const TempDir dir;
  fs::create_directories(dir.path() / "kelvaro");
  write_bytes(dir.path() / "kelvaro" / "config", "sapcing = 2\n");
  write_bytes(dir.path() / "other.conf", "spacing = 2\n");
  RunOptions o;
  o.env = {"XDG_CONFIG_HOME=" + dir.path().string()};
  ASSERT_EQ(run_to_end({kProgram}, o).status, 2);
  const std::vector<std::string> runs[] = {
      {"--no-config"},
      {"--config=" + (dir.path() / "other.conf").string()},
      {"--config", (dir.path() / "other.conf").string()},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    const Finished r = run_to_end(argv, o);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find("sapcing"), std::string::npos) << r.err;
  }
  const Finished help = run_to_end({kProgram, "--help"}, o);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(run_to_end({kProgram, "--version"}, o).status, 0);
}

// The harnesses keep a user's own configuration file from the program they
// run: a wrong file where the test process's XDG_CONFIG_HOME points.
TEST(Configuration, TheTestHarnessesNeverReadTheUsersFile) {
  const TempDir dir;
  fs::create_directories(dir.path() / "kelvaro");
  write_bytes(dir.path() / "kelvaro" / "config", "sapcing = 2\n");
  const EnvFor users("XDG_CONFIG_HOME", dir.path().c_str());
  EXPECT_EQ(run_to_end({kProgram, "--spacing=2"}).status, 1);
  PtySession t(with_env({"KLVO_MOUSE=0"}));
  t.start(kProgram);
  ASSERT_TRUE(t.wait_for([&] { return t.screen().contains("Press [ESC] to Exit"); })) << t.output();
  t.send("\x1b");
  const std::optional<int> st = t.wait_exit();
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0);
}

// Every option through the file, in-process.
TEST(Configuration, EveryOptionIsTakenFromTheFile) {
  const TempDir dir;
  const fs::path file = dir.path() / "config";
  write_bytes(file,
              "# every option\n"
              "printer = |lp -d office # raw\n"
              "spacing = 3\n"
              "bell = 7\n"
              "page-length = 66\n"
              "top-margin = 3\n"
              "charset = latin1\n"
              "auto-return = yes\n");
  const EnvFor no_variable("KLVO_PRINTER", nullptr);
  const std::string config = "--config=" + file.string();
  const char* argv[] = {"kelvaro", config.c_str(), nullptr};
  Options o;
  EXPECT_EQ(handle_command_line(2, argv, stdout, stderr, o), -1);
  EXPECT_EQ(o.printer, "|lp -d office # raw");
  EXPECT_EQ(o.spacing, 3);
  EXPECT_EQ(o.bell, 7);
  EXPECT_EQ(o.page_length, 66);
  EXPECT_EQ(o.top_margin, 3);
  EXPECT_EQ(o.charset, Charset::latin1);
  EXPECT_TRUE(o.auto_return);
  // Each of them is in the table, and the table holds no other: the options
  // that the tests of the usage, the manual page, the README and the
  // completion go through are all the program has.
  std::vector<std::string> names;
  for (const OptionRow& row : option_table()) names.emplace_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"printer", "spacing", "bell", "page-length",
                                             "top-margin", "auto-return", "charset"}));
  std::vector<std::string> known;
  known.reserve(kOptions.size());
  for (const KnownOption& option : kOptions) known.emplace_back(option.name);
  EXPECT_EQ(known, names);
}

// A file that an editor began with a byte-order mark, and wrote with CR LF
// line ends, is read as any other.
TEST(Configuration, AByteOrderMarkAtTheStartIsNothing) {
  const TempDir dir;
  const fs::path file = dir.path() / "config";
  write_bytes(file, "\xef\xbb\xbfprinter = letter.txt\r\nspacing = 2\r\n");
  const EnvFor no_variable("KLVO_PRINTER", nullptr);
  const std::string config = "--config=" + file.string();
  const char* argv[] = {"kelvaro", config.c_str(), nullptr};
  Options o;
  EXPECT_EQ(handle_command_line(2, argv, stdout, stderr, o), -1);
  EXPECT_EQ(o.printer, "letter.txt");
  EXPECT_EQ(o.spacing, 2);
}

// handle_command_line in the test's own process, on the environment as it
// is: the status, what it wrote to standard error and the options.
struct Handled {
  int status = 0;
  std::string err;
  Options options;
};

Handled handled(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"kelvaro"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  Handled h;
  std::FILE* err = std::tmpfile();
  if (err == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return h;
  }
  h.status =
      handle_command_line(static_cast<int>(argv.size()) - 1, argv.data(), stdout, err, h.options);
  std::rewind(err);
  for (int ch = std::fgetc(err); ch != EOF; ch = std::fgetc(err)) h.err += static_cast<char>(ch);
  (void)std::fclose(err);
  return h;
}

// What the help's page on the configuration file says, each claim with the
// runs that show it: the file where the page says it is, in a home of the
// test's own.
TEST(Configuration, WhatTheHelpPageOnTheFileSaysItDoes) {
  // The page is reached by cross-references, by its name.
  const std::string source = read_bytes(KELVARO_HELP_SOURCE);
  std::smatch category;
  ASSERT_TRUE(std::regex_search(source, category,
                                std::regex("\n@category ([0-9]+) The configuration file\n")));
  const std::vector<std::string> pages = test::help_pages(source)[std::stoi(category[1])];
  const TempDir dir;
  open_to_all(dir.path());
  const fs::path home = dir.path() / "home";
  const fs::path usual = home / ".config" / "kelvaro" / "config";
  fs::create_directories(usual.parent_path());
  const fs::path xdg = dir.path() / "xdg";
  fs::create_directories(xdg / "kelvaro");
  const EnvFor home_is("HOME", home.c_str());
  const EnvFor no_xdg("XDG_CONFIG_HOME", nullptr);
  const EnvFor no_printer("KLVO_PRINTER", nullptr);
  const auto in_usual = [&](const std::string& text) { write_bytes(usual, text); };

  struct Claim {
    std::size_t page;
    const char* says;
    std::function<void()> check;
  };
  const Claim claims[] = {
      {0,
       "Every option can also be set in a file that Kelvaro reads each time it starts: "
       "~/.config/kelvaro/config",
       [&] {
         in_usual("spacing = 2\n");
         EXPECT_EQ(handled({}).options.spacing, 2);
       }},
      {0, "or $XDG_CONFIG_HOME/kelvaro/config when that is a full path",
       [&] {
         in_usual("spacing = 2\n");
         write_bytes(xdg / "kelvaro" / "config", "spacing = 3\n");
         {
           const EnvFor full("XDG_CONFIG_HOME", xdg.c_str());
           EXPECT_EQ(handled({}).options.spacing, 3);
         }
         const InDirectory in(dir.path());
         const EnvFor relative("XDG_CONFIG_HOME", "xdg");
         EXPECT_EQ(handled({}).options.spacing, 2);
       }},
      {0,
       "the option's name without its dashes, an = and a value as the option takes it, for "
       "example # the office printer, pages of 11 inches printer = |lp -d office -o raw "
       "page-length = 66 auto-return = yes",
       [&] {
         in_usual(
             "# the office printer, pages of 11 inches\n"
             "printer = |lp -d office -o raw\n"
             "page-length = 66\n"
             "auto-return = yes\n");
         const Handled h = handled({});
         EXPECT_EQ(h.status, -1) << h.err;
         EXPECT_EQ(h.options.printer, "|lp -d office -o raw");
         EXPECT_EQ(h.options.page_length, 66);
         EXPECT_TRUE(h.options.auto_return);
       }},
      {0,
       "A flag such as auto-return takes yes or no (also true and false, on and off, 1 and 0, "
       "in capitals or not)",
       [&] {
         const std::pair<const char*, bool> words[] = {
             {"no", false},  {"YES", true}, {"False", false}, {"true", true},
             {"OFF", false}, {"On", true},  {"0", false},     {"1", true},
         };
         for (const auto& [word, on] : words) {
           in_usual(std::string("auto-return = ") + word + "\n");
           const Handled h = handled({});
           EXPECT_EQ(h.status, -1) << h.err;
           EXPECT_EQ(h.options.auto_return, on) << word;
         }
       }},
      {0, "Blanks around the = do not count; a line whose first character is # is a comment",
       [&] {
         in_usual("# spacing = 3\n\tspacing\t=  2 \n");
         EXPECT_EQ(handled({}).options.spacing, 2);
       }},
      {1, "The command line wins over the file",
       [&] {
         in_usual("spacing = 2\n");
         EXPECT_EQ(handled({"--spacing=3"}).options.spacing, 3);
       }},
      // The program itself prints, so that where the line goes is seen.
      {1, "and KLVO_PRINTER over its printer",
       [&] {
         in_usual("printer = file.prn\n");
         const EnvFor variable("KLVO_PRINTER", "env.prn");
         const EnvFor no_mouse("KLVO_MOUSE", "0");
         const Handled h = handled({});
         ASSERT_EQ(h.status, -1) << h.err;
         const InDirectory in(dir.path());
         platform::HeadlessBackend backend;
         backend.type(platform::char_key('h'))
             .type(platform::char_key('i'))
             .type(platform::keys::kEnter)
             .type(platform::keys::kEsc);
         platform::screen() = platform::Screen{};
         EXPECT_EQ(run_program(backend, h.options), 0);
         EXPECT_EQ(read_bytes(dir.path() / "env.prn").substr(0, 3), "hi ");
         EXPECT_FALSE(fs::exists(dir.path() / "file.prn"));
       }},
      {1, "--no-auto-return turns off what the file turns on",
       [&] {
         in_usual("auto-return = yes\n");
         EXPECT_TRUE(handled({}).options.auto_return);
         EXPECT_FALSE(handled({"--no-auto-return"}).options.auto_return);
       }},
      {1, "--config=FILE reads FILE in its place",
       [&] {
         in_usual("spacing = 2\n");
         write_bytes(dir.path() / "other", "bell = 5\n");
         const Handled h = handled({"--config=" + (dir.path() / "other").string()});
         EXPECT_EQ(h.options.spacing, 1);
         EXPECT_EQ(h.options.bell, 5);
       }},
      {1, "and --no-config no file at all",
       [&] {
         in_usual("spacing = 2\n");
         EXPECT_EQ(handled({"--no-config"}).options.spacing, 1);
       }},
      {1, "Of a setting given twice in the file, the last counts",
       [&] {
         in_usual("spacing = 2\nspacing = 3\n");
         EXPECT_EQ(handled({}).options.spacing, 3);
       }},
      {1,
       "A wrong line, such as an unknown name or a wrong value, stops Kelvaro before it starts, "
       "with a line that names the file and the line: kelvaro: "
       "/home/ann/.config/kelvaro/config:3: unknown setting 'sapcing'",
       [&] {
         in_usual("# letters\nbell = 5\nsapcing = 2\n");
         Handled h = handled({});
         EXPECT_EQ(h.status, 2);
         EXPECT_EQ(h.err, "kelvaro: " + usual.string() + ":3: unknown setting 'sapcing'\n");
         in_usual("bell = 41\n");
         h = handled({});
         EXPECT_EQ(h.status, 2);
         EXPECT_EQ(h.err, "kelvaro: " + usual.string() +
                              ":1: bell takes a number of columns from 0 to 40, not '41'\n");
       }},
      {1, "A file that is not there is no fault",
       [&] {
         fs::remove(usual);
         const Handled h = handled({});
         EXPECT_EQ(h.status, -1);
         EXPECT_EQ(h.err, "");
       }},
      // As another user, who may not read it (see UnreadableUsualFile for
      // the warning in a terminal).
      {1,
       "One that you may not read is left out, with a warning when Kelvaro ends; named with "
       "--config, it stops Kelvaro as a wrong line does",
       [&] {
         if (test::under_fakeroot()) return;
         in_usual("sapcing = 2\n");
         fs::permissions(home, fs::perms::none);
         const ScopeExit back([&] { fs::permissions(home, fs::perms::owner_all); });
         fs::create_directory(dir.path() / "work");
         open_to_all(dir.path() / "work");
         RunOptions o;
         o.env = {"HOME=" + home.string(), "XDG_CONFIG_HOME="};
         o.cwd = dir.path() / "work";
         const Finished r = run_to_end(unprivileged({kProgram}), o);
         EXPECT_EQ(r.status, 1);  // standard input is no terminal here
         EXPECT_EQ(r.err.rfind("kelvaro: warning: " + usual.string() + ": Permission denied", 0),
                   0U)
             << r.err;
         const Finished named =
             run_to_end(unprivileged({kProgram, "--config=" + usual.string()}), o);
         EXPECT_EQ(named.status, 2);
         EXPECT_EQ(named.err, "kelvaro: " + usual.string() + ": Permission denied\n");
       }},
  };
  for (const Claim& c : claims) {
    SCOPED_TRACE(c.says);
    ASSERT_LT(c.page, pages.size());
    EXPECT_NE(pages[c.page].find(c.says), std::string::npos) << "the page does not say so:\n"
                                                             << pages[c.page];
    c.check();
  }
}

// Where the printed line goes, and with how many line feeds, from the file,
// KLVO_PRINTER and the command line together; the real program types a line.
class ConfigurationEndToEnd : public InWorkDir {};

TEST_F(ConfigurationEndToEnd, TheCommandLineThenTheEnvironmentThenTheFileThenTheDefaults) {
  struct Case {
    const char* name;
    std::string file;  // written to the usual place; empty: none
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string printed_to;
    bool double_spaced;
  };
  const std::string line = "hi" + std::string(78, ' ') + "\r\n";
  const Case cases[] = {
      {"Defaults", "", {}, {}, "KLVO.PRN", false},
      {"FileOverTheDefaults", "printer = file.prn\nspacing = 2\n", {}, {}, "file.prn", true},
      {"EnvironmentOverTheFile",
       "printer = file.prn\nspacing = 2\n",
       {"KLVO_PRINTER=env.prn"},
       {},
       "env.prn",
       true},
      {"EmptyEnvironmentIsNone", "printer = file.prn\n", {"KLVO_PRINTER="}, {}, "file.prn", false},
      {"CommandLineOverTheEnvironment",
       "printer = file.prn\n",
       {"KLVO_PRINTER=env.prn"},
       {"--printer=args.prn"},
       "args.prn",
       false},
      {"CommandLineOverTheFile",
       "printer = file.prn\nspacing = 2\n",
       {},
       {"--printer=args.prn", "--spacing=1"},
       "args.prn",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = dir_ / c.name;
    fs::create_directories(home / "kelvaro");
    if (!c.file.empty()) write_bytes(home / "kelvaro" / "config", c.file);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home.string(), "KLVO_MOUSE=0"};
    if (c.env.empty()) env.emplace_back("KLVO_PRINTER=");
    env.insert(env.end(), c.env.begin(), c.env.end());
    PtySession t(with_env(env));
    t.start(kProgram, c.args);
    ASSERT_TRUE(t.wait_for([&] {
      return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
    })) << t.output();
    t.send("hi\r");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10).rfind("hi", 0) == 0; }));
    t.send("\x1b");
    const std::optional<int> st = t.wait_exit();
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0);
    for (const char* name : {"KLVO.PRN", "file.prn", "env.prn", "args.prn"}) {
      if (name == c.printed_to) {
        EXPECT_EQ(read(name), c.double_spaced ? line + "\r\n" : line) << name;
      } else {
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;
      }
    }
    for (const char* name : {"KLVO.PRN", "file.prn", "env.prn", "args.prn"})
      fs::remove(dir_ / name);
  }
}

}  // namespace
}  // namespace kelvaro::testing
