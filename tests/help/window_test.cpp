// The help window on the headless backend: the help key pressed while some
// part of the program waits for a key, the pages, the reference menu, the
// messages, and everything put back afterwards.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/help/help_fixture.hpp"

namespace kelvaro::test {
namespace {

using platform::Screen;

constexpr char kLine = '\xC4';  // single-line border

std::string border(int n) {
  return std::string(static_cast<std::size_t>(n), kLine);
}

int tab_runs = 0;
void on_tab() {
  ++tab_runs;
}

class HelpWindow : public HelpTest {
 protected:
  explicit HelpWindow(platform::HeadlessBackend::Options options = {}) : HelpTest(options) {}

  void SetUp() override {
    HelpTest::SetUp();
    tab_runs = 0;
    // A hot key of the program's own, then help, as start-up does.
    setonkey(kTab, on_tab, 0);
    define_help();
    whelpcat(1);
    // A typing row with the cursor shown in it.
    typing = wopen(12, 0, 12, 79, BT_NONE, 0x1F, 0x1F);
    wprints(0, 0, 0x1F, "a line being typed");
    gotoxy_(12, 18);
    showcur();
  }

  // Inner row r of the help window at its first place (0 to 16).
  static std::string inner(const Screen& s, int r) { return cells_text(s, 4 + r, 9, 70); }
  static std::string starts(const Screen& s, int r, std::size_t n) {
    return inner(s, r).substr(0, n);
  }
  static std::string hint(const Screen& s) { return cells_text(s, 21, 60, 68); }

  // Presses the help key while a key is being read, runs `script`, and then
  // a 'z' that the reader gets once help has closed.
  void press_help(const std::function<void()>& script) {
    backend.type(kF1);
    script();
    backend.type(key_of('z'));
    EXPECT_EQ(getxch(), key_of('z'));
  }

  void check_all_back(const Screen& before) {
    EXPECT_EQ(platform::screen(), before);
    EXPECT_EQ(_winfo.active->handle, typing);
    EXPECT_EQ(_winfo.total, 1);
    EXPECT_EQ(_winfo.help, 1);
    EXPECT_EQ(_winfo.esc, 1);
    EXPECT_EQ(_kbinfo.queue_head, nullptr);
    EXPECT_EQ(_winfo.cmenu, nullptr);
    // The hot keys: F1 and Tab, as before.
    ASSERT_NE(_kbinfo.hot_key_list, nullptr);
    EXPECT_EQ(_kbinfo.hot_key_list->key, kF1);
    ASSERT_NE(_kbinfo.hot_key_list->next, nullptr);
    EXPECT_EQ(_kbinfo.hot_key_list->next->key, kTab);
    EXPECT_EQ(_kbinfo.hot_key_list->next->next, nullptr);
  }

