// Help in the whole program on the headless backend, with the program's own
// help file: F1 wherever a key is read shows the category of that place, and
// afterwards the program goes on as before.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "tests/help/help_fixture.hpp"

namespace kelvaro::test {
namespace {

using platform::Screen;

constexpr std::uint16_t kCtrlR = 0x1312;
constexpr std::uint16_t kUp = 0x4800;

std::uint16_t typed(char c) {
  const int ch = static_cast<unsigned char>(c);
  return static_cast<std::uint16_t>(scancode(ch) << 8 | ch);
}

class ProgramHelp : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    ::unsetenv("KLVO_PRINTER");
    ::setenv("KLVO_MOUSE", "0", 1);
    std::ifstream in(KELVARO_BUILT_HELP_FILE, std::ios::binary);
    write("KLVO.HLP", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }

  static std::string help_row(const Screen& s, int r) { return row_text(s, 4 + r, 9, 70); }
};

TEST_F(ProgramHelp, F1ShowsTheCategoryOfThePlaceItIsPressedIn) {
  struct Case {
    const char* where;
    std::vector<std::uint16_t> there;  // keys from the typing field
    const char* first_line;
  };
  const Case cases[] = {
      {"typing field", {}, "Kelvaro is a typewriter: you type one line at a time, and"},
      {"ruler menu, Load item", {kCtrlR}, "The file picker lists the subdirectories and the .RUL"},
      {"ruler menu, Exit item", {kCtrlR, kUp}, "Kelvaro is a typewriter"},
      {"ruler editor", {kCtrlR, kDown, kEnter}, "The cursor is on the ruler row"},
      {"ruler name prompt", {kCtrlR, kDown, kDown, kEnter}, "\"Enter ruler name:\" asks"},
      {"file picker", {kCtrlR, kEnter}, "The file picker lists the subdirectories and the .RUL"},
      {"ruler error box",
       {kCtrlR, kDown, kEnter, kRight, typed('M'), kEnter},
       "The cursor is on the ruler row"},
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
      EXPECT_EQ(row_text(s, 3, 36, 43), "[ Help ]");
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
  b.type(kPgDn);
  b.at_wait([](const Screen& s) { EXPECT_EQ(row_text(s, 21, 60, 68), "PgUp/PgDn"); });
  b.type(kEsc);
  b.at_wait([&before](const Screen& s) {
    EXPECT_EQ(s, before);
    EXPECT_TRUE(s.cursor.visible);
    EXPECT_EQ(s.cursor.row, 12);
    EXPECT_EQ(s.cursor.col, 3);
    EXPECT_EQ(_winfo.help, 1);
  });
  // Tab and Ctrl-R act again: Tab types blanks up to no tab stop (none in the
  // built-in ruler), then typing goes on and Enter prints the line.
  b.type(kTab);
  b.type(typed('d'));
  b.type(kEnter);
  b.type(kEsc);
  ASSERT_EQ(run_program(b), 0);
  std::ifstream in(dir / "KLVO.PRN", std::ios::binary);
  const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
// printer's help and comes back to the box; the typing field's Tab and Ctrl-R
// do nothing there, so the line being printed stays whole.
TEST_F(ProgramHelp, F1InThePrinterBoxShowsThePrinterAndComesBack) {
  const std::filesystem::path device = dir / "later" / "lp";
  ::setenv("KLVO_PRINTER", device.c_str(), 1);
  platform::HeadlessBackend b;
  for (char ch : std::string("abc")) b.type(typed(ch));
  b.type(kEnter);
  Screen box;
  b.at_wait([&box](const Screen& s) {
    box = s;
    EXPECT_EQ(row_text(s, 9, 11, 25), " Printer error ");
    EXPECT_NE(row_text(s, 11, 11, 68).find("No such file or directory"), std::string::npos);
  });
  b.type(kF1);
  b.at_wait([](const Screen& s) {
    EXPECT_EQ(row_text(s, 3, 36, 43), "[ Help ]");
    std::string page;
    for (int r = 0; r < 16; ++r) page += help_row(s, r);
    EXPECT_NE(page.find("printer"), std::string::npos) << page;
  });
  b.type(kEsc);
  b.at_wait([&box, &device](const Screen& s) {
    EXPECT_EQ(s, box);
    std::filesystem::create_directory(device.parent_path());
  });
  b.type(kCtrlR);
  b.type(0x0F09);  // Tab
  b.type(typed('r'));
  b.at_wait([](const Screen& s) { EXPECT_EQ(row_text(s, 10, 0, 3), "abc "); });
  b.type(kEsc);
  EXPECT_EQ(run_program(b), 0);
  ::unsetenv("KLVO_PRINTER");
  std::ifstream in(device, std::ios::binary);
  const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The field's whole width, once.
  EXPECT_EQ(printed, "abc" + std::string(77, ' ') + "\r\n");
}

}  // namespace
}  // namespace kelvaro::test
