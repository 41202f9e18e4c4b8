// The ruler menu: the ruler editor with its checks, saving and loading.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "app/typewriter.hpp"
#include "tests/app/app_fixture.hpp"

namespace kelvaro::test {
namespace {

const std::string& kBuiltin = kBuiltinRuler;

std::string with(std::string r, int col, char c) {
  r[static_cast<std::size_t>(col)] = c;
  return r;
}

class RulerMenu : public AppTest {
 protected:
  // The menu is up: its window and its first item, highlighted.
  void expect_menu_up() {
    backend.at_wait([](const platform::Screen& s) {
      EXPECT_EQ(row_text(s, 3, 28, 24), " Load an existing ruler ");
      EXPECT_EQ(s.at(3, 28).attr, 0x5E);
      EXPECT_EQ(s.at(2, 27).ch, 0xC9);
    });
  }
  void remember_screen(std::string& into) {
    backend.at_wait([&into](const platform::Screen& s) { into = screen_text(s); });
  }
};

TEST_F(RulerMenu, EscClosesTheMenuAndChangesNothing) {
  std::string before;
  std::string after;
  remember_screen(before);
  backend.type(keys("abc")).type(kCtrlR);
  expect_menu_up();
  backend.type(kEsc);
  remember_screen(after);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(after, before);
  EXPECT_EQ(read_file("KLVO.PRN"), "");
}

TEST_F(RulerMenu, EditSaveExitInOneVisit) {
  // Edit: margins to columns 10 and 70.
  backend.type(kCtrlR).type(keys("e"));
  backend.type(keys("-"));  // column 0: - (the old margin goes)
  for (int i = 1; i < 10; ++i) backend.type(kRight);
  backend.type(keys("m"));  // column 10: M, typed in lower case
  for (int i = 11; i < 78; ++i) backend.type(kRight);
  backend.type(keys("-"));  // column 78: the old right margin goes
  backend.type(kHome);
  for (int i = 0; i < 70; ++i) backend.type(kRight);
  backend.type(keys("M")).type(kEnter);
  // Save under the name wide, then Exit.
  backend.type(keys("s")).type(keys("wide")).type(kEnter).type(keys("X"));
  bool field_at_margin = false;
  backend.at_wait([&](const platform::Screen& s) {
    field_at_margin = s.cursor.row == 12 && s.cursor.col == 10 && s.cursor.visible;
  });
  backend.type(keys("hi")).type(kEnter);
  EXPECT_EQ(run(), 0);
  std::string edited = with(with(with(with(kBuiltin, 0, '-'), 78, '-'), 10, 'M'), 70, 'M');
  EXPECT_EQ(read_file("WIDE.RUL"), edited);
  EXPECT_EQ(std::string(ruler), edited);
  EXPECT_TRUE(field_at_margin);
  EXPECT_EQ(read_file("KLVO.PRN"), std::string(10, ' ') + "hi" + std::string(60, ' ') + "\r\n");
}

// Each column of the editor takes only its marks: a margin, a tab stop or a
// plain column, a label column its label instead of the plain column, the
// last column only its label 8; m and t are taken as M and T. A refused mark
// leaves the column and the cursor where they are; a mark taken moves the
// cursor on, except in the last column. Esc leaves the ruler as it was.
TEST_F(RulerMenu, EditorColumnsTakeOnlyTheirMarks) {
  struct Columns {
    int from;
    int to;
    const char* takes;
    const char* refuses;
  };
  const Columns table[] = {
      {0, 0, "Mm-Tt", "0123456789Xx+"},   {1, 8, "Mm-Tt", "0123456789Xx+"},
      {9, 9, "MmTt1", "-023456789Xx+"},   {10, 18, "Mm-Tt", "0123456789Xx+"},
      {19, 19, "MmTt2", "-013456789Xx+"}, {20, 28, "Mm-Tt", "0123456789Xx+"},
      {29, 29, "MmTt3", "-012456789Xx+"}, {30, 38, "Mm-Tt", "0123456789Xx+"},
      {39, 39, "MmTt4", "-012356789Xx+"}, {40, 48, "Mm-Tt", "0123456789Xx+"},
      {49, 49, "MmTt5", "-012346789Xx+"}, {50, 58, "Mm-Tt", "0123456789Xx+"},
      {59, 59, "MmTt6", "-012345789Xx+"}, {60, 68, "Mm-Tt", "0123456789Xx+"},
      {69, 69, "MmTt7", "-012345689Xx+"}, {70, 78, "Mm-Tt", "0123456789Xx+"},
      {79, 79, "8", "MmTt-012345679Xx+"},
  };
  const auto upper = [](char c) { return c == 'm' ? 'M' : c == 't' ? 'T' : c; };
  const auto told = [](int col, char typed, char shown, int cursor) {
    return "column " + std::to_string(col) + ", '" + typed + "' typed: '" + shown +
           "', the cursor in column " + std::to_string(cursor);
  };
  std::vector<std::string> want;
  std::vector<std::string> seen;
  std::string last_row = kBuiltin;
  const auto look = [&](int col, char typed) {
    backend.at_wait([&seen, &told, col, typed](const platform::Screen& s) {
      seen.push_back(told(col, typed, static_cast<char>(s.at(11, col).ch), s.cursor.col));
    });
  };
  backend.type(kCtrlR).type(keys("e"));
  int columns = 0;
  for (const Columns& c : table) {
    for (int col = c.from; col <= c.to; ++col, ++columns) {
      const char before = kBuiltin[static_cast<std::size_t>(col)];
      for (const char* r = c.refuses; *r != '\0'; ++r) {
        backend.type(keys(std::string(1, *r)));
        look(col, *r);
        want.push_back(told(col, *r, before, col));
      }
      for (const char* t = c.takes; *t != '\0'; ++t) {
        backend.type(keys(std::string(1, *t)));
        look(col, *t);
        want.push_back(told(col, *t, upper(*t), col < 79 ? col + 1 : 79));
        if (t[1] != '\0' && col < 79) backend.type(kLeft);  // back for the next mark
      }
      last_row[static_cast<std::size_t>(col)] = upper(c.takes[std::strlen(c.takes) - 1]);
    }
  }
  std::string shown;
  int cursor = -1;
  backend.at_wait([&](const platform::Screen& s) {
    shown = row_text(s, 11);
    cursor = s.cursor.col;
  });
  backend.type(kEsc).type(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(columns, 80);
  ASSERT_EQ(seen.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(seen[i], want[i]);
  EXPECT_EQ(shown, last_row);
  EXPECT_EQ(cursor, 79);
  EXPECT_EQ(std::string(ruler), kBuiltin);  // Esc: unchanged
}

// What the editor's format is, written out: 80 groups, the first "<Mm-tT>",
// the last "<8>" (what each column takes is the test above).
TEST(RulerFormat, IsEightyGroupsFromTheFirstToTheLast) {
  const std::string format = ruler_format;
  EXPECT_EQ(format.size(), 556U);
  EXPECT_EQ(format.substr(0, 14), "<Mm-tT><Mm-Tt>");
  EXPECT_EQ(format.substr(format.size() - 10), "<Mm-Tt><8>");
}

struct MarginError {
  const char* name;
  std::string ruler;  // what the editor holds on Enter
  const char* message;
};

void PrintTo(const MarginError& e, std::ostream* os) {
  *os << e.name;
}

class MarginErrors : public RulerMenu, public ::testing::WithParamInterface<MarginError> {};

TEST_P(MarginErrors, BoxNamesTheCountAndEditingGoesOn) {
  const MarginError& e = GetParam();
  // Type the whole ruler over the old one, column by column.
  backend.type(kCtrlR).type(keys("e")).type(keys(e.ruler.substr(0, 79)));
  backend.type(kEnter);
  std::string box;
  backend.at_wait([&](const platform::Screen& s) {
    box = row_text(s, 15, 21, 39) + "|" + row_text(s, 16, 21, 39);
    EXPECT_EQ(s.at(14, 20).ch, 0xC9);
    EXPECT_EQ(s.at(15, 30).attr, 0x4F);
  });
  backend.type(keys("q"));  // any key
  int cursor = -1;
  std::string row;
  backend.at_wait([&](const platform::Screen& s) {
    cursor = s.cursor.col;
    row = row_text(s, 11);
  });
  backend.type(kEsc).type(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_NE(box.find(e.message), std::string::npos) << box;
  EXPECT_NE(box.find("Press any key to continue."), std::string::npos) << box;
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(row, e.ruler);
  EXPECT_EQ(std::string(ruler), kBuiltin);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MarginErrors,
    ::testing::Values(
        MarginError{"None", with(with(kBuiltin, 0, '-'), 78, '-'), "ERROR: No margins defined."},
        MarginError{"One", with(kBuiltin, 78, '-'), "ERROR: Only one margin defined."},
        MarginError{"Three", with(kBuiltin, 40, 'M'), "ERROR: More than two margins defined."}),
    [](const ::testing::TestParamInfo<MarginError>& p) { return std::string(p.param.name); });

TEST_F(RulerMenu, EscInTheEditorKeepsTheOldRulerAndBlanksTheTypingRow) {
  std::string row;
  std::string typing;
  backend.type(keys("typed")).type(kCtrlR);
  backend.type(keys("e")).type(keys("---")).type(kEsc);
  backend.at_wait([&](const platform::Screen& s) {
    row = row_text(s, 11);
    typing = row_text(s, 12);
  });
  backend.type(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(row, kBuiltin);
  EXPECT_EQ(typing, std::string(80, ' '));
}

TEST_F(RulerMenu, SaveStripsBlanksAndReplacesAnExistingFile) {
  write_file("AB.RUL", "old contents");
  backend.type(kCtrlR).type(keys("s"));
  backend.at_wait([](const platform::Screen& s) {
    EXPECT_EQ(row_text(s, 4, 27, 17), "Enter ruler name:");
    // The box is white on red, its double border too.
    EXPECT_EQ(s.at(3, 25).ch, 0xC9);
    EXPECT_EQ(s.at(3, 25).attr, 0x4F);
    EXPECT_EQ(s.at(4, 26).attr, 0x4F);
    EXPECT_EQ(s.at(4, 45).attr, 0x70);  // the field being edited
    EXPECT_EQ(s.cursor.row, 4);
    EXPECT_EQ(s.cursor.col, 45);
  });
  backend.type(keys("  ab  ")).type(kEnter).type(kEsc).type(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(read_file("AB.RUL"), kBuiltin);
}

TEST_F(RulerMenu, EmptyNameOrEscWritesNothing) {
  backend.type(kCtrlR).type(keys("s")).type(kEnter);
  backend.type(keys("s")).type(keys("abc")).type(kEsc);
  backend.type(kEsc).type(kEsc);
  EXPECT_EQ(run(), 0);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".RUL") ++files;
  EXPECT_EQ(files, 0);
}

// A save that fails, and loading what is not a ruler, say so in a box over the
// menu that waits for a key, and leave the ruler and the file as they were.
TEST_F(RulerMenu, AFailedSaveOrLoadSaysSoAndChangesNothing) {
  struct Case {
    const char* what;
    const char* file;      // in the working directory
    const char* contents;  // the file's; null: the file is a directory
    const char* typed;     // in the menu: the item, then the name or the file's first letter
    const char* message;
  };
  const Case cases[] = {
      {"a save over a directory", "X.RUL", nullptr, "sx", "ERROR: Ruler not saved."},
      {"loading what is not a ruler", "BAD.RUL", "M---M---M", "lb",
       "ERROR: Not a valid ruler file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.contents == nullptr) {
      std::filesystem::create_directory(dir / c.file);  // cannot be replaced by a file
    } else {
      write_file(c.file, c.contents);
    }
    platform::HeadlessBackend b;
    std::string box;
    std::string menu;
    b.type(kCtrlR).type(keys(c.typed)).type(kEnter);
    b.at_wait([&](const platform::Screen& s) {
      box = row_text(s, 15, 21, 39);
      menu = row_text(s, 3, 28, 23) + "|" + row_text(s, 5, 28, 23);
    });
    b.type(keys("k")).type(kEsc).type(kEsc);
    EXPECT_EQ(run_program(b), 0);
    EXPECT_NE(box.find(c.message), std::string::npos) << box;
    // The menu the item was chosen in is up again behind the box.
    EXPECT_EQ(menu, " Load an existing ruler| Save the current ruler");
    EXPECT_EQ(std::string(ruler), kBuiltin);
    if (c.contents == nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory(dir / c.file));
    } else {
      EXPECT_EQ(read_file(c.file), c.contents);
    }
  }
}

TEST_F(RulerMenu, LoadMovesTheRulerAtOnceAndTheNextLineFollowsIt) {
  std::string wide = with(with(with(kBuiltin, 0, '-'), 5, 'M'), 20, 'T');
  write_file("WIDE.RUL", wide + "\r\n");
  std::string row;
  backend.type(kCtrlR).type(keys("l"));
  backend.at_wait([](const platform::Screen& s) {
    EXPECT_NE(row_text(s, 1).find("*.RUL"), std::string::npos) << row_text(s, 1);
  });
  backend.type(keys("w")).type(kEnter);  // the bar to WIDE.RUL, past the parent's entry
  backend.at_wait([&](const platform::Screen& s) { row = row_text(s, 11); });
  backend.type(kEsc).type(keys("a")).type(kEnter);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(row, wide);
  EXPECT_EQ(read_file("KLVO.PRN"), std::string(5, ' ') + "a" + std::string(74, ' ') + "\r\n");
}

TEST_F(RulerMenu, TabInThePickerDoesNotMoveTheBar) {
  // Tab's blanks, queued by the typing loop's hot key, are no typed letter
  // that would take the bar to a file whose name begins with a blank.
  write_file("DEFAULT.RUL", with(kBuiltin, 20, 'T'));
  const std::string lead = with(with(kBuiltin, 0, '-'), 3, 'M');
  const std::string zed = with(with(kBuiltin, 0, '-'), 7, 'M');
  write_file(" lead.rul", lead);
  write_file("ZED.RUL", zed);
  std::string bar_before;
  std::string bar_after;
  auto bar_row = [](const platform::Screen& s) {
    for (int r = 2; r < 10; ++r)
      for (int c = 11; c < 65; ++c)
        if (s.at(r, c).attr == 0x71) return row_text(s, r, c, 9);
    return std::string();
  };
  backend.type(kCtrlR).type(keys("l")).type(kEnd);
  backend.at_wait([&](const platform::Screen& s) { bar_before = bar_row(s); });
  backend.type(kTab);
  backend.at_wait([&](const platform::Screen& s) { bar_after = bar_row(s); });
  backend.type(kEnter).type(kEsc).type(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bar_before.substr(0, 7), "ZED.RUL");
  EXPECT_EQ(bar_after, bar_before);
  EXPECT_EQ(std::string(ruler), zed);
}

// A name left blank, or typed as blanks only, saves nothing: no file of any
// name appears, not even one named by the extension alone.
TEST_F(RulerMenu, ABlankNameLeavesTheDirectoryAsItWas) {
  write_file("KEEP.RUL", "kept");
  backend.type(kCtrlR).type(keys("s")).type(kEnter);
  backend.type(keys("s")).type(keys("   ")).type(kEnter);
  backend.type(kEsc).type(kEsc);
  EXPECT_EQ(run(), 0);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"KEEP.RUL"});
  EXPECT_EQ(read_file("KEEP.RUL"), "kept");
}

}  // namespace
}  // namespace kelvaro::test