  int typing = 0;
};

TEST_F(HelpWindow, PlaceTitleAttributesAndEverythingBackAfterwards) {
  write("KLVO.HLP", HelpFile().add(1, "Typing", "Typing help.\r\nSecond row\r\n*E\r\n").bytes());
  const Screen before = platform::screen();
  hot_key_entry* list = _kbinfo.hot_key_list;
  press_help([&] {
    backend.at_wait([](const Screen& s) {
      // The frame, rows 3-21, columns 8-71, single line in 0x4E.
      EXPECT_EQ(s.at(3, 8).ch, 0xDA);
      EXPECT_EQ(s.at(3, 71).ch, 0xBF);
      EXPECT_EQ(s.at(21, 8).ch, 0xC0);
      EXPECT_EQ(s.at(21, 71).ch, 0xD9);
      EXPECT_EQ(s.at(12, 8).ch, 0xB3);
      EXPECT_TRUE(row_attr(s, 3, 8, 71, 0x4E));
      EXPECT_TRUE(row_attr(s, 21, 8, 71, 0x4E));
      // The title at columns 36-43 of the top border.
      EXPECT_EQ(cells_text(s, 3, 36, 43), "[ Help ]");
      EXPECT_EQ(s.at(3, 35).ch, 0xC4);
      EXPECT_EQ(s.at(3, 44).ch, 0xC4);
      // The text in the text attribute, the rest of the inside blank.
      EXPECT_EQ(starts(s, 0, 13), "Typing help. ");
      EXPECT_EQ(starts(s, 1, 11), "Second row ");
      for (int r = 0; r < 17; ++r) EXPECT_TRUE(row_attr(s, 4 + r, 9, 70, 0x4E)) << r;
      EXPECT_EQ(inner(s, 2), std::string(62, ' '));
      // One page: the hint is nothing but border.
      EXPECT_EQ(hint(s), border(9));
      // The open function ran: a shadow, and the cursor is hidden.
      EXPECT_EQ(s.at(4, 72).attr, 0x08);
      EXPECT_EQ(s.at(22, 10).attr, 0x08);
      EXPECT_FALSE(s.cursor.visible);
      EXPECT_EQ(_winfo.esc, 1);
    });
    backend.type(kEsc);
  });
  check_all_back(before);
  EXPECT_EQ(_kbinfo.hot_key_list, list);
  EXPECT_EQ(platform::screen().cursor.row, 12);
  EXPECT_EQ(platform::screen().cursor.col, 18);
  EXPECT_TRUE(platform::screen().cursor.visible);
  EXPECT_EQ(tab_runs, 0);
}

TEST_F(HelpWindow, ThreePagesWithTheirHints) {
  write("KLVO.HLP",
        HelpFile()
            .add(1, "Typing",
                 "page one\r\nmore of one\r\n*P\r\npage two\r\n*P\r\npage three\r\n*E\r\n")
            .bytes());
  const Screen before = platform::screen();
  auto on_page = [this](const char* first, const std::string& want_hint) {
    backend.at_wait([first, want_hint](const Screen& s) {
      EXPECT_EQ(inner(s, 0).substr(0, std::strlen(first) + 1), std::string(first) + " ");
      EXPECT_EQ(hint(s), want_hint);
      EXPECT_TRUE(row_attr(s, 21, 60, 68, 0x4E));
      if (std::string(first) != "page one") {
        EXPECT_EQ(inner(s, 1), std::string(62, ' '));
      }
    });
  };
  press_help([&] {
    on_page("page one", border(5) + "PgDn");
    backend.type(kPgUp);  // on the first page: nothing changes
    on_page("page one", border(5) + "PgDn");
    backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 1, 11), "more of one"); });
    backend.type(kPgDn);
    on_page("page two", "PgUp/PgDn");
    backend.type(kPgDn);
    on_page("page three", border(5) + "PgUp");
    backend.type(kPgDn);  // on the last page: nothing changes
    on_page("page three", border(5) + "PgUp");
    backend.type(key_of('q'));  // any other key: nothing
    on_page("page three", border(5) + "PgUp");
    backend.type(kPgUp);
    on_page("page two", "PgUp/PgDn");
    backend.type(kEsc);
  });
  check_all_back(before);
}

