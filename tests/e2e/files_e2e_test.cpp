// The typewriter against the files, users and terminals of a real system:
// names that are FIFOs, devices or directories, saves by a user who is not
// root, a long paste, and a terminal that goes away under any dialog.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.hpp"
#include "tests/e2e/work_dir.hpp"
#include "tests/support/fakeroot.hpp"

namespace kelvaro::testing {
namespace {

namespace fs = std::filesystem;

// 80 characters, one for each screen column: M marks the margins at indexes 0 and 78, and the
// digit n stands at index 10n - 1, so 1 is at 9 and 8 at 79.
constexpr const char* kBuiltin =
    "M--------1---------2---------3---------4---------5---------6---------7--------M8";

// A ruler other than the built-in one: margins at columns 10 and 60.
std::string narrow_ruler() {
  // Both old margins become dashes before the new ones are set, so the ruler still has 80 columns
  // and exactly two margins. Indexes 10 and 60 held dashes, so no digit is lost.
  std::string r = kBuiltin;
  r[0] = '-';
  r[78] = '-';
  r[10] = 'M';
  r[60] = 'M';
  return r;
}

// Turns the case's name into the last part of the test's name, as in
// Kinds/HostileFile.AtStartUpGivesTheBuiltinRuler/fifo. GoogleTest takes only letters, digits and
// underscores there, and the names within one instantiation must differ.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

// A fresh working directory that any user may write, removed afterwards. The
// program runs as the unprivileged user `nobody` when the tests run as root,
// so that file permissions bind it.
class RealWorld : public InWorkDir {
 protected:
  void SetUp() override {
    // The directory has to exist before its mode is changed. chmod sets 0777 whatever the umask
    // is, so that nobody can create files in a directory made by root.
    InWorkDir::SetUp();
    ::chmod(dir_.c_str(), 0777);
  }

  [[nodiscard]] fs::path path(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before chmod runs. That order lets a file be given contents and then a mode such as 0,
    // which nobody could open for writing.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    ::chmod(path(name).c_str(), mode);
  }
  static bool as_root() { return ::geteuid() == 0; }

  // Starts the program (as nobody when run by root) and waits for the
  // typing field.
  static void start(PtySession& t, bool unprivileged = true) {
    // Root passes over permission bits, so the program must not keep that identity. setpriv
    // changes user and then executes the program in its own process, so the exit status seen later
    // is the program's. Clearing the supplementary groups keeps root's groups from granting
    // access.
    if (unprivileged && as_root()) {
      t.start("/usr/bin/setpriv",
              {"--reuid=nobody", "--regid=nogroup", "--clear-groups", KELVARO_PROGRAM});
    } else {
      t.start(KELVARO_PROGRAM);
    }
    // The cursor row is needed besides the text, because the ruler editor shows the same status
    // line with the cursor on row 11. A failed ASSERT leaves just this helper, and the calling
    // test goes on.
    ASSERT_TRUE(t.wait_for([&] {
      return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
    })) << t.output();
  }
  // Expects the typing field to have the keyboard: callers close their dialogs first, since an
  // open one would take this ESC for itself.
  static void finish(PtySession& t) {
    t.send("\x1b");
    EXPECT_EQ(t.wait_end(), "exit 0");
  }
};

// What a name can be besides a readable file.
enum class Hostile { fifo, directory, device, unreadable, link_loop };

struct HostileCase {
  const char* name;
  Hostile kind;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// dumping the bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileFile : public RealWorld, public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    RealWorld::SetUp();
    // This kind alone depends on mode bits being enforced against the program; the others depend
    // on what type of file the name leads to. A skip in SetUp keeps the test body from running.
    if (GetParam().kind == Hostile::unreadable && test::under_fakeroot())
      GTEST_SKIP() << test::kUnderFakeroot;
  }

