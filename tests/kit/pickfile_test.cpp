// The file picker over a directory tree made for each test, and at its edges:
// the root directory, which has no parent, and titles around the width of the
// top border.

#include <dirent.h>
#include <dlfcn.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/menu_fixture.hpp"
#include "tests/support/fakeroot.hpp"
#include "tests/support/temp_dir.hpp"

// While set, the directory reader tells no entry's type, as the directories
// of some file systems do: then only a look at the entry itself tells.
bool g_types_untold = false;

extern "C" dirent* readdir(DIR* dir) {
  using Readdir = dirent* (*)(DIR*);
  static const auto next = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
  dirent* entry = next(dir);
  if (entry != nullptr && g_types_untold) entry->d_type = DT_UNKNOWN;
  return entry;
}

namespace menu_test {
namespace {

namespace fs = std::filesystem;

// The picker of the ruler menu: rows 1-10, columns 10-65, double-line
// border; inside rows 2-9, columns 11-64.
std::string pick(int title = 1, const char* pattern = "*.rul") {
  // Gives the full path of the chosen file, or an empty string when none was chosen. A title of 0
  // leaves the top border plain.
  return wpickfile(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, title, pattern, nullptr);
}

void touch(const fs::path& p) {
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // picker looks for it.
  std::ofstream(p) << "x";
}

// Changes ASCII letters alone, whatever the locale; other bytes pass through as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A row of the picker's inside as it should read: each entry at its column.
std::string inside_row(const std::vector<std::string>& entries, int spacing) {
  std::string row(54, ' ');
  // Replacing as many characters as the entry has keeps the row at 54, provided the entries fit.
  // With spacing 10, "inner.rul" as entry 1 fills offsets 10 to 18.
  for (std::size_t i = 0; i < entries.size(); ++i)
    row.replace(i * static_cast<std::size_t>(spacing), entries[i].size(), entries[i]);
  return row;
}

std::string cwd() {
  return fs::current_path().string();
}

class PickFile : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    base_ = base_dir_.emplace("kelvaro-pick", "/tmp").path();
    work_ = base_ / "work";
    fs::create_directories(work_ / "sub");
    fs::create_directories(work_ / "Zeta");
    for (const char* f : {"A.RUL", "b.rul", "wide.rul", "WIDE.RUL", "notes.txt", "rul"})
      touch(work_ / f);
    touch(work_ / "sub" / "inner.rul");
    touch(work_ / "sub" / "other.txt");
    ASSERT_EQ(mkfifo((work_ / "pipe.rul").c_str(), 0600), 0);  // not a regular file
    saved_ = fs::current_path();
    fs::current_path(work_);
  }
  void TearDown() override {
    fs::current_path(saved_);
    base_dir_.reset();
    MenuTest::TearDown();
  }

  // Makes a directory of its own the current one.
  fs::path fresh_dir(const char* name) {
    // Accepts a path of several levels. TearDown removes it with the rest of the tree and restores
    // the current directory.
    fs::path d = base_ / name;
    fs::create_directories(d);
    fs::current_path(d);
    return d;
  }

  // Under /tmp, a short path: the titles' tests need room in the border.
  std::optional<kelvaro::test::TempDir> base_dir_;
  fs::path base_, work_, saved_;
};

// "..\", A.RUL, b.rul, sub\, WIDE.RUL, wide.rul, Zeta\: eight characters at
// most, so six columns nine apart.
const std::vector<std::string> kWorkRow0 = {"..\\",  "A.RUL",    "b.rul",
                                            "sub\\", "WIDE.RUL", "wide.rul"};

TEST_F(PickFile, ListsSubdirectoriesAndMatchingFilesSortedByName) {
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 2, 11, 64), inside_row(kWorkRow0, 9));
    EXPECT_EQ(cells_text(s, 3, 11, 64), inside_row({"Zeta\\"}, 9));
    EXPECT_EQ(cells_text(s, 4, 11, 64), std::string(54, ' '));
    EXPECT_TRUE(row_attr(s, 2, 11, 18, 0x71));  // the bar on the first entry
    EXPECT_TRUE(row_attr(s, 2, 20, 27, 0x1F));
  });
  backend.type(kEsc);
  EXPECT_EQ(pick(), "");
}

