// What the README says of the program, against the program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "app/run.hpp"
#include "platform/headless.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "tests/cli/run_capture.hpp"

namespace kelvaro::testing {
namespace {

// The README's row of a table that begins with `first` (its first cell).
std::string readme_row(const std::string& first) {
  std::istringstream in(read_bytes(KELVARO_SOURCE_DIR "/README.md"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("| " + first + " |", 0) == 0) return line;
  return {};
}

// The key decoder gives a character that code page 437 holds as that byte
// (e acute: 0x82), but the fields take printable ASCII only: the typed line
// holds what was typed around it and nothing for it.
TEST(Readme, TheUtf8InputRowSaysWhatTheTypingFieldTakes) {
  const std::string row = readme_row("UTF-8 input");
  ASSERT_FALSE(row.empty()) << "no row for UTF-8 input in the README";
  EXPECT_NE(row.find("the fields take only printable ASCII (32 to 126)"), std::string::npos) << row;

  const TempDir dir;
  const InDirectory in(dir.path());
  ::setenv("KLVO_MOUSE", "0", 1);
  ::unsetenv("KLVO_PRINTER");
  platform::HeadlessBackend backend;
  const std::uint16_t e_acute = 0x0082;
  backend.type(platform::char_key('a'))
      .type(e_acute)
      .type(platform::char_key('b'))
      .type(platform::keys::kEnter);
  platform::screen() = platform::Screen{};
  EXPECT_EQ(run_program(backend), 0);
  const std::string printed = read_bytes(dir.path() / "KLVO.PRN");
  EXPECT_EQ(printed.substr(0, 3), "ab ") << printed;
  EXPECT_EQ(printed.find('\x82'), std::string::npos);
}

}  // namespace
}  // namespace kelvaro::testing