  // Puts something hostile under `name`, in place of whatever was there.
  void make(const std::string& name, const std::string& contents) {
    const fs::path p = path(name);
    std::error_code ec;
    // mkfifo, mkdir and symlink fail when the name exists, so it is cleared first. With an error
    // code the call does not throw, and a name that was never there is no error.
    fs::remove(p, ec);
    switch (GetParam().kind) {
      // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A
      // program that simply opened it would hang, and the test's next wait would fail.
      case Hostile::fifo:
        ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0);
        break;
      // On Linux a directory can be opened for reading, and it is the read that then fails, so
      // checking the open alone is not enough to notice this kind.
      case Hostile::directory:
        ASSERT_EQ(::mkdir(p.c_str(), 0777), 0);
        break;
      case Hostile::device:
        // The controlling terminal: reading it waits for the user's keys.
        ASSERT_EQ(::symlink("/dev/tty", p.c_str()), 0);
        break;
      case Hostile::unreadable:
        // The one kind that uses the contents. They are well formed, so if the program got past
        // mode 0 it would show the narrow ruler or the help and fail the test.
        write(name, contents, 0);
        break;
      case Hostile::link_loop:
        // Two links that name each other, for example DEFAULT.RUL to DEFAULT.RUL.loop and back.
        // The targets are relative and so resolve within the same directory; opening either one
        // fails with ELOOP.
        ASSERT_EQ(::symlink((name + ".loop").c_str(), p.c_str()), 0);
        ASSERT_EQ(::symlink(name.c_str(), (p.string() + ".loop").c_str()), 0);
        break;
    }
  }
};

TEST_P(HostileFile, AtStartUpGivesTheBuiltinRuler) {
  make("DEFAULT.RUL", narrow_ruler());
  PtySession t;
  start(t);
  EXPECT_EQ(t.screen().row_text(11), kBuiltin);
  // Column 0 is the left margin of the built-in ruler; the narrow ruler has its margin at column
  // 10.
  EXPECT_EQ(t.screen().cursor_col(), 0);
  finish(t);
}

TEST_P(HostileFile, ChosenInThePickerIsNotAValidRuler) {
  // The file must be a valid ruler while the picker builds its list; it is swapped only after its
  // name is on the screen.
  write("NARROW.RUL", narrow_ruler());
  PtySession t;
  start(t);
  t.send("\x12");
  ASSERT_TRUE(t.wait_for_text(" Load an existing ruler"));
  t.send("l");
  ASSERT_TRUE(t.wait_for_text("NARROW.RUL"));
  // Listed as a ruler file, then something else by the time it is chosen.
  make("NARROW.RUL", narrow_ruler());
  t.send("n\r");
  ASSERT_TRUE(t.wait_for_text("ERROR: Not a valid ruler file.")) << t.output();
  t.send("k");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("ERROR:"); }));
  EXPECT_EQ(t.screen().row_text(11), kBuiltin);
  t.send("\x1b");
  // Waiting here keeps this ESC apart from the one finish() sends. Terminals send Alt as an ESC
  // before the key, so two that arrive together could be read as one key.
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Load an existing ruler"); }));
  finish(t);
}

TEST_P(HostileFile, AsTheHelpFileIsReportedNotPassedOver) {
  make("KLVO.HLP", "*I\r\n");
  PtySession t;
  start(t);
  t.send("\x1bOP");  // F1
  ASSERT_TRUE(t.wait_for_text("Help file not found:  KLVO.HLP")) << t.output();
  EXPECT_TRUE(t.screen().contains("Press a key to continue."));
  t.send("k");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Help file not found"); }));
  finish(t);
}

// Five kinds with three tests give 15 tests.
INSTANTIATE_TEST_SUITE_P(Kinds, HostileFile,
                         ::testing::Values(HostileCase{"fifo", Hostile::fifo},
                                           HostileCase{"directory", Hostile::directory},
                                           HostileCase{"device", Hostile::device},
                                           HostileCase{"unreadable", Hostile::unreadable},
                                           HostileCase{"link_loop", Hostile::link_loop}),
                         case_name<HostileCase>);