// Where the directory does not tell what its entries are, each is looked at:
// the subdirectories and the regular files are listed as where it tells, the
// pipe is not.
TEST_F(PickFile, EntriesOfATypeTheDirectoryDoesNotTellAreLookedAt) {
  g_types_untold = true;
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 2, 11, 64), inside_row(kWorkRow0, 9));
    EXPECT_EQ(cells_text(s, 3, 11, 64), inside_row({"Zeta\\"}, 9));
  });
  backend.type({ch('s'), kEnter});
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 2, 11, 64), inside_row({"..\\", "inner.rul"}, 10));
  });
  backend.type({kRight, kEnter});
  const std::string chosen = pick();
  g_types_untold = false;
  EXPECT_EQ(chosen, (work_ / "sub" / "inner.rul").string());
}

TEST_F(PickFile, ChoosingAFileReturnsItsFullPath) {
  struct Case {
    std::vector<std::uint16_t> keys;
    const char* file;
  };
  for (const Case& c : std::vector<Case>{{{ch('w'), kEnter}, "WIDE.RUL"},
                                         {{ch('W'), ch('w'), kEnter}, "wide.rul"},
                                         {{ch('a'), kEnter}, "A.RUL"},
                                         {{kRight, kRight, kEnter}, "b.rul"},
                                         {{kEnd, kUp, kRight, kEnter}, "A.RUL"}}) {
    backend.type(c.keys);
    EXPECT_EQ(pick(), (work_ / c.file).string());
    EXPECT_EQ(cwd(), work_.string());
  }
}

TEST_F(PickFile, TypedLetterMovesTheBar) {
  backend.type(ch('w'));
  backend.at_wait([](const Screen& s) {
    // WIDE.RUL is entry 4, so it starts at column 11 + 4 * 9 = 47.
    EXPECT_TRUE(row_attr(s, 2, 47, 54, 0x71));
    EXPECT_TRUE(row_attr(s, 2, 11, 18, 0x1F));
  });
  backend.type(ch('z'));
  backend.at_wait([](const Screen& s) { EXPECT_TRUE(row_attr(s, 3, 11, 18, 0x71)); });
  backend.type(kEsc);
  EXPECT_EQ(pick(), "");
}

TEST_F(PickFile, WalksIntoASubdirectoryAndBackUp) {
  const std::string work_title = " " + upper(work_.string()) + "/*.RUL ";
  const std::string sub_title = " " + upper((work_ / "sub").string()) + "/*.RUL ";
  const auto title_at = [](const Screen& s, const std::string& t) {
    const int col = 10 + (56 - static_cast<int>(t.size())) / 2;
    return cells_text(s, 1, col, col + static_cast<int>(t.size()) - 1) == t;
  };
  backend.type({ch('s'), kEnter});
  backend.at_wait([&](const Screen& s) {
    // A new window at the same place lists the subdirectory.
    EXPECT_TRUE(title_at(s, sub_title));
    EXPECT_EQ(s.at(1, 10).ch, 0xC9);
    EXPECT_EQ(s.at(10, 65).ch, 0xBC);
    EXPECT_EQ(cells_text(s, 2, 11, 64), inside_row({"..\\", "inner.rul"}, 10));
    EXPECT_EQ(_winfo.total, 1);
    EXPECT_EQ(cwd(), work_.string());
  });
  backend.type(kEnter);  // "..\"
  backend.at_wait([&](const Screen& s) {
    EXPECT_TRUE(title_at(s, work_title));
    EXPECT_TRUE(row_attr(s, 2, 38, 45, 0x71));  // the bar on the directory left
  });
  backend.type({kEnter, kRight, kEnter});
  EXPECT_EQ(pick(), (work_ / "sub" / "inner.rul").string());
  EXPECT_EQ(cwd(), work_.string());
  EXPECT_EQ(_winfo.total, 0);
}

