// The file picker at its edges: the root directory, which has no parent, and
// titles around the width of the top border.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/kit/menu_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace menu_test {
namespace {

namespace fs = std::filesystem;

// The picker of the ruler menu: rows 1-10, columns 10-65, double-line
// border; inside rows 2-9, columns 11-64, so 54 columns of title.
std::string pick() {
  return wpickfile(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, 1, "*.rul", nullptr);
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Runs each test in a directory of its own and goes back afterwards.
class PickFileEdges : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    base_ = base_dir_.emplace("kelvaro-edges", "/tmp").path();
    saved_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(saved_);
    base_dir_.reset();
    MenuTest::TearDown();
  }

  std::optional<kelvaro::test::TempDir> base_dir_;
  fs::path base_, saved_;
};

TEST_F(PickFileEdges, TheRootDirectoryListsNoParent) {
  fs::current_path("/");
  backend.at_wait([](const Screen& s) {
    EXPECT_NE(row_text(s, 2, 11, 13), "..\\") << "the first entry";
    EXPECT_EQ(row_text(s, 1, 34, 41), " /*.RUL ") << "the title";
  });
  backend.type(kEsc);
  EXPECT_EQ(pick(), "");
  EXPECT_EQ(fs::current_path(), fs::path("/"));
}

// The title is the path and the pattern in upper case, centred on the top
// border with a blank either side while that fits, else the title alone, and
// only a title wider than the border loses its beginning.
TEST_F(PickFileEdges, TitlesAroundTheWidthOfTheBorder) {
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
      EXPECT_EQ(row_text(s, 1, first, last), shown);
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

}  // namespace
}  // namespace menu_test