// Saves by a user who is not root, of files set up by root (who stands for
// "another user") or by that user.
struct SaveCase {
  // Also steers the test: a name that starts with other_users_read_only is skipped unless the
  // tests run as root, so a rename can change when a case runs.
  const char* name;
  // Sets up the directory; the ruler is saved under the name "TARGET".
  std::function<void(RealWorld&)> setup;
  bool saved;  // "ERROR: Ruler not saved." otherwise
  // Checks the files afterwards.
  std::function<void(RealWorld&)> check;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

// The using declarations make protected helpers public, because the setup and check functions are
// lambdas outside the class. Those take a RealWorld and cast it down to SaveAsUser, which is valid
// because the test passes itself.
class SaveAsUser : public RealWorld, public ::testing::WithParamInterface<SaveCase> {
 public:
  void SetUp() override {
    RealWorld::SetUp();
    // fakeroot only pretends that owners change, while the kernel goes on judging by the real
    // user, so these cases would prove nothing under it.
    if (test::under_fakeroot()) GTEST_SKIP() << test::kUnderFakeroot;
  }
  using RealWorld::path;
  using RealWorld::read;
  using RealWorld::write;
};

// ASSERT cannot be used in a function that returns a value. A failed call is therefore recorded
// and the zeroed struct returned, which may make later comparisons fail as well.
struct stat stat_of(const fs::path& p, bool follow = true) {
  struct stat st {};
  EXPECT_EQ(follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// The files and their owner as the unprivileged user would make them.
void owned_by_user(const fs::path& p) {
  // Files written by root belong to root until they are handed over. The number has to match the
  // nobody and nogroup that start() switches to. Without root the program runs as the tests' own
  // user, who already owns the files.
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
  }
}

// Each case prepares the directory, saves the built-in ruler through the menu, ends the program
// and then looks at the files.
TEST_P(SaveAsUser, KeepsWhatTheFileSystemPromises) {
  const SaveCase& c = GetParam();
  // rfind with position 0 can match only at the start of the string, so this asks whether the name
  // begins with the prefix.
  if (std::string(c.name).rfind("other_users_read_only", 0) == 0 && !as_root())
    GTEST_SKIP() << "another user's file needs the tests to run as root";
  c.setup(*this);
  PtySession t;
  start(t);
  t.send("\x12");
  ASSERT_TRUE(t.wait_for_text(" Load an existing ruler"));
  t.send("s");
  ASSERT_TRUE(t.wait_for_text("Enter ruler name:"));
  // The checks look for TARGET.RUL: the program is expected to put the name in capitals and add
  // the extension.
  t.send("target\r");
  if (c.saved) {
    // Both conditions are needed: the prompt must be gone and the menu back, or the check for an
    // error could look at a half-drawn screen.
    ASSERT_TRUE(t.wait_for([&] {
      return !t.screen().contains("Enter ruler name:") && t.screen().contains("Load an existing");
    }));
    EXPECT_FALSE(t.screen().contains("ERROR:"));
  } else {
    ASSERT_TRUE(t.wait_for_text("ERROR: Ruler not saved.")) << t.output();
    t.send("k");
  }
  t.send("\x1b");
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Load an existing ruler"); }));
  finish(t);
  // Runs after the program has ended, so nothing can still be writing to the files or holding a
  // temporary one.
  c.check(*this);
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind(".kelvaro", 0), std::string::npos) << e.path();
}

const SaveCase kSaveCases[] = {
    {"own_read_only_file_refused",
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       // The directory is writable, so the program could replace this file by renaming a new one
       // over it. The case demands that the file's own read-only mode is respected all the same.
       s.write("TARGET.RUL", "old", 0444);
       owned_by_user(s.path("TARGET.RUL"));
     },
     false,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       EXPECT_EQ(s.read("TARGET.RUL"), "old");
       EXPECT_EQ(stat_of(s.path("TARGET.RUL")).st_mode & 07777, 0444U);
     }},
    {"other_users_read_only_file_refused",
     [](RealWorld& w) { static_cast<SaveAsUser&>(w).write("TARGET.RUL", "old", 0644); }, false,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       EXPECT_EQ(s.read("TARGET.RUL"), "old");
       // The file still belongs to the user running the tests. A replacement created by the
       // program would belong to nobody.
       EXPECT_EQ(stat_of(s.path("TARGET.RUL")).st_uid, ::geteuid());
     }},
    {"symlink_written_through",
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       fs::create_directory(s.path("real"));
       ::chmod(s.path("real").c_str(), 0777);
       // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a file
       // that was recreated instead of rewritten would show.
       s.write("real/KEPT.RUL", "old", 0640);
       owned_by_user(s.path("real/KEPT.RUL"));
       ASSERT_EQ(::symlink("real/KEPT.RUL", s.path("TARGET.RUL").c_str()), 0);
     },
     true,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       // Renaming a new file onto TARGET.RUL would replace the link itself and leave the old text
       // in real/KEPT.RUL.
       EXPECT_TRUE(fs::is_symlink(s.path("TARGET.RUL")));
       EXPECT_EQ(fs::read_symlink(s.path("TARGET.RUL")), "real/KEPT.RUL");
       EXPECT_EQ(s.read("real/KEPT.RUL"), kBuiltin);
       EXPECT_EQ(stat_of(s.path("real/KEPT.RUL")).st_mode & 07777, 0640U);
     }},
    {"dangling_symlink_creates_its_target",
     [](RealWorld& w) {
       ASSERT_EQ(::symlink("NEW.RUL", static_cast<SaveAsUser&>(w).path("TARGET.RUL").c_str()), 0);
     },
     true,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       // A check for existence that follows the link finds no file, yet the name is taken. The
       // save has to create NEW.RUL and leave the link in place.
       EXPECT_TRUE(fs::is_symlink(s.path("TARGET.RUL")));
       EXPECT_EQ(s.read("NEW.RUL"), kBuiltin);
     }},
    {"hard_link_kept",
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       s.write("TARGET.RUL", "old", 0644);
       owned_by_user(s.path("TARGET.RUL"));
       ASSERT_EQ(::link(s.path("TARGET.RUL").c_str(), s.path("OTHER.RUL").c_str()), 0);
     },
     true,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       // Reading through the other name shows that the shared inode was rewritten. A rename would
       // leave "old" here, give TARGET.RUL a new inode and bring its link count down to 1.
       EXPECT_EQ(s.read("OTHER.RUL"), kBuiltin);
       const struct stat a = stat_of(s.path("TARGET.RUL"));
       const struct stat b = stat_of(s.path("OTHER.RUL"));
       EXPECT_EQ(a.st_ino, b.st_ino);
       EXPECT_EQ(a.st_nlink, 2U);
     }},
    {"own_file_keeps_its_mode",
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       // The old contents are longer than the 80-character ruler. Without truncation 120 of the x
       // characters would remain after it and the comparison would fail.
       s.write("TARGET.RUL", std::string(200, 'x'), 0604);
       owned_by_user(s.path("TARGET.RUL"));
     },
     true,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       EXPECT_EQ(s.read("TARGET.RUL"), kBuiltin);
       EXPECT_EQ(stat_of(s.path("TARGET.RUL")).st_mode & 07777, 0604U);
     }},
    {"other_users_writable_file_keeps_owner_group_and_mode",
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       s.write("TARGET.RUL", std::string(200, 'x'), 0666);
       if (::geteuid() == 0) {
         // Sets the group as well as the owner, so that the check below does not depend on which
         // group the new file was given.
         ASSERT_EQ(::chown(s.path("TARGET.RUL").c_str(), 0, 0), 0);
       }
     },
     true,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       EXPECT_EQ(s.read("TARGET.RUL"), kBuiltin);
       const struct stat st = stat_of(s.path("TARGET.RUL"));
       EXPECT_EQ(st.st_mode & 07777, 0666U);
       if (::geteuid() == 0) {
         EXPECT_EQ(st.st_uid, 0U);
         EXPECT_EQ(st.st_gid, 0U);
       }
     }},
    {"writable_file_in_a_directory_that_takes_no_new_file",
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       s.write("TARGET.RUL", "old", 0666);
       // With 0755 on root's directory, nobody may write the existing file but cannot create a
       // temporary one beside it, so the save has to write in place. Without root the directory
       // keeps its open mode.
       if (::geteuid() == 0) {
         ::chmod(s.path("").c_str(), 0755);
       }
     },
     true,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       EXPECT_EQ(s.read("TARGET.RUL"), kBuiltin);
       EXPECT_EQ(stat_of(s.path("TARGET.RUL")).st_mode & 07777, 0666U);
     }},
    {"new_file_in_a_shared_directory",
     [](RealWorld& w) { ::chmod(static_cast<SaveAsUser&>(w).path("").c_str(), 01777); }, true,
     [](RealWorld& w) {
       auto& s = static_cast<SaveAsUser&>(w);
       EXPECT_EQ(s.read("TARGET.RUL"), kBuiltin);
       // Only as root does the program run under another identity, and the new file must then
       // belong to that user.
       if (::geteuid() == 0) {
         EXPECT_EQ(stat_of(s.path("TARGET.RUL")).st_uid, 65534U);
       }
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, SaveAsUser, ::testing::ValuesIn(kSaveCases), case_name<SaveCase>);

// A paragraph of 2,000 characters pasted in one go, at several margins: the
// printed words are the pasted words, in order.
struct PasteCase {
  const char* name;
  // Margins are zero-based columns. They must differ and stay below 79, where the ruler has its 8.
  int left;
  int right;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
  *os << c.name;
}

class LongPaste : public RealWorld, public ::testing::WithParamInterface<PasteCase> {};

// Splits at any run of white space, so line ends and margin indents in the printed file count the
// same as the single spaces in the pasted text.
std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string paragraph(std::size_t length) {
  static const char* const kWords[] = {"typewriter", "a",     "line",  "carried", "margin",
                                       "of",         "paper", "ruler", "Kelvaro", "words",
                                       "to",         "print", "the",   "tab",     "stops,"};
  std::string text;
  for (std::size_t i = 0; text.size() < length; ++i) {
    if (!text.empty()) text += ' ';
    // Steps through the 15 words in a fixed but uneven order: i = 0, 1, 2, 3 picks 0, 7, 14, 7.
    // The i / 3 term stretches the cycle from 15 words to 45, so a lost or repeated line is less
    // likely to go unnoticed.
    text += kWords[(i * 7 + i / 3) % std::size(kWords)];
  }
  // Cuts at the last space at or before length, so the text ends in a whole word. For 2000 that
  // leaves 1989 to 1999 characters, as the longest word has 10. If there is no space, the whole
  // text is returned.
  return text.substr(0, text.rfind(' ', length));
}

TEST_P(LongPaste, PrintsEveryWordOnceInOrder) {
  const PasteCase& c = GetParam();
  std::string r(80, '-');
  r[79] = '8';
  r[static_cast<std::size_t>(c.left)] = 'M';
  r[static_cast<std::size_t>(c.right)] = 'M';
  write("DEFAULT.RUL", r);
  const std::string text = paragraph(2000);
  ASSERT_GE(text.size(), 1980U);
  PtySession t;
  start(t, /*unprivileged=*/false);
  // The two sequences mark the start and end of a bracketed paste, as a terminal sends them.
  t.send("\x1b[200~" + text + "\x1b[201~");
  // Ends the last line, so that its words are printed too and the wait below can be met.
  t.send("\r");
  const std::vector<std::string> pasted = words_of(text);
  // The file grows while it is polled; a partly printed paragraph simply does not match yet.
  ASSERT_TRUE(t.wait_for([&] { return words_of(read("KLVO.PRN")) == pasted; })) << read("KLVO.PRN");
  // Every printed line stays within the margins.
  std::istringstream lines(read("KLVO.PRN"));
  for (std::string line; std::getline(lines, line);) {
    // getline removes the LF but keeps the CR. With the right margin at 45, columns 0 to 45 make
    // 46 characters, and the limit of 48 allows one beyond the margin and the CR.
    EXPECT_LE(line.size(), static_cast<std::size_t>(c.right + 2 + 1)) << line;  // and the CR
  }
  finish(t);
}

// Even the narrowest case has 16 columns, 30 to 45, enough for the longest word. A word split over
// two lines would spoil the comparison.
INSTANTIATE_TEST_SUITE_P(Margins, LongPaste,
                         ::testing::Values(PasteCase{"full_width", 0, 78},
                                           PasteCase{"letter", 10, 70},
                                           PasteCase{"narrow_column", 30, 45}),
                         case_name<PasteCase>);

// The terminal goes away (the window closed, SIGHUP ignored) with a dialog
// open: the program ends with status 1 and gives back everything it holds,
// which LeakSanitizer checks in the sanitizer build (a leak ends it with 23).
struct HangUpCase {
  const char* name;
  const char* keys;   // what opens the dialog
  const char* shown;  // what shows that it is open
  // Tells apart states that show the same text: the typing field and the ruler editor share a
  // status line, but their cursors stand on rows 12 and 11.
  int cursor_row;     // and where the cursor then stands, or -1
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name;
}

class HangUp : public RealWorld, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUp, EndsCleanlyWithAnyDialogOpen) {
  const HangUpCase& c = GetParam();
  // Gives the file picker a name to list, which is what its case waits for.
  write("NARROW.RUL", narrow_ruler());
  // A sanitizer's report ends the program with a status of its own.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Appended last, so it overrides an exit code set earlier in the variable. 23 differs from the
  // expected 1, which keeps a sanitizer report from passing as a normal hang-up.
  SessionOptions options =
      with_env({std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":exitcode=23"});
  // With the signal ignored, the program has to notice the loss from the terminal itself. SIGHUP's
  // default action would kill it, and WIFEXITED below would be false.
  options.ignore_hangup = true;
  PtySession t(options);
  start(t, /*unprivileged=*/false);
  t.send("some text");
  // Nine characters typed from the left margin at column 0 put the cursor at 9. Waiting for that
  // makes sure the text is in the field before the dialog opens.
  ASSERT_TRUE(t.wait_for([&] { return t.screen().cursor_col() == 9; }));
  t.send(c.keys);
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().contains(c.shown) &&
           (c.cursor_row < 0 ||
            (t.screen().cursor_row() == c.cursor_row && t.screen().cursor_visible()));
  })) << t.output();
  t.hang_up();
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  // WEXITSTATUS has a meaning only for a process that exited by itself, so death by a signal is
  // ruled out first.
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 1);
}

// The literals are split after \x12 because a hex escape takes every hex digit that follows:
// "\x12e" would be read as one oversized character. In the ruler_error case, one step right and an
// m add a third margin, which return then has refused.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, HangUp,
    ::testing::Values(HangUpCase{"typing", "", "Press [ESC] to Exit", 12},
                      HangUpCase{"help", "\x1bOP", "[ Help ]", -1},
                      HangUpCase{"ruler_menu", "\x12", " Load an existing ruler", -1},
                      HangUpCase{"ruler_editor",
                                 "\x12"
                                 "e",
                                 "Press [ESC] to Exit", 11},
                      HangUpCase{"ruler_error",
                                 "\x12"
                                 "e\x1b[Cm\r",
                                 "ERROR: More than two margins defined.", -1},
                      HangUpCase{"name_prompt",
                                 "\x12"
                                 "s",
                                 "Enter ruler name:", -1},
                      HangUpCase{"help_over_name_prompt", "\x12s\x1bOP", "[ Help ]", -1},
                      HangUpCase{"file_picker",
                                 "\x12"
                                 "l",
                                 "NARROW.RUL", -1}),
    case_name<HangUpCase>);

}  // namespace
}  // namespace kelvaro::testing