TEST_F(PickFile, EntriesOfTheLongestLengthStandApart) {
  struct Case {
    const char* dir;
    std::vector<const char*> files;
    std::vector<const char*> dirs;
    std::vector<std::string> row2, row3;
    int spacing;
  };
  const std::vector<Case> cases = {
      {"ten",
       {"LETTER.RUL", "MEMO01.RUL", "NOTES1.RUL", "short.rul"},
       {},
       {"..\\", "LETTER.RUL", "MEMO01.RUL", "NOTES1.RUL"},
       {"short.rul"},
       13},
      {"four", {}, {"agA", "agB", "agC"}, {"..\\", "agA\\", "agB\\", "agC\\"}, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const fs::path d = fresh_dir(c.dir);
    for (const char* f : c.files) touch(d / f);
    for (const char* sub : c.dirs) fs::create_directory(d / sub);
    backend.at_wait([&c](const Screen& s) {
      EXPECT_EQ(cells_text(s, 2, 11, 64), inside_row(c.row2, c.spacing));
      EXPECT_EQ(cells_text(s, 3, 11, 64), inside_row(c.row3, c.spacing));
    });
    backend.type(kEsc);
    EXPECT_EQ(pick(), "");
  }
}

TEST_F(PickFile, UpToTheParentDirectory) {
  touch(base_ / "top.rul");
  // The bar starts on "..\", so the first Enter goes up to `base_`, where "t" finds top.rul.
  backend.type({kEnter, ch('t'), kEnter});
  EXPECT_EQ(pick(), (base_ / "top.rul").string());
}

// From a folder directly under the root, its "..\" leads to the root itself
// (listed without a parent), with the bar on the folder left; that folder is
// entered again from there.
TEST_F(PickFile, FromAFolderUnderTheRootUpToTheRootAndBack) {
  char tmpl[] = "/kelvaro-pick-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "no folder can be made under / here";
  const fs::path top = tmpl;
  struct Remove {
    fs::path p;
    ~Remove() { fs::remove_all(p); }
  } remove{top};
  touch(top / "top.rul");
  fs::current_path(top);
  const std::string name = top.filename().string();
  // The text under the bar, its blanks cut off.
  const auto bar = [](const Screen& s) {
    std::string t;
    for (int r = 2; r <= 9; ++r)
      for (int c = 11; c <= 64; ++c)
        if (s.at(r, c).attr == 0x71) t += static_cast<char>(s.at(r, c).ch);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  };
  backend.type(kEnter);  // "..\", the first entry
  backend.at_wait([&](const Screen& s) {
    EXPECT_EQ(cells_text(s, 1, 34, 41), " /*.RUL ");
    EXPECT_EQ(bar(s), name + "\\");
    EXPECT_EQ(_winfo.total, 1);
  });
  backend.type({kEnter, kRight, kEnter});
  EXPECT_EQ(pick(), (top / "top.rul").string());
  EXPECT_EQ(cwd(), top.string());
}

// A symbolic link to a folder is listed as a folder and entered, and one to
// a regular file as that file; one that leads nowhere is not listed. Going
// up from the link's folder leads back to where the link is.
TEST_F(PickFile, SymbolicLinksAreListedAsWhatTheyLeadTo) {
  const fs::path d = fresh_dir("links");
  fs::create_directory(d / "real");
  touch(d / "real" / "in.rul");
  fs::create_directory_symlink("real", d / "link");
  fs::create_symlink("real/in.rul", d / "file.rul");
  fs::create_symlink("nowhere.rul", d / "gone.rul");
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 2, 11, 64), inside_row({"..\\", "file.rul", "link\\", "real\\"}, 9));
  });
  backend.type({ch('l'), kEnter});
  const std::string title = " " + upper((d / "link").string()) + "/*.RUL ";
  backend.at_wait([&](const Screen& s) {
    const int col = 10 + (56 - static_cast<int>(title.size())) / 2;
    EXPECT_EQ(cells_text(s, 1, col, col + static_cast<int>(title.size()) - 1), title);
    EXPECT_EQ(cells_text(s, 2, 11, 64), inside_row({"..\\", "in.rul"}, 7));
  });
  backend.type(kEnter);  // "..\"
  backend.at_wait([](const Screen& s) { EXPECT_TRUE(row_attr(s, 2, 29, 36, 0x71)); });
  backend.type({kEnter, kRight, kEnter});
  EXPECT_EQ(pick(), (d / "link" / "in.rul").string());
  backend.type({ch('f'), kEnter});
  EXPECT_EQ(pick(), (d / "file.rul").string());
}

TEST_F(PickFile, EscReturnsNoneAndGivesTheScreenBack) {
  const int window = wopen(0, 0, 24, 79, BT_NONE, 0x07, 0x07);
  const Screen before = kelvaro::platform::screen();
  struct Case {
    std::vector<std::uint16_t> keys;
  };
  // In the second case Esc is pressed inside "sub\": it ends the whole picker and does not go back
  // to the parent.
  for (const Case& c : std::vector<Case>{{{kEsc}}, {{ch('s'), kEnter, kEsc}}}) {
    backend.type(c.keys);
    EXPECT_EQ(pick(), "");
    EXPECT_EQ(_winfo.errno_, W_ESCPRESS);
    EXPECT_EQ(kelvaro::platform::screen().cells, before.cells);
    EXPECT_EQ(_winfo.active->handle, window);
    EXPECT_EQ(cwd(), work_.string());
  }
}

