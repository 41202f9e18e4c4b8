// Whole-program runs on the headless backend, each in a fresh working
// directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.hpp"
#include "platform/screen.hpp"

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
  std::filesystem::path old_dir_;
};

// Key codes.
inline constexpr std::uint16_t kEnter = 0x1C0D;
inline constexpr std::uint16_t kEsc = 0x011B;
inline constexpr std::uint16_t kTab = 0x0F09;
inline constexpr std::uint16_t kCtrlR = 0x1312;
inline constexpr std::uint16_t kF1 = 0x3B00;
inline constexpr std::uint16_t kUp = 0x4800;
inline constexpr std::uint16_t kDown = 0x5000;
inline constexpr std::uint16_t kLeft = 0x4B00;
inline constexpr std::uint16_t kRight = 0x4D00;
inline constexpr std::uint16_t kHome = 0x4700;
inline constexpr std::uint16_t kEnd = 0x4F00;
inline constexpr std::uint16_t kDel = 0x5300;

// The keys that type a text, as the keyboard sends them.
std::vector<std::uint16_t> keys(const std::string& text);

// The text of a screen row (characters only).
std::string row_text(const platform::Screen& s, int row, int col = 0, int width = platform::kCols);

}  // namespace kelvaro::test
