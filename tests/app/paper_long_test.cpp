// A session of 100,000 printed lines and more: the oldest are dropped, and the
// paper window rolls back to the oldest kept line and forward again.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/paper.hpp"
#include "app/typewriter.hpp"
#include "platform/keycodes.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/layout.hpp"

namespace kelvaro::test {
namespace {

using platform::Screen;

using namespace kelvaro::platform::keys;

// 100,000 lines and then some: the oldest are dropped, PgUp goes back to the
// oldest kept one and PgDn all the way forward again.
TEST_F(AppTest, AHundredThousandLinesRollBackToTheOldestKept) {
  constexpr int kLines = 100000 + 25;
  constexpr int kPages = (100000 - 11) / 11 + 2;
  int printed_lines = 0;
  int phase = 0;
  std::string oldest_top;
  std::string oldest_place;
  std::string newest_bottom;
  bool place_at_newest = true;
  // A field ten columns wide: the lines go to the printer in twelve bytes.
  std::string narrow = kBuiltinRuler;
  narrow[78] = '-';
  narrow[8] = 'M';
  write_file("DEFAULT.RUL", narrow);
  backend.generate([&](const Screen&) {
    if (printed_lines < kLines) {
      // Lines in batches; a number on every line.
      for (int i = 0; i < 500 && printed_lines < kLines; ++i) {
        ++printed_lines;
        backend.type(keys(std::to_string(printed_lines))).type(kEnter);
      }
      return;
    }
    if (phase == 0) {
      for (int i = 0; i < kPages; ++i) backend.type(kPgUp);
      backend.at_wait([&](const Screen& s) {
        oldest_top = row_text(s, 0, 0, 6);
        oldest_place = row_text(s, kPlaceRow, 57, 23);
      });
      for (int i = 0; i < kPages; ++i) backend.type(kPgDn);
      backend.at_wait([&](const Screen& s) {
        newest_bottom = row_text(s, 10, 0, 6);
        place_at_newest = s.at(kPlaceRow, 79).attr == kPlaceAttr;
      });
      phase = 1;
    }
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printed_lines, kLines);
  EXPECT_EQ(oldest_top, "26    ");
  EXPECT_EQ(oldest_place, " lines 26-36 of 100025 ");
  EXPECT_EQ(newest_bottom, "100025");
  EXPECT_FALSE(place_at_newest);
  EXPECT_EQ(read_file("KLVO.PRN").size(), static_cast<std::size_t>(kLines) * 12);
  EXPECT_EQ(paper_kept().size(), 100000U);
  // Six digits at most, a column byte and an end for each line.
  EXPECT_LE(paper_kept().memory(), 100000U * 9 + 800 * 300 + 16384);
  RecordProperty("paper_memory_bytes", std::to_string(paper_kept().memory()));
  // The test process's resident memory, for the record (no limit on it here).
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0 || line.rfind("VmHWM:", 0) == 0)
      std::printf("%s (paper lines: %zu bytes)\n", line.c_str(), paper_kept().memory());
}

}  // namespace
}  // namespace kelvaro::test