TEST_F(PickFile, TitleIsThePathAndPatternInUpperCase) {
  const std::string t = std::string(" ").append(upper(work_.string())).append("/*.RUL ");
  backend.at_wait([&](const Screen& s) {
    const int col = 10 + (56 - static_cast<int>(t.size())) / 2;
    EXPECT_EQ(cells_text(s, 1, col, col + static_cast<int>(t.size()) - 1), t);
    EXPECT_EQ(s.at(1, col - 1).ch, 0xCD);
    EXPECT_EQ(s.at(1, col).attr, 0x1F);
  });
  backend.type(kEsc);
  EXPECT_EQ(pick(1), "");

  backend.at_wait(
      [](const Screen& s) { EXPECT_EQ(cells_text(s, 1, 11, 64), std::string(54, '\xCD')); });
  backend.type(kEsc);
  EXPECT_EQ(pick(0), "");
}

TEST_F(PickFile, LongTitleKeepsItsEnd) {
  const fs::path deep = fresh_dir("a-directory-name-long-enough/to-need-cutting/at-the-border");
  backend.at_wait([&](const Screen& s) {
    const std::string t = upper(deep.string()) + "/*.RUL";
    EXPECT_EQ(cells_text(s, 1, 11, 64), t.substr(t.size() - 54));
  });
  backend.type(kEsc);
  EXPECT_EQ(pick(), "");
}

TEST_F(PickFile, TheRootDirectoryListsNoParent) {
  fs::current_path("/");
  backend.at_wait([](const Screen& s) {
    EXPECT_NE(cells_text(s, 2, 11, 13), "..\\") << "the first entry";
    EXPECT_EQ(cells_text(s, 1, 34, 41), " /*.RUL ") << "the title";
  });
  backend.type(kEsc);
  EXPECT_EQ(pick(), "");
  EXPECT_EQ(fs::current_path(), fs::path("/"));
}

// The title is the path and the pattern in upper case, centred on the top
// border with a blank either side while that fits, else the title alone, and
// only a title wider than the border loses its beginning.
TEST_F(PickFile, TitlesAroundTheWidthOfTheBorder) {
  struct Case {
    int length;  // of the path and pattern
    const char* what;
  };
  for (const Case& c : {Case{51, "with blanks, one column to spare"},
                        Case{52, "with blanks, exactly"}, Case{53, "one column short"},
                        Case{54, "exactly the border's width"}, Case{55, "one too many"}}) {
    SCOPED_TRACE(c.what);
    // The path is the base, a slash and a name; the pattern adds "/*.rul".
    const int name_length = c.length - static_cast<int>(base_.string().size()) - 1 - 6;
    ASSERT_GT(name_length, 0);
    const fs::path dir = base_ / std::string(static_cast<std::size_t>(name_length), 'd');
    fs::create_directory(dir);
    fs::current_path(dir);
    const std::string title = upper(dir.string()) + "/*.RUL";
    ASSERT_EQ(static_cast<int>(title.size()), c.length);

    std::string shown = c.length <= 52 ? " " + title + " " : title;
    if (shown.size() > 54) shown = shown.substr(shown.size() - 54);
    const int first = 10 + (56 - static_cast<int>(shown.size())) / 2;
    const int last = first + static_cast<int>(shown.size()) - 1;
    backend.at_wait([&](const Screen& s) {
      EXPECT_EQ(cells_text(s, 1, first, last), shown);
      EXPECT_EQ(s.at(1, 10).ch, 0xC9);
      EXPECT_EQ(s.at(1, 65).ch, 0xBB);
      for (int col = 11; col < first; ++col) EXPECT_EQ(s.at(1, col).ch, 0xCD) << col;
      for (int col = last + 1; col < 65; ++col) EXPECT_EQ(s.at(1, col).ch, 0xCD) << col;
    });
    backend.type(kEsc);
    EXPECT_EQ(pick(), "");
    EXPECT_TRUE(backend.script_done());
    fs::current_path(base_);
  }
}

