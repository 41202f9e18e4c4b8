// Help files built byte by byte, and a help set-up on the headless backend in
// a working directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "help/help.hpp"
#include "help/help_file.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/mouse.hpp"
#include "platform/headless.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::test {

using namespace kelvaro::platform::keys;

inline std::uint16_t key_of(char c) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(c));
}

// One index record: number, name (NUL-padded to 30 bytes) and text offset.
inline std::string record(std::int16_t number, const std::string& name, std::int32_t offset) {
  std::string r;
  const auto n = static_cast<std::uint16_t>(number);
  r += static_cast<char>(n & 0xFF);
  r += static_cast<char>(n >> 8);
  std::string field = name.substr(0, 30);
  field.resize(30, '\0');
  r += field;
  const auto o = static_cast<std::uint32_t>(offset);
  for (int s = 0; s < 32; s += 8) r += static_cast<char>((o >> s) & 0xFF);
  return r;
}

inline std::string end_record() {
  return record(0, "", -1);
}

// A help file: the header, one record per category with the offset of its
// text, the closing record, then the texts in order.
struct HelpFile {
  struct Category {
    std::int16_t number;
    std::string name;
    std::string text;
  };
  std::string header = "*I\r\n";
  std::vector<Category> categories;
  bool closed = true;  // with the closing record

  HelpFile& add(std::int16_t number, const std::string& name, const std::string& text) {
    categories.push_back({number, name, text});
    return *this;
  }

  [[nodiscard]] std::string bytes() const {
    std::size_t offset = header.size() + 36 * (categories.size() + (closed ? 1 : 0));
    std::string out = header;
    for (const Category& c : categories) {
      out += record(c.number, c.name, static_cast<std::int32_t>(offset));
      offset += c.text.size();
    }
    if (closed) out += end_record();
    for (const Category& c : categories) out += c.text;
    return out;
  }
};

// The help definition of the program, a screen of a known pattern and a
// working directory of the test's own; help finds no copy shipped with the
// program unless a test gives it data directories.
class HelpTest : public ::testing::Test {
 protected:
  explicit HelpTest(platform::HeadlessBackend::Options options = {}) : backend(options) {}

  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    dir = temp_dir_.emplace("kelvaro-help").path();
    std::filesystem::current_path(dir);
    platform::screen() = platform::Screen{};
    platform::set_backend(&backend);
    help_layer_reset();
    help_layer_link();
    help_close();
    help_set_data_dirs(&data_dirs);
    fill_pattern();
  }

  void TearDown() override {
    help_close();
    help_set_data_dirs(nullptr);
    help_layer_reset();
    platform::set_backend(nullptr);
    std::filesystem::current_path(old_dir_);
    temp_dir_.reset();
  }

  static void fill_pattern() {
    for (int r = 0; r < platform::kRows; ++r)
      for (int c = 0; c < platform::kCols; ++c)
        platform::screen().at(r, c) = platform::Cell{
            static_cast<std::uint8_t>('a' + (r * 7 + c) % 26), static_cast<std::uint8_t>(0x10 + r)};
  }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The program's help definition: KLVO.HLP, F1, its four attributes and an
  // open function that gives the window its shadow and hides the cursor.
  void define_help() {
    ASSERT_EQ(whelpdef(file_name, kF1, 0x4E, 0x4E, 0x4F, 0x74, open_function), W_NOERROR);
  }

  // The program's help definition and a window where the help routine opens
  // its own, with the help text's attribute.
  void define_help_and_open_window() {
    define_help();
    ASSERT_NE(wopen(3, 8, 21, 71, BT_SINGLE, 0x4E, 0x4E), 0);
    wtextattr(0x4E);
  }

  static void open_function() {
    wshadow(0x08);
    hidecur();
  }

  platform::HeadlessBackend backend;
  std::filesystem::path dir;
  std::vector<std::string> data_dirs;  // none: only the current directory
  char file_name[16] = "klvo.hlp";

 private:
  std::optional<TempDir> temp_dir_;
  std::filesystem::path old_dir_;
};

// The characters of a screen row from column `from` to `to`, on a screen or
// on the kit's.
using screen_rows::cells_text;
inline std::string cells_text(int row, int from, int to) {
  return cells_text(platform::screen(), row, from, to);
}

using screen_rows::row_attr;

}  // namespace kelvaro::test