// The hint on the bottom border from the window's 52nd column is drawn in
// the border's own line; it needs a window that reaches 60 columns right of
// its left column, and there it shows as far as the border's corner lets it;
// one column less shows none. The corner stays.
TEST_F(HelpWindow, TheHintFollowsTheBorderAndShowsFromSixtyColumnsAcross) {
  struct Case {
    int ecol;
    int btype;
    std::string hint;  // the bottom border from the 52nd column to the 60th or the corner
    unsigned char corner;
  };
  const Case cases[] = {
      {70, BT_DOUBLE, std::string(5, '\xCD') + "PgDn", 0xBC},
      {70, BT_DVSH, std::string(5, '\xC4') + "PgDn", 0xBD},
      {70, BT_SVDH, std::string(5, '\xCD') + "PgDn", 0xBE},
      {70, BT_HALF, std::string(5, '\xDF') + "PgDn", 0xDF},
      {65, BT_SINGLE, border(5) + "PgD", 0xD9},
      {64, BT_SINGLE, border(7), 0xD9},
      {60, BT_SINGLE, border(3), 0xD9},  // 55 columns right: no hint
  };
  write("KLVO.HLP", HelpFile().add(1, "Typing", "one\r\n*P\r\ntwo\r\n*E\r\n").bytes());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.btype) + ", to column " + std::to_string(c.ecol));
    whelpwin(2, 5, 20, c.ecol, c.btype, 0);
    press_help([&] {
      backend.at_wait([&c](const Screen& s) {
        EXPECT_EQ(cells_text(s, 20, 57, std::min(65, c.ecol - 1)), c.hint);
        EXPECT_EQ(s.at(20, c.ecol).ch, c.corner);
        // No title.
        EXPECT_EQ(cells_text(s, 2, 5, c.ecol).find("Help"), std::string::npos);
        EXPECT_EQ(cells_text(s, 3, 6, 8), "one");
      });
      backend.type(kEsc);
    });
  }
}

TEST_F(HelpWindow, NoBorderNoHint) {
  whelpwin(2, 5, 20, 75, BT_NONE, 1);
  write("KLVO.HLP", HelpFile().add(1, "Typing", "one\r\n*P\r\ntwo\r\n*E\r\n").bytes());
  const Screen before = platform::screen();
  press_help([&] {
    backend.at_wait([&before](const Screen& s) {
      EXPECT_EQ(cells_text(s, 2, 5, 7), "one");
      // The window's last row is inside: blank, no hint, no title anywhere.
      EXPECT_EQ(cells_text(s, 20, 5, 75), std::string(71, ' '));
      EXPECT_EQ(s.at(21, 60).ch, before.at(21, 60).ch);  // under the shadow only
    });
    backend.type(kEsc);
  });
  check_all_back(before);
}

// A category with two cross-references, one to a category that exists.
std::string referring_file() {
  return HelpFile()
      .add(1, "Typing", "See ^The ruler^ or ^Nowhere^.\r\n*P\r\nsecond page\r\n*E\r\n")
      .add(20, "The Ruler", "Ruler help.\r\n*P\r\nruler page two\r\n*E\r\n")
      .bytes();
}

TEST_F(HelpWindow, ACrossReferenceIsFollowed) {
  write("KLVO.HLP", referring_file());
  const Screen before = platform::screen();
  press_help([&] {
    backend.at_wait([](const Screen& s) {
      EXPECT_EQ(starts(s, 0, 26), "See The ruler or Nowhere. ");
      // The first reference carries the bar, the other the selection colour.
      EXPECT_TRUE(row_attr(s, 4, 13, 21, 0x74));
      EXPECT_TRUE(row_attr(s, 4, 26, 32, 0x4F));
      EXPECT_TRUE(row_attr(s, 4, 9, 12, 0x4E));
      EXPECT_TRUE(row_attr(s, 4, 22, 25, 0x4E));
      EXPECT_EQ(hint(s), border(5) + "PgDn");
    });
    backend.type(kEnter);
    backend.at_wait([](const Screen& s) {
      EXPECT_EQ(starts(s, 0, 12), "Ruler help. ");
      EXPECT_EQ(inner(s, 1), std::string(62, ' '));
      EXPECT_TRUE(row_attr(s, 4, 9, 70, 0x4E));
      EXPECT_EQ(hint(s), border(5) + "PgDn");
    });
    backend.type(kPgDn);  // pages now count from the new category's start
    backend.at_wait([](const Screen& s) {
      EXPECT_EQ(starts(s, 0, 15), "ruler page two ");
      EXPECT_EQ(hint(s), border(5) + "PgUp");
    });
    backend.type(kEsc);
  });
  check_all_back(before);
}