TEST_F(PickFile, AtMostFiveHundredEntriesTheFirstByName) {
  const fs::path many = fresh_dir("many");
  char name[16];
  // Going downwards guards against a picker that keeps the first 500 entries it reads and sorts
  // afterwards, since that could lose the low names.
  for (int i = 599; i >= 0; --i) {  // the first by name created last
    (void)std::snprintf(name, sizeof name, "f%03d.rul", i);
    touch(many / name);
  }
  // "..\" and 499 files: the last is f498.rul.
  backend.type({kEnd, kEnter});
  EXPECT_EQ(pick(), (many / "f498.rul").string());
  backend.type({kHome, kRight, kEnter});
  EXPECT_EQ(pick(), (many / "f000.rul").string());
}

TEST_F(PickFile, NamesAreShownThroughCodePage437NeverAsRawBytes) {
  const fs::path odd = fresh_dir("odd");
  for (const char* f : {"bad\x01.rul", "\xff\xfe.rul", "caf\xc3\xa9.rul", "esc\x1b[2J.rul",
                        "del\x7f.rul", "c1\xc2\x85.rul"})
    touch(odd / f);
  backend.at_wait([](const Screen& s) {
    // Eleven characters at most: four columns 13 apart.
    EXPECT_EQ(cells_text(s, 2, 11, 64),
              inside_row({"..\\", "bad?.rul", "c1?.rul", "caf\x82.rul"}, 13));
    EXPECT_EQ(cells_text(s, 3, 11, 64), inside_row({"del?.rul", "esc?[2J.rul", "??.rul"}, 13));
    for (int r = 1; r <= 10; ++r)
      for (int c = 10; c <= 65; ++c) {
        const std::uint8_t b = s.at(r, c).ch;
        EXPECT_TRUE(b >= 0x20 && b != 0x7F) << r << "," << c;
      }
  });
  backend.type({ch('b'), kEnter});
  EXPECT_EQ(pick(), (odd / "bad\x01.rul").string());
}

TEST_F(PickFile, PatternIsMatchedWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    std::vector<std::uint16_t> keys;
    const char* file;
  };
  for (const Case& c : std::vector<Case>{{"*.TXT", {ch('n'), kEnter}, "notes.txt"},
                                         {"?.rul", {kEnd, kLeft, kLeft, kEnter}, "b.rul"},
                                         {"W*", {ch('w'), ch('w'), kEnter}, "wide.rul"},
                                         {"*", {ch('r'), kEnter}, "rul"}}) {
    backend.type(c.keys);
    EXPECT_EQ(pick(1, c.pattern), (work_ / c.file).string()) << c.pattern;
  }
}

TEST_F(PickFile, UnreadableDirectoryListsNothing) {
  // Gone between listing and choosing.
  backend.at_wait([this](const Screen&) { fs::remove(work_ / "Zeta"); });
  backend.type({ch('z'), kEnter});
  EXPECT_EQ(pick(), "");
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_EQ(cwd(), work_.string());

  // The current directory itself.
  const fs::path gone = fresh_dir("gone");
  // The process now stands in a directory that has been deleted. The current path cannot be asked
  // for in this state, so it is not checked here; TearDown moves out of it.
  fs::remove(gone);
  EXPECT_EQ(pick(), "");
  EXPECT_EQ(_winfo.total, 0);
  EXPECT_TRUE(backend.script_done());
}

// Runs `body` in a child process, as the unprivileged user nobody when the
// tests run as root (whom no permission stops), and returns what the body
// returned, followed by the child's status if it did not end well.
std::string in_unprivileged_child(const std::function<std::string()>& body) {
  // The pipe carries the text back, because the child has its own copy of memory. An EXPECT that
  // failed in there would not fail the parent's test, so the body must report through its string.
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    close(fds[0]);
    // The order matters: groups first, user last, since giving up user 0 also gives up the right
    // to change the others. Setting the real, effective and saved ids leaves no way back to root.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
      _exit(2);
    const std::string out = body();
    // write may take just part of the text, so it is repeated from where it stopped.
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, and
    // the child never gets as far as the fixture's TearDown, which would delete the tree under the
    // parent.
    _exit(0);
  }
  // While the parent kept its own write end open, the read below would never see the end of the
  // data.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads to the end before waiting for the child: one with more text than the pipe holds would
  // block in write and never exit. A read interrupted by a signal is tried again.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Added to the text so that a crash or a failed step spoils the caller's comparison.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    out += "child ended with status " + std::to_string(status) + "\n";
  return out;
}

