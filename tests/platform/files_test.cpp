// Opening a file by name never waits: only a regular file is opened.
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace kelvaro::platform {
namespace {

namespace fs = std::filesystem;

struct OpenCase {
  const char* name;
  std::function<void(const fs::path&)> make;  // puts something at the path
  bool opens;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenRegular : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenRegular, OpensOnlyARegularFileAndNeverWaits) {
  std::string tmpl = (fs::temp_directory_path() / "kelvaro-open-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const fs::path path = dir / "NAME";
  GetParam().make(path);
  std::FILE* f = open_regular_file(path.c_str(), "r");
  EXPECT_EQ(f != nullptr, GetParam().opens);
  if (f != nullptr) {
    char line[16] = {};
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "ruler");
    (void)std::fclose(f);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenRegular,
    ::testing::Values(
        OpenCase{"regular", [](const fs::path& p) { std::ofstream(p) << "ruler"; }, true},
        OpenCase{"link_to_regular",
                 [](const fs::path& p) {
                   std::ofstream(p.string() + ".real") << "ruler";
                   fs::create_symlink(p.filename().string() + ".real", p);
                 },
                 true},
        OpenCase{"missing", [](const fs::path&) {}, false},
        OpenCase{"fifo_without_a_writer", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
                 false},
        OpenCase{"directory", [](const fs::path& p) { fs::create_directory(p); }, false},
        OpenCase{"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, false},
        OpenCase{"link_loop",
                 [](const fs::path& p) {
                   fs::create_symlink("NAME.loop", p);
                   fs::create_symlink("NAME", p.string() + ".loop");
                 },
                 false}),
    [](const ::testing::TestParamInfo<OpenCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvaro::platform