// A cross-reference to a category the file lacks shows its message, and
// after a key the category on show starts again at its first page, its first
// reference under the bar; also when it is not the first category of the
// file, but one reached through another reference.
TEST_F(HelpWindow, AMissingCrossReferenceShowsItsMessageAndTheCategoryAgain) {
  struct Columns {
    int from;
    int to;
  };
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::uint16_t> to_reference;  // the keys that bring the bar to it
    Columns missing;                          // it, on the first row (screen row 4)
    std::vector<Columns> others;              // the other references there
    std::string page;                         // the first row of the category again
    Columns first;                            // and its first reference
  };
  const Case cases[] = {
      {"the first category of the file",
       referring_file(),
       {kRight},
       {26, 32},
       {{13, 21}},
       "See The ruler or Nowhere. ",
       {13, 21}},
      {"a category reached through a reference",
       HelpFile()
           .add(1, "Typing", "See ^The ruler^.\r\n*E\r\n")
           .add(20, "The Ruler", "Ruler help, see ^Nowhere^.\r\n*P\r\nsecond\r\n*E\r\n")
           .bytes(),
       {kEnter},
       {25, 31},
       {},
       "Ruler help, see Nowhere.   ",
       {25, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("KLVO.HLP", c.file);
    press_help([&] {
      backend.type(c.to_reference);
      backend.at_wait([&c](const Screen& s) {
        EXPECT_TRUE(row_attr(s, 4, c.missing.from, c.missing.to, 0x74));
        for (const Columns& o : c.others) EXPECT_TRUE(row_attr(s, 4, o.from, o.to, 0x4F));
      });
      backend.type(kEnter);
      backend.at_wait([](const Screen& s) {
        EXPECT_EQ(starts(s, 1, 34), "Help category not found:  Nowhere ");
        EXPECT_EQ(starts(s, 2, 25), "Press a key to continue. ");
        EXPECT_TRUE(row_attr(s, 5, 9, 70, 0x4E));
      });
      backend.type(key_of('k'));
      backend.at_wait([&c](const Screen& s) {
        EXPECT_EQ(starts(s, 0, c.page.size()), c.page);
        EXPECT_EQ(inner(s, 1), std::string(62, ' '));
        EXPECT_TRUE(row_attr(s, 4, c.first.from, c.first.to, 0x74));
        EXPECT_EQ(hint(s), border(5) + "PgDn");
      });
      backend.type(kEsc);
    });
    EXPECT_EQ(_winfo.total, 1);
  }
}

TEST_F(HelpWindow, EscLeavesAReferenceMenuAtOnce) {
  write("KLVO.HLP", referring_file());
  const Screen before = platform::screen();
  backend.type(kF1);
  backend.type(kEsc);
  // The very next key is read by the reader that was waiting: help is gone.
  backend.at_wait([&before](const Screen& s) { EXPECT_EQ(s, before); });
  backend.type(key_of('z'));
  EXPECT_EQ(getxch(), key_of('z'));
  check_all_back(before);
}

TEST_F(HelpWindow, PgDnAndPgUpLeaveAReferenceMenu) {
  write("KLVO.HLP", referring_file());
  press_help([&] {
    backend.type(kPgDn);
    backend.at_wait([](const Screen& s) {
      EXPECT_EQ(starts(s, 0, 12), "second page ");
      EXPECT_EQ(hint(s), border(5) + "PgUp");
    });
    backend.type(kPgUp);
    backend.at_wait([](const Screen& s) {
      EXPECT_EQ(starts(s, 0, 26), "See The ruler or Nowhere. ");
      EXPECT_TRUE(row_attr(s, 4, 13, 21, 0x74));  // the menu is there again
    });
    backend.type(kPgUp);  // the first page: the menu takes PgUp as nothing
    backend.type(kEnter);
    backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 12), "Ruler help. "); });
    backend.type(kEsc);
  });
  EXPECT_EQ(_winfo.total, 1);
}

