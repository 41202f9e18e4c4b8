// Help in the whole program on the headless backend, with the program's own
// help file: F1 wherever a key is read shows the category of that place, and
// afterwards the program goes on as before.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/run.hpp"
#include "app/typewriter.hpp"
#include "keyboard/keyboard.hpp"
#include "platform/keycodes.hpp"
#include "tests/help/help_fixture.hpp"
#include "tests/support/box_answer.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/test_clock.hpp"

namespace kelvaro::test {
namespace {

using platform::Screen;

using namespace kelvaro::platform::keys;

std::uint16_t typed(char c) {
  return platform::char_key(static_cast<unsigned char>(c));
}

class ProgramHelp : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    ::unsetenv("KLVO_PRINTER");
    ::setenv("KLVO_MOUSE", "0", 1);
    write("KLVO.HLP", read_bytes(KELVARO_BUILT_HELP_FILE));
  }

  static std::string help_row(const Screen& s, int r) { return cells_text(s, 4 + r, 9, 70); }
};

TEST_F(ProgramHelp, F1ShowsTheCategoryOfThePlaceItIsPressedIn) {
  struct Case {
    const char* where;
    std::vector<std::uint16_t> there;  // keys from the typing field
    const char* first_line;
  };
  const Case cases[] = {
      {"typing field", {}, "Kelvaro is a typewriter: you type one line at a time, and"},
      {"ruler menu, Load item", {kCtrlR}, "Load an existing ruler (L in the ruler menu) opens"},
      {"ruler menu, Exit item", {kCtrlR, kUp}, "Kelvaro is a typewriter"},
      {"ruler editor", {kCtrlR, kDown, kEnter}, "Edit current ruler (E in the ruler menu)"},
      {"ruler name prompt", {kCtrlR, kDown, kDown, kEnter}, "Save the current ruler (S in the"},
      {"file picker", {kCtrlR, kEnter}, "Load an existing ruler (L in the ruler menu) opens"},
      {"ruler error box",
       {kCtrlR, kDown, kEnter, kRight, typed('M'), kEnter},
       "Edit current ruler (E in the ruler menu)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    platform::HeadlessBackend backend_here;
    backend_here.type(c.there);
    Screen before;
    backend_here.at_wait([&before](const Screen& s) { before = s; });
    backend_here.type(kF1);
    const std::string want = c.first_line;
    backend_here.at_wait([&want](const Screen& s) {
      EXPECT_EQ(cells_text(s, 3, 36, 43), "[ Help ]");
      EXPECT_EQ(help_row(s, 0).substr(0, want.size()), want);
      EXPECT_TRUE(row_attr(s, 4, 9, 20, 0x4E));
    });
    backend_here.type(kEsc);
    backend_here.at_wait([&before](const Screen& s) { EXPECT_EQ(s, before); });
    // Esc from every dialog until the program ends (the script's end gives more).
    EXPECT_EQ(run_program(backend_here), 0);
  }
}

TEST_F(ProgramHelp, TheTypedLineAndTheHotKeysAreAsBeforeAfterHelp) {
  platform::HeadlessBackend b;
  for (char ch : std::string("abc")) b.type(typed(ch));
  Screen before;
  b.at_wait([&before](const Screen& s) { before = s; });
  b.type(kF1);
  b.at_wait([](const Screen& s) {
    // The page's first cross-reference under the bar, red on grey.
    EXPECT_EQ(cells_text(s, 10, 9, 18), "the ruler.");
    EXPECT_TRUE(row_attr(s, 10, 9, 17, 0x74));
    EXPECT_EQ(s.at(10, 18).attr, 0x4E);
  });
  b.type(kPgDn);
  b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 21, 60, 68), "PgUp/PgDn"); });
  b.type(kEsc);
  b.at_wait([&before](const Screen& s) {
    EXPECT_EQ(s, before);
    EXPECT_TRUE(s.cursor.visible);
    EXPECT_EQ(s.cursor.row, 12);
    EXPECT_EQ(s.cursor.col, 3);
    EXPECT_EQ(_winfo.help, kTypingHelp);
  });
  // Tab and Ctrl-R act again: Tab types blanks up to no tab stop (none in the
  // built-in ruler), then typing goes on and Enter prints the line.
  b.type(kTab);
  b.type(typed('d'));
  b.type(kEnter);
  b.type(kEsc);
  ASSERT_EQ(run_program(b), 0);
  const std::string printed = read_bytes(dir / "KLVO.PRN");
  EXPECT_EQ(printed.substr(0, 4), "abcd");
  EXPECT_EQ(printed.substr(printed.size() - 2), "\r\n");
}