// The error box (rows 14-17, columns 20-60) as text, or "none".
std::string box_on(const Screen& s) {
  if (s.at(14, 20).attr != 0x4F) return "none";
  std::string out = "[" + cells_text(s, 15, 21, 59) + "][" + cells_text(s, 16, 21, 59) + "]";
  bool white_on_red = true;  // the border and the message
  for (int r = 14; r <= 17; ++r) white_on_red = white_on_red && row_attr(s, r, 20, 60, 0x4F);
  if (s.at(14, 20).ch != 0xC9 || !white_on_red) out += " not a red double-line box";
  if (s.at(18, 22).attr != 0x08) out += " without its shadow";
  return out;
}

// What the picker shows: its first row, and the entry under the bar.
std::string listing_on(const Screen& s) {
  std::string bar;
  for (int c = 11; c <= 64; ++c)
    if (s.at(2, c).attr == 0x71) bar += static_cast<char>(s.at(2, c).ch);
  return cells_text(s, 2, 11, 64) + " bar on " + bar;
}

// Names that sort before "..": a blank, '!', '#' and '-' come before '.'.
// However many there are, the parent stays in the listing, in its place by
// name, and the names after it by name are the ones left out.
TEST_F(PickFile, TheParentStaysAmongTheFiveHundredEntries) {
  struct Case {
    int before;  // names that sort before ".."
    int after;   // and after it
    std::vector<std::uint16_t> to_parent;
    std::vector<std::uint16_t> to_file;
    const char* file;
  };
  // Ten names each begin with a blank, '!' and '#', the rest with '-': the
  // 499th by name is -0468.rul.
  const std::vector<Case> cases = {
      {520, 0, {kEnd}, {kEnd, kLeft}, "-0468.rul"},
      {499, 30, {kEnd}, {kEnd, kLeft}, "-0468.rul"},
      {498, 30, {kEnd, kLeft}, {kEnd}, "a000.rul"},
      {40, 600, {ch('.')}, {kEnd}, "a458.rul"},  // ..\ the 41st of 500
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " before, " + std::to_string(c.after) + " after");
    const fs::path many = fresh_dir("many");
    char name[16];
    for (int i = 0; i < c.before; ++i) {
      const char lead = i < 10 ? ' ' : i < 20 ? '!' : i < 30 ? '#' : '-';
      (void)std::snprintf(name, sizeof name, "%c%04d.rul", lead, i < 30 ? i % 10 : i - 30);
      touch(many / name);
    }
    for (int i = 0; i < c.after; ++i) {
      (void)std::snprintf(name, sizeof name, "a%03d.rul", i);
      touch(many / name);
    }
    backend.type(c.to_file).type(kEnter);
    EXPECT_EQ(pick(), (many / c.file).string());
    // The parent: its listing comes with the bar on "many\".
    std::string parent;
    backend.type(c.to_parent).type(kEnter);
    backend.at_wait([&parent](const Screen& s) { parent = listing_on(s); });
    backend.type(kEsc);
    EXPECT_EQ(pick(), "");
    EXPECT_NE(parent.find("bar on many\\"), std::string::npos) << parent;
    backend.type({kHome, kEnter});
    EXPECT_EQ(pick(), (many / " 0000.rul").string());
    EXPECT_TRUE(backend.script_done());
    fs::current_path(work_);
    fs::remove_all(many);
  }
}