// A reference followed from a later page leaves no PgUp of that menu behind:
// on the first page of the category it leads to, which has no menu, PgUp has
// no page to go back to and does nothing.
TEST_F(HelpWindow, AReferenceFollowedFromALaterPageLeavesNoPgUpBehind) {
  write("KLVO.HLP", HelpFile()
                        .add(1, "Typing", "first page\r\n*P\r\nSee ^The ruler^.\r\n*E\r\n")
                        .add(20, "The Ruler", "Ruler help.\r\n*P\r\nruler page two\r\n*E\r\n")
                        .bytes());
  press_help([&] {
    backend.type({kPgDn, kEnter, kPgUp});
    backend.at_wait([](const Screen& s) {
      EXPECT_EQ(starts(s, 0, 12), "Ruler help. ");
      EXPECT_EQ(hint(s), border(5) + "PgDn");
    });
    backend.type(kEsc);
  });
}

TEST_F(HelpWindow, TheHelpKeyAndOtherHotKeysDoNothingInsideHelp) {
  write("KLVO.HLP", HelpFile().add(1, "Typing", "one page\r\n*E\r\n").bytes());
  const Screen before = platform::screen();
  press_help([&] {
    backend.type(kF1);
    backend.type(kTab);
    backend.at_wait([](const Screen& s) {
      EXPECT_EQ(starts(s, 0, 9), "one page ");
      EXPECT_EQ(_winfo.total, 2);  // one help window only
    });
    backend.type(kEsc);
  });
  EXPECT_EQ(tab_runs, 0);
  check_all_back(before);
  // Tab acts again afterwards.
  backend.type(kTab);
  backend.type(key_of('z'));
  EXPECT_EQ(getxch(), key_of('z'));
  EXPECT_EQ(tab_runs, 1);
}

// ---------------------------------------------------------------------------
// The three messages.

TEST_F(HelpWindow, TheThreeMessages) {
  struct Case {
    const char* what;
    int current;
    std::vector<int> stack;
    bool file;
    const char* first;
  };
  const Case cases[] = {
      {"no category", 0, {}, true, "No help category defined."},
      {"only zeros stacked", 0, {0, 0}, true, "No help category defined."},
      {"help file missing", 1, {}, false, "Help file not found:  KLVO.HLP"},
      {"category missing", 7, {}, true, "Help category not found:  7"},
      {"stacked category missing", 0, {3, 9, 0}, true, "Help category not found:  9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file)
      write("KLVO.HLP", HelpFile().add(1, "Typing", "typing\r\n*E\r\n").bytes());
    else
      std::filesystem::remove(dir / "KLVO.HLP");
    whelpclr();
    for (int e : c.stack) whelpushc(e);
    whelpcat(c.current);
    const Screen before = platform::screen();
    const std::string first = c.first;
    press_help([&] {
      backend.at_wait([first](const Screen& s) {
        EXPECT_EQ(inner(s, 0), first + std::string(62 - first.size(), ' '));
        EXPECT_EQ(starts(s, 1, 25), "Press a key to continue. ");
        EXPECT_TRUE(row_attr(s, 4, 9, 70, 0x4E));
        EXPECT_TRUE(row_attr(s, 5, 9, 70, 0x4E));
        EXPECT_EQ(hint(s), border(9));  // no page shown: the border as it was drawn
      });
      backend.type(key_of('k'));  // any key closes the window
    });
    EXPECT_EQ(platform::screen(), before);
    EXPECT_EQ(_winfo.help, c.current);
    EXPECT_EQ(_winfo.helpptr->ptr, static_cast<int>(c.stack.size()) - 1);
  }
}

TEST_F(HelpWindow, AStackedCategoryIsShownWhenTheCurrentOneIsZero) {
  write("KLVO.HLP", HelpFile()
                        .add(10, "Editing", "editing the ruler\r\n*E\r\n")
                        .add(11, "Saving", "saving\r\n*E\r\n")
                        .bytes());
  whelpushc(11);
  whelpushc(10);
  whelpushc(0);
  whelpcat(0);
  press_help([&] {
    backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 18), "editing the ruler "); });
    backend.type(kEsc);
  });
  EXPECT_EQ(_winfo.help, 0);
  EXPECT_EQ(_winfo.helpptr->ptr, 2);
}

