/*
 * Each test runs with the process moved into a fresh temporary directory, so relative paths
 * resolve there until TearDown() moves back.
 */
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
  dir = temp_dir_.emplace().path();
  std::filesystem::current_path(dir);
  ::unsetenv("KLVO_PRINTER");
  ::setenv("KLVO_MOUSE", "0", 1);
  // The screen outlives a single test, so an earlier one's contents are cleared.
  platform::screen() = platform::Screen{};
}

void AppTest::TearDown() {
  // Step out before reset() destroys the TempDir the process stands in.
  std::filesystem::current_path(old_dir_);
  temp_dir_.reset();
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
    // Without the cast, a signed char would pass 0xE9 as -23, not 233.
    out.push_back(platform::char_key(static_cast<unsigned char>(ch)));
  }
  return out;
}

}  // namespace kelvaro::test
