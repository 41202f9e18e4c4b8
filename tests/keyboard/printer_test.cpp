// Printer output to a file, through a command, and a device that fails.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/printer.hpp"
#include "tests/keyboard/keyboard_fixture.hpp"

namespace kelvaro::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string screen_text() {
  std::string text;
  for (int r = 0; r < platform::kRows; ++r) {
    for (int c = 0; c < platform::kCols; ++c)
      text += static_cast<char>(platform::screen().at(r, c).ch);
    text += '\n';
  }
  return text;
}

class Printer : public KeyTest {
 protected:
  void SetUp() override {
    KeyTest::SetUp();
    old_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "kelvaro-lp-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    ::unsetenv("KLVO_PRINTER");
  }
  void TearDown() override {
    keyboard_reset();
    ::unsetenv("KLVO_PRINTER");
    fs::current_path(old_);
    fs::remove_all(dir_);
    KeyTest::TearDown();
  }
  fs::path dir_;
  fs::path old_;
};

TEST_F(Printer, StreamGoesToKlvoPrnWithCrBeforeEveryLf) {
  lprints("AB\n");
  lprintc(13);
  lprints("");
  lprints("\xE9\x80\xFF");
  lprintc(10);
  EXPECT_EQ(slurp(dir_ / "KLVO.PRN"), "AB\r\n\r\xE9\x80\xFF\r\n");
}

TEST_F(Printer, EachByteIsOnTheDeviceWhenSent) {
  ::setenv("KLVO_PRINTER", (dir_ / "paper.txt").c_str(), 1);
  std::ofstream(dir_ / "paper.txt") << "old\n";
  lprints("x");
  EXPECT_EQ(slurp(dir_ / "paper.txt"), "old\nx");  // appended, not kept back
}

TEST_F(Printer, CommandGetsTheStreamOnItsInput) {
  ::setenv("KLVO_PRINTER", "|cat > piped.bin", 1);
  lprints("one\ntwo\n");
  keyboard_reset();  // closes the command's input and waits for it
  EXPECT_EQ(slurp(dir_ / "piped.bin"), "one\r\ntwo\r\n");
}

TEST_F(Printer, FailingDeviceAsksAndRetrySendsTheRest) {
  fs::path device = dir_ / "later" / "lp";
  ::setenv("KLVO_PRINTER", device.c_str(), 1);
  platform::screen().at(12, 40) = platform::Cell{'Q', 0x1F};
  bool boxed = false;
  backend.at_wait([&](const platform::Screen&) {
    std::string text = screen_text();
    boxed = text.find("Printer error") != std::string::npos &&
            text.find("later/lp") != std::string::npos && text.find("Retry") != std::string::npos;
    fs::create_directory(dir_ / "later");
  });
  backend.type('r');
  lprints("AB\n");
  EXPECT_TRUE(boxed);
  EXPECT_EQ(slurp(device), "AB\r\n");
  EXPECT_EQ(platform::screen().at(12, 40), (platform::Cell{'Q', 0x1F}));  // the box is gone
}

TEST_F(Printer, IgnoreDropsTheRestOfTheLine) {
  fs::path device = dir_ / "later" / "lp";
  ::setenv("KLVO_PRINTER", device.c_str(), 1);
  backend.type(0x011B);  // Esc is Ignore
  lprints("lost\n");
  fs::create_directory(dir_ / "later");
  lprints("kept\n");
  EXPECT_EQ(slurp(device), "kept\r\n");
  EXPECT_TRUE(backend.script_done());
}

}  // namespace
}  // namespace kelvaro::test
