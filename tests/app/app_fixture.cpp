#include "tests/app/app_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/run.hpp"
#include "platform/machine.hpp"
#include "tests/support/file_bytes.hpp"

namespace kelvaro::test {

void AppTest::SetUp() {
  old_dir_ = std::filesystem::current_path();
  std::string tmpl = (std::filesystem::temp_directory_path() / "kelvaro-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  dir = tmpl;
  std::filesystem::current_path(dir);
  ::unsetenv("KLVO_PRINTER");
  ::setenv("KLVO_MOUSE", "0", 1);
  platform::screen() = platform::Screen{};
}

void AppTest::TearDown() {
  std::filesystem::current_path(old_dir_);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

int AppTest::run() {
  return run_program(backend);
}

void AppTest::write_file(const std::string& name, const std::string& bytes) {
  write_bytes(dir / name, bytes);
}

std::string AppTest::read_file(const std::string& name) const {
  return read_bytes(dir / name);
}

std::vector<std::uint16_t> keys(const std::string& text) {
  std::vector<std::uint16_t> out;
  for (char ch : text) {
    out.push_back(platform::char_key(static_cast<unsigned char>(ch)));
  }
  return out;
}

}  // namespace kelvaro::test