// ---------------------------------------------------------------------------
// The help file: where it is found, and read anew each time.

TEST_F(HelpWindow, TheCopyThatShipsIsUsedWhenTheCurrentDirectoryHasNone) {
  const std::filesystem::path share = dir / "share";
  std::filesystem::create_directory(share);
  data_dirs = {(dir / "nothing").string(), share.string()};
  {
    std::ofstream out(share / "KLVO.HLP", std::ios::binary);
    out << HelpFile().add(1, "Typing", "shipped copy\r\n*E\r\n").bytes();
  }
  press_help([&] {
    backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 13), "shipped copy "); });
    backend.type(kEsc);
  });
  write("KLVO.HLP", HelpFile().add(1, "Typing", "local copy\r\n*E\r\n").bytes());
  press_help([&] {
    backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 11), "local copy "); });
    backend.type(kEsc);
  });
}

TEST_F(HelpWindow, AHelpFileReplacedWhileTheProgramRunsIsReadAnew) {
  write("KLVO.HLP", HelpFile().add(1, "Typing", "first version\r\n*E\r\n").bytes());
  press_help([&] {
    backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 14), "first version "); });
    backend.type(kEsc);
  });
  write("KLVO.HLP", HelpFile().add(1, "Typing", "second version\r\n*E\r\n").bytes());
  press_help([&] {
    backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 15), "second version "); });
    backend.type(kEsc);
  });
}

// ---------------------------------------------------------------------------
// Help on top of other dialogs.

TEST_F(HelpWindow, AWindowThatCannotOpenChangesNothing) {
  write("KLVO.HLP", HelpFile().add(1, "Typing", "typing\r\n*E\r\n").bytes());
  whelpwin(20, 8, 30, 71, BT_SINGLE, 1);  // below the screen's last row
  _winfo.esc = 0;
  const Screen before = platform::screen();
  backend.type(kF1);
  backend.type(key_of('z'));
  EXPECT_EQ(getxch(), key_of('z'));
  EXPECT_EQ(platform::screen(), before);
  EXPECT_EQ(_winfo.esc, 0);
  EXPECT_EQ(_winfo.help, 1);
  EXPECT_EQ(_kbinfo.hot_key_list->key, kF1);
}

TEST_F(HelpWindow, TheEscFlagIsSetInsideAndPutBack) {
  write("KLVO.HLP", referring_file());
  _winfo.esc = 0;
  press_help([&] {
    backend.at_wait([](const Screen&) { EXPECT_EQ(_winfo.esc, 1); });
    backend.type(kEsc);
  });
  EXPECT_EQ(_winfo.esc, 0);
}

void wait_in_item() {
  // A dialog without a category of its own, like the ruler editor's field.
  whelpcat(0);
  waitkey();
}