TEST_F(ProgramHelp, WithoutAHelpFileF1SaysSo) {
  std::filesystem::remove(dir / "KLVO.HLP");
  platform::HeadlessBackend b;
  b.type(kF1);
  b.at_wait([](const Screen& s) {
    EXPECT_EQ(help_row(s, 0).substr(0, 31), "Help file not found:  KLVO.HLP ");
    EXPECT_EQ(help_row(s, 1).substr(0, 24), "Press a key to continue.");
  });
  b.type(key_of('k'));
  b.type(kEsc);
  EXPECT_EQ(run_program(b), 0);
}

// The printer box reads keys like every other dialog: F1 there shows the
// printer's help and comes back to the box. The typing field's Tab and
// Ctrl-R typed there are not the box's: they wait, the line being printed
// stays whole, and they act in the field once the box has closed.
TEST_F(ProgramHelp, F1InThePrinterBoxShowsThePrinterAndComesBack) {
  const std::filesystem::path device = dir / "later" / "lp";
  ::setenv("KLVO_PRINTER", device.c_str(), 1);
  TestClock clock;  // a typist's pause before an answer goes by at once
  platform::HeadlessBackend b;
  for (char ch : std::string("abc")) b.type(typed(ch));
  b.type(kEnter);
  Screen box;
  b.at_wait([&box](const Screen& s) {
    box = s;
    EXPECT_EQ(cells_text(s, 9, 11, 25), " Printer error ");
    EXPECT_NE(cells_text(s, 11, 11, 68).find("No such file or directory"), std::string::npos);
  });
  answer_box(b, kF1);
  b.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 3, 36, 43), "[ Help ]");
    std::string page;
    for (int r = 0; r < 16; ++r) page += help_row(s, r);
    EXPECT_NE(page.find("printer"), std::string::npos) << page;
  });
  b.type(kEsc);
  b.at_wait([&box, &device](const Screen& s) {
    EXPECT_EQ(s, box);
    std::filesystem::create_directory(device.parent_path());
  });
  answer_box(b, kCtrlR);
  b.type(kTab);
  answer_box(b, typed('r'));
  b.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 10, 0, 3), "abc ");
    EXPECT_EQ(cells_text(s, 3, 29, 50), "Load an existing ruler");  // the ruler menu
  });
  b.type(kEsc).type(kEsc);
  EXPECT_EQ(run_program(b), 0);
  ::unsetenv("KLVO_PRINTER");
  const std::string printed = read_bytes(device);
  // The field's whole width, once.
  EXPECT_EQ(printed, "abc" + std::string(77, ' ') + "\r\n");
}

// Where a text first stands on the screen, as (row, column); (-1, -1) if
// nowhere.
std::pair<int, int> find_text(const Screen& s, const std::string& text) {
  for (int r = 0; r < platform::kRows; ++r) {
    const std::size_t c = cells_text(s, r, 0, platform::kCols - 1).find(text);
    if (c != std::string::npos) return {r, static_cast<int>(c)};
  }
  return {-1, -1};
}

int attr_of(const Screen& s, const std::string& text) {
  const auto [r, c] = find_text(s, text);
  EXPECT_GE(r, 0) << "not on the screen: " << text;
  return r < 0 ? -1 : s.at(r, c).attr;
}

