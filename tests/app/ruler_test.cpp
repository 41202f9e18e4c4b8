// The start-up ruler: DEFAULT.RUL when it holds a usable ruler, the built-in
// ruler otherwise; and ruler files written and read back (how a file is
// replaced is tested with the platform's files).
#include <cstring>
#include <filesystem>
#include <string>

#include "app/typewriter.hpp"
#include "tests/app/app_fixture.hpp"

namespace kelvaro::test {
namespace {

// Runs the program, or calls the ruler file functions directly, and checks the ruler state that
// both share. Each RulerCase becomes one parameterised run: the file is written first, the screen
// is caught while the program waits, and margins, field and leader are compared after it ends. The
// later tests fill the ruler buffer themselves before they write or read a file. The expected
// right margin is counted from the left one, so marks at columns 10 and 70 give 10 and 60.
struct RulerCase {
  const char* name;
  bool file;            // whether DEFAULT.RUL exists
  std::string content;  // its bytes
  std::string ruler;    // the ruler in force afterwards
  int left;
  int right;
};

// GoogleTest finds this by argument lookup and shows a failing case by its name instead of dumping
// the struct.
void PrintTo(const RulerCase& c, std::ostream* os) {
  *os << c.name;
}

class StartupRuler : public AppTest, public ::testing::WithParamInterface<RulerCase> {};

TEST_P(StartupRuler, SetsRulerMarginsFieldAndLeader) {
  const RulerCase& c = GetParam();
  // NoFile skips this, which keeps a missing file apart from the Empty case, where a file of 0
  // bytes exists.
  if (c.file) write_file("DEFAULT.RUL", c.content);
  std::string shown;
  // Has to be set before run(), since the row can only be caught while the program is waiting.
  backend.at_wait([&](const platform::Screen& s) { shown = row_text(s, 11); });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(std::string(ruler), c.ruler);
  EXPECT_EQ(shown, c.ruler);
  EXPECT_EQ(left_margin, c.left);
  EXPECT_EQ(right_margin, c.right);
  // The field runs from the left margin to one column past the right one: marks at 10 and 70 give
  // 60 + 2 = 62 positions, the built-in ruler 78 + 2 = 80.
  EXPECT_EQ(std::string(ruler_field), std::string(static_cast<std::size_t>(c.right) + 2, '*'));
  EXPECT_EQ(std::string(leader), std::string(static_cast<std::size_t>(c.left), ' '));
}

const std::string& kBuiltin = kBuiltinRuler;

INSTANTIATE_TEST_SUITE_P(
    Files, StartupRuler,
    ::testing::Values(
        RulerCase{"NoFile", false, "", kBuiltin, 0, 78},
        RulerCase{"MarginsAt10And70", true, ruler_with(10, 70), ruler_with(10, 70), 10, 60},
        RulerCase{"MarginsAt5And6", true, ruler_with(5, 6), ruler_with(5, 6), 5, 1},
        RulerCase{"SameAsBuiltin", true, kBuiltin, kBuiltin, 0, 78},
        RulerCase{"WithCrLf", true, ruler_with(10, 70) + "\r\n", ruler_with(10, 70), 10, 60},
        RulerCase{"WithLf", true, ruler_with(3, 40) + "\n", ruler_with(3, 40), 3, 37},
        RulerCase{"TabsKept", true,
                  "M---T----1---T-----2---------3------M--4" + std::string(40, '-'),
                  "M---T----1---T-----2---------3------M--4" + std::string(40, '-'), 0, 36},
        RulerCase{"LaterLinesIgnored", true, ruler_with(2, 50) + "\r\nM-M\n", ruler_with(2, 50), 2,
                  48},
        // Refused: the built-in ruler is used instead.
        RulerCase{"Empty", true, "", kBuiltin, 0, 78},
        RulerCase{"Short", true, ruler_with(10, 70).substr(0, 79), kBuiltin, 0, 78},
        RulerCase{"ShortLine", true, ruler_with(10, 20).substr(0, 40) + "\n" + std::string(40, '-'),
                  kBuiltin, 0, 78},
        RulerCase{"OneMargin", true, std::string("M") + std::string(79, '-'), kBuiltin, 0, 78},
        RulerCase{"NoMargin", true, std::string(80, '-'), kBuiltin, 0, 78},
        RulerCase{"ThreeMargins", true, "M---M---M" + std::string(71, '-'), kBuiltin, 0, 78},
        RulerCase{"MarginAt79", true, "M" + std::string(78, '-') + "M", kBuiltin, 0, 78},
        RulerCase{"NulInside", true, std::string("M-\0-M", 5) + std::string(75, '-'), kBuiltin, 0,
                  78},
        // A line end among the 80 bytes: 79 marks and LF, a CR inside.
        RulerCase{"LineEndAtColumn79", true, ruler_with(10, 70).substr(0, 79) + "\n", kBuiltin, 0,
                  78},
        RulerCase{"CrInside", true, ruler_with(10, 70).replace(40, 1, "\r"), kBuiltin, 0, 78}),
    [](const ::testing::TestParamInfo<RulerCase>& p) { return std::string(p.param.name); });

TEST_F(AppTest, DefaultRulerThatCannotBeReadGivesTheBuiltinRuler) {
  // A directory of that name exists but cannot be read as a file, unlike the NoFile case.
  std::filesystem::create_directory(dir / "DEFAULT.RUL");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(std::string(ruler), kBuiltin);
  EXPECT_EQ(right_margin, 78);
}

TEST_F(AppTest, SavedRulerReadsBackIdenticalAndIs80Bytes) {
  std::string wide = ruler_with(10, 70);
  // 81 bytes are the 80 marks and the closing NUL, which the std::string(ruler) comparisons rely
  // on.
  std::memcpy(ruler, wide.c_str(), 81);
  // Longer than a ruler, so old bytes left after the 80 new ones would show in the comparison and
  // the size.
  write_file("WIDE.RUL", std::string(200, 'x'));  // replaced without a question
  ASSERT_TRUE(write_ruler_file("WIDE.RUL"));
  EXPECT_EQ(read_file("WIDE.RUL"), wide);
  EXPECT_EQ(std::filesystem::file_size(dir / "WIDE.RUL"), 80U);

  // Puts a different ruler in force, so the comparison below can only pass if the file was really
  // read.
  std::memcpy(ruler, kBuiltinRuler.c_str(), 81);
  ASSERT_TRUE(read_ruler_file("WIDE.RUL"));
  EXPECT_EQ(std::string(ruler), wide);

  // Nothing but the ruler file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(AppTest, RefusedFileLeavesTheRulerAsItWas) {
  std::memcpy(ruler, kBuiltinRuler.c_str(), 81);
  write_file("BAD.RUL", "M--M--M");
  EXPECT_FALSE(read_ruler_file("BAD.RUL"));
  EXPECT_FALSE(read_ruler_file("NONE.RUL"));
  // One look after both refusals, three margins in 7 bytes and a missing file: neither may have
  // touched the buffer.
  EXPECT_EQ(std::string(ruler), kBuiltin);
}

}  // namespace
}  // namespace kelvaro::test