TEST_F(HelpWindow, InsideAMenuHelpShowsTheItemsCategoryAndTheMenuGoesOn) {
  write("KLVO.HLP", HelpFile()
                        .add(1, "Typing", "typing\r\n*E\r\n")
                        .add(10, "Editing", "Editing: see ^Typing^.\r\n*E\r\n")
                        .add(12, "Loading", "loading\r\n*E\r\n")
                        .bytes());
  ASSERT_EQ(wmenubeg(2, 27, 7, 52, BT_DOUBLE, 0x03, 0x13, nullptr), W_NOERROR);
  wmenuitem(0, 0, " Load an existing ruler", 'L', 1, 0, nullptr, 0, 12);
  wmenuitem(1, 0, " Edit current ruler", 'E', 2, 0, wait_in_item, 0, 10);
  wmenuitem(3, 0, " Exit", 'x', 4, 0, nullptr, 0, 1);
  ASSERT_EQ(wmenuend(1, M_VERT, 25, 0, 0x1E, 0x1B, 0x1F, 0x5E), W_NOERROR);
  _menu* ruler_menu = _winfo.cmenu;

  // F1 on the highlighted item shows its category; the help's own menu comes
  // and goes without disturbing the ruler menu.
  backend.type(kF1);
  backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 8), "loading "); });
  backend.type(kEsc);
  backend.at_wait([ruler_menu](const Screen& s) {
    EXPECT_EQ(_winfo.cmenu, ruler_menu);
    EXPECT_EQ(_winfo.menu, ruler_menu);
    EXPECT_EQ(_winfo.help, 12);
    EXPECT_EQ(cells_text(s, 3, 28, 51), " Load an existing ruler ");
  });
  // The item's dialog, category 0: help shows the item's category from the
  // stack, follows a reference, and the dialog then gets its key.
  backend.type(kDown);
  backend.type(kEnter);
  backend.type(kF1);
  backend.at_wait([](const Screen& s) {
    EXPECT_EQ(starts(s, 0, 21), "Editing: see Typing. ");
    EXPECT_EQ(_winfo.helpptr->ptr, 0);
    EXPECT_EQ(_winfo.helpptr->stack[0], 10);
  });
  backend.type(kEnter);
  backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 7), "typing "); });
  backend.type(kEsc);
  backend.type(key_of('k'));  // for the dialog's waitkey
  backend.at_wait([ruler_menu](const Screen&) {
    EXPECT_EQ(_winfo.cmenu, ruler_menu);
    EXPECT_EQ(_winfo.help, 10);  // the menu's item again
  });
  backend.type(kEsc);
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(_winfo.cmenu, nullptr);
  EXPECT_EQ(_winfo.total, 1);
}

class HelpWithMouse : public HelpWindow {
 protected:
  HelpWithMouse() : HelpWindow(with_mouse()) {}
  static platform::HeadlessBackend::Options with_mouse() {
    platform::HeadlessBackend::Options o;
    o.mouse = true;
    return o;
  }
};

TEST_F(HelpWithMouse, TheMouseActsAsKeysWithoutItsPointerInsideHelp) {
  ASSERT_NE(msinit(), 0);
  mssupport(3);
  msshowcur();
  write("KLVO.HLP", HelpFile().add(1, "Typing", "typing\r\n*E\r\n").bytes());
  press_help([&] {
    backend.at_wait([](const Screen& s) {
      EXPECT_EQ(starts(s, 0, 7), "typing ");
      EXPECT_EQ(_mouse, 1);
      EXPECT_FALSE(mspointer_shown());
    });
    backend.click(1);  // a right click is Esc
  });
  EXPECT_EQ(_mouse, 3);
  EXPECT_TRUE(mspointer_shown());
  EXPECT_EQ(_winfo.total, 1);
}

TEST_F(HelpWindow, WithoutAMouseTheLevelStaysZero) {
  write("KLVO.HLP", HelpFile().add(1, "Typing", "typing\r\n*E\r\n").bytes());
  press_help([&] {
    backend.at_wait([](const Screen&) { EXPECT_EQ(_mouse, 0); });
    backend.type(kEsc);
  });
  EXPECT_EQ(_mouse, 0);
}

// Of the data directories, the first that holds a copy gives the help.
TEST_F(HelpWindow, TheFirstDataDirectoryWithACopyWins) {
  for (const char* name : {"first", "second"}) {
    std::filesystem::create_directory(dir / name);
    std::ofstream out(dir / name / "KLVO.HLP", std::ios::binary);
    out << HelpFile().add(1, "Typing", std::string(name) + " copy\r\n*E\r\n").bytes();
  }
  data_dirs = {(dir / "none").string(), (dir / "first").string(), (dir / "second").string(),
               (dir / "none").string()};
  press_help([&] {
    backend.at_wait([](const Screen& s) { EXPECT_EQ(starts(s, 0, 11), "first copy "); });
    backend.type(kEsc);
  });
}

}  // namespace
}  // namespace kelvaro::test