// Without colours every distinction that a dialog makes in colour stays
// visible: bars in reverse video, quick-select letters and cross-references
// apart from the plain text beside them.
TEST_F(ProgramHelp, MonochromeDialogsKeepTheirBarsLettersAndReferencesApart) {
  write("A.RUL", std::string(80, '-'));
  write("B.RUL", std::string(80, '-'));
  platform::HeadlessBackend mono(platform::HeadlessBackend::Options{.mono = true});
  static constexpr int kReverse = 0x70;

  mono.type(kCtrlR);
  mono.at_wait([](const Screen& s) {
    const int bar = s.at(3, 28).attr;     // " Load an existing ruler", the bar
    const int text = s.at(4, 31).attr;    // " Edit current ruler": the 'i'
    const int letter = s.at(4, 29).attr;  // its quick-select 'E'
    EXPECT_EQ(bar, kReverse);
    EXPECT_NE(text, bar);
    EXPECT_NE(letter, text);
    EXPECT_NE(letter, bar);
    EXPECT_EQ(s.at(5, 29).attr, letter);  // 'S' of Save
    EXPECT_EQ(s.at(6, 30).attr, letter);  // 'x' of Exit
  });

  mono.type(typed('l'));
  int entry = -1;
  mono.at_wait([&entry](const Screen& s) {
    const int bar = attr_of(s, "..\\");
    entry = attr_of(s, "A.RUL");
    EXPECT_EQ(bar, kReverse);
    EXPECT_NE(entry, bar);
  });
  // Help on the picker: its first cross-reference under the bar.
  mono.type(kF1);
  mono.at_wait([](const Screen& s) {
    const auto [row, col] = find_text(s, "Load an existing ruler (L");
    ASSERT_GE(row, 0);
    const int text = s.at(row, col).attr;
    std::vector<int> refs;
    for (int r = 4; r <= 20; ++r)
      for (int c = 9; c <= 70; ++c)
        if (s.at(r, c).attr != text && s.at(r, c).ch != ' ' &&
            (c == 9 || s.at(r, c - 1).attr != s.at(r, c).attr))
          refs.push_back(s.at(r, c).attr);
    ASSERT_GE(refs.size(), 2u) << "a page with two cross-references";
    EXPECT_EQ(refs[0], kReverse) << "the first reference is under the bar";
    EXPECT_NE(refs[1], text) << "the other references stand out from the text";
    EXPECT_NE(refs[1], refs[0]);
  });
  mono.type(kEsc).type(kEsc);

  mono.type(typed('s'));
  mono.at_wait([](const Screen& s) {
    EXPECT_EQ(cells_text(s, 4, 27, 43), "Enter ruler name:");
    EXPECT_NE(s.at(4, 45).attr, s.at(4, 27).attr) << "the field apart from the prompt";
  });
  mono.type(kEsc);

  mono.type(typed('e')).type(typed('-')).type(kEnter);
  mono.at_wait([](const Screen& s) {
    const int box = attr_of(s, "ERROR: Only one margin defined.");
    EXPECT_NE(box, s.at(15, 10).attr) << "the box apart from the screen beside it";
  });
  mono.type(typed('k')).type(kEsc).type(kEsc).type(kEsc);
  EXPECT_EQ(run_program(mono), 0);
}

// Each category the program asks for is in the help file the build makes,
// with the title it is meant to have.
TEST_F(ProgramHelp, EveryCategoryItAsksForIsInTheHelpFileWithItsTitle) {
  const std::pair<int, std::string> asked[] = {
      {kTypingHelp, "Typing"},
      {kEditingRulerHelp, "Editing the ruler"},
      {kSavingRulerHelp, "Saving a ruler"},
      {kLoadingRulerHelp, "Loading a ruler"},
      {kPrinterHelp, "The printer"},
  };
  for (const auto& [category, title] : asked) {
    SCOPED_TRACE(title);
    std::FILE* file = std::fopen(KELVARO_BUILT_HELP_FILE, "rb");
    ASSERT_NE(file, nullptr);
    help_use_stream(file);
    ASSERT_TRUE(whelpfind(category));
    // The record's name field, up to its NUL.
    std::string name(reinterpret_cast<const char*>(help_now.record + 2), kHelpNameSize);
    name.erase(name.find('\0'));
    EXPECT_EQ(name, title);
    help_close();
  }
}

}  // namespace
}  // namespace kelvaro::test
