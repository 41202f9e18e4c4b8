// Whole-program runs on the headless backend, each in a fresh working
// directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "platform/headless.hpp"
#include "platform/keycodes.hpp"
#include "platform/screen.hpp"
#include "tests/support/rulers.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/seed.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::test {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the program until it ends; returns its exit status.
  int run();

  // Writes a file in the working directory.
  void write_file(const std::string& name, const std::string& bytes);
  [[nodiscard]] std::string read_file(const std::string& name) const;

  platform::HeadlessBackend backend;
  std::filesystem::path dir;

 private:
  std::optional<TempDir> temp_dir_;
  std::filesystem::path old_dir_;
};

// Key codes.
using namespace kelvaro::platform::keys;

// The keys that type a text, as the keyboard sends them.
std::vector<std::uint16_t> keys(const std::string& text);

// The options of the carriage: pages of `page_length` lines (0: continuous
// paper), line spacing and the top margin.
inline Options paper_options(int page_length, int spacing = 1, int top_margin = 0) {
  Options o;
  o.page_length = page_length;
  o.spacing = spacing;
  o.top_margin = top_margin;
  return o;
}

// n blanks.
inline std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

// The text of a screen row (characters only).
using screen_rows::row_text;
using screen_rows::screen_text;

}  // namespace kelvaro::test