TEST_F(PickFile, DirectoryThatCannotBeReadIsReportedAndTheListingStays) {
  // Under fakeroot the process merely appears to be root, so the change of user and the
  // permissions in the second case would not be real.
  if (kelvaro::test::under_fakeroot()) GTEST_SKIP() << kelvaro::test::kUnderFakeroot;
  struct Case {
    const char* name;
    bool unprivileged;  // the directory's mode is 0; else it is removed once listed
  };
  const fs::path locked = work_ / "locked";
  const std::string listing =
      inside_row({"..\\", "A.RUL", "b.rul", "locked\\", "sub\\", "WIDE.RUL"}, 9) +
      " bar on locked\\ ";
  // Each line of the box is 39 wide: 3 + 32 + 4 and 6 + 26 + 7, with the odd blank on the right.
  const std::string expected = "box: [" + std::string(3, ' ') + "ERROR: Directory cannot be read." +
                               std::string(4, ' ') + "][" + std::string(6, ' ') +
                               "Press any key to continue." + std::string(7, ' ') +
                               "]\nunder it: " + listing + "\nafter a key: none, " + listing +
                               "\nchosen: " + (work_ / "b.rul").string() + "\n";
  for (const Case& c :
       {Case{"gone between listing and choosing", false}, Case{"no permission to read it", true}}) {
    SCOPED_TRACE(c.name);
    fs::create_directory(locked);
    touch(locked / "in.rul");
    // Runs either here or in the child, so it brings its own backend and returns what it saw as
    // text. The fixture's backend is put back before the local one is destroyed.
    const auto run = [&] {
      std::string seen;
      HeadlessBackend keys;
      kelvaro::platform::set_backend(&keys);
      // Waits for the listing to be up, so "locked\" is still offered and fails when it is chosen.
      if (!c.unprivileged) keys.at_wait([&](const Screen&) { fs::remove_all(locked); });
      // A key typed ahead of the box does not answer it.
      keys.type_ahead({ch('l'), kEnter, ch('x')});
      keys.at_wait([&seen](const Screen& s) {
        seen += "box: " + box_on(s) + "\nunder it: " + listing_on(s) + "\n";
      });
      keys.type(ch('k'));
      keys.at_wait([&seen](const Screen& s) {
        seen += "after a key: " + box_on(s) + ", " + listing_on(s) + "\n";
      });
      // Picks b.rul from the listing that stayed, which shows that it still takes keys after the
      // error.
      keys.type({kHome, kRight, kRight, kEnter});
      seen += "chosen: " + pick() + "\n";
      if (!keys.script_done()) seen += "keys left over\n";
      kelvaro::platform::set_backend(&backend);
      return seen;
    };
    std::string seen;
    if (c.unprivileged) {
      // mkdtemp made `base_` private to its owner. The other user needs to pass through it and to
      // read `work_`; otherwise a different directory would fail, not "locked".
      fs::permissions(base_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
      fs::permissions(work_,
                      fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
      fs::permissions(locked, fs::perms::none);
      seen = in_unprivileged_child(run);
      // Gives the owner access again so that remove_all below can empty the directory when the
      // tests do not run as root.
      fs::permissions(locked, fs::perms::owner_all);
    } else {
      seen = run();
      // Checked in this branch alone: in the other, the picker's windows lived in the child's
      // memory and ended with it.
      EXPECT_EQ(_winfo.total, 0);
      EXPECT_EQ(cwd(), work_.string());
    }
    EXPECT_EQ(seen, expected);
    fs::remove_all(locked);
  }
}

TEST_F(PickFile, MouseMovesDoNotAnswerTheErrorBoxButAClickDoes) {
  kelvaro::platform::HeadlessBackend mouse_backend(HeadlessBackend::Options{.mouse = true});
  kelvaro::platform::set_backend(&mouse_backend);
  mouse_reset();
  ASSERT_NE(msinit(), 0);
  mssupport(3);
  mouse_backend.at_wait([this](const Screen&) { fs::remove(work_ / "Zeta"); });
  mouse_backend.type({ch('z'), kEnter});
  mouse_backend.at_wait([](const Screen& s) { EXPECT_NE(box_on(s), "none"); });
  // The first report only tells where the pointer is; the second moves it up.
  mouse_backend.mouse_move(12, 40).mouse_move(4, 40);
  mouse_backend.at_wait([](const Screen& s) { EXPECT_NE(box_on(s), "none"); });
  // The pointer is still over the picker, not the box. The click closes the box and goes no
  // further: the bar stays on "Zeta\".
  mouse_backend.click(0);
  mouse_backend.at_wait([](const Screen& s) {
    EXPECT_EQ(box_on(s), "none");
    EXPECT_TRUE(row_attr(s, 3, 11, 18, 0x71));  // the bar on "Zeta\"
  });
  mouse_backend.type(kEsc);
  EXPECT_EQ(pick(), "");
  EXPECT_TRUE(mouse_backend.script_done());
  // The local backend is about to go out of scope, so the fixture's must be installed again before
  // TearDown.
  mouse_reset();
  kelvaro::platform::set_backend(&backend);
}

int hot_key_runs = 0;
void count_hot_key() {
  ++hot_key_runs;
}

// A hot key run in the error box (the help window, with its own message box
// answered; a key of the program's own) is no answer to the box, whatever the
// mouse level: with the mouse taken by menus the key reader hands back 0
// after it.
TEST_F(PickFile, AHotKeyRunInTheErrorBoxDoesNotAnswerIt) {
  static char help_file[] = "NOHELP.HLP";  // F1 shows "Help file not found" until a key
  struct Case {
    const char* name;
    bool mouse;
    int level;
    std::vector<std::uint16_t> hot;  // the hot key and what it reads
  };
  const std::vector<Case> cases = {
      {"help, the mouse as keys and in menus", true, 3, {kF1, ch('h')}},
      {"help, the mouse in menus only", true, 2, {kF1, ch('h')}},
      {"help, the mouse as keys only", true, 1, {kF1, ch('h')}},
      {"help without a mouse", false, 0, {kF1, ch('h')}},
      {"a hot key of the program's, the mouse as keys and in menus", true, 3, {kF5}},
      {"a hot key of the program's without a mouse", false, 0, {kF5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(work_ / "Zeta");
    HeadlessBackend keys(HeadlessBackend::Options{.mouse = c.mouse});
    kelvaro::platform::set_backend(&keys);
    help_layer_reset();
    help_layer_link();
    ASSERT_EQ(whelpdef(help_file, kF1, 0x4E, 0x4E, 0x4F, 0x74, nullptr), W_NOERROR);
    setonkey(kF5, count_hot_key, 0);
    hot_key_runs = 0;
    if (c.mouse) {
      ASSERT_NE(msinit(), 0);
      mssupport(c.level);
    }
    keys.at_wait([this](const Screen&) { fs::remove(work_ / "Zeta"); });
    keys.type({ch('z'), kEnter});
    keys.at_wait([](const Screen& s) { EXPECT_NE(box_on(s), "none"); });
    keys.type(c.hot);
    std::string after_hot_key;
    keys.at_wait([&after_hot_key](const Screen& s) { after_hot_key = box_on(s); });
    keys.type(ch('k'));
    std::string after_a_key;
    keys.at_wait([&after_a_key](const Screen& s) { after_a_key = box_on(s); });
    keys.type(kEsc);
    EXPECT_EQ(pick(), "");
    EXPECT_NE(after_hot_key, "none") << "the box went with the hot key";
    EXPECT_EQ(after_a_key, "none") << "a key typed for the box leaves it up";
    EXPECT_EQ(hot_key_runs, c.hot.front() == kF5 ? 1 : 0);
    EXPECT_TRUE(keys.script_done());
    help_layer_reset();
    kelvaro::platform::set_backend(&backend);
  }
}

TEST_F(PickFile, MouseClickChoosesAnEntry) {
  // Separate backend with a mouse: a click on "Zeta\", gone meanwhile, is
  // told in the box and leaves the listing up; then a click on "b.rul".
  kelvaro::platform::HeadlessBackend mouse_backend(HeadlessBackend::Options{.mouse = true});
  kelvaro::platform::set_backend(&mouse_backend);
  mouse_reset();
  ASSERT_NE(msinit(), 0);
  mssupport(3);
  mouse_backend.at_wait([this](const Screen&) { fs::remove(work_ / "Zeta"); });
  mouse_backend.mouse_move(3, 12).click(0);
  mouse_backend.at_wait([](const Screen& s) { EXPECT_NE(box_on(s), "none"); });
  mouse_backend.click(0);
  mouse_backend.mouse_move(2, 31).click(0);
  EXPECT_EQ(pick(), (work_ / "b.rul").string());
  EXPECT_TRUE(mouse_backend.script_done());
  mouse_reset();
  kelvaro::platform::set_backend(&backend);
}

// A benchmark, run by hand: a directory of 100,000 files is read once and
// the picker shown.
//   menu_tests --gtest_also_run_disabled_tests --gtest_filter='*HundredThousand*'
TEST_F(PickFile, DISABLED_HundredThousandFiles) {
  const fs::path big = fresh_dir("big");
  char name[24];
  // 7919 shares no factor with 100,000, so the product modulo 100,000 takes each number once, in
  // scattered order. The largest product, about 792 million, still fits an int.
  for (int i = 0; i < 100000; ++i) {
    (void)std::snprintf(name, sizeof name, "r%06d.rul", (i * 7919) % 100000);
    std::FILE* f = std::fopen((big / name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    (void)std::fclose(f);
  }
  for (int run = 0; run < 5; ++run) {
    // Queued before the clock starts, so the time covers reading, sorting and showing the
    // directory but not its creation.
    backend.type(kEsc);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pick(), "");
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("100,000 files: picker shown and left in %.1f ms\n", ms);
  }
}

}  // namespace
}  // namespace menu_test
