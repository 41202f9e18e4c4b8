// Shared set-up for the kit's tests: a clean kit over a screen full of a known
// pattern, so that anything the kit fails to give back shows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kit/kit.hpp"
#include "platform/machine.hpp"
#include "tests/support/screen_rows.hpp"

namespace kit_test {

using kelvaro::platform::Cell;
using kelvaro::platform::Screen;

inline Screen& scr() {
  return kelvaro::platform::screen();
}

// Every cell differs from its neighbours in character and attribute.
inline void fill_pattern() {
  for (int r = 0; r < kelvaro::platform::kRows; ++r)
    for (int c = 0; c < kelvaro::platform::kCols; ++c)
      scr().at(r, c) = Cell{static_cast<std::uint8_t>('a' + (r * 7 + c) % 26),
                            static_cast<std::uint8_t>((r * 16 + c) % 0x80)};
  scr().cursor = {};
}

// The characters of a screen row from column `from` to `to`.
inline std::string cells_text(int row, int from, int to) {
  return kelvaro::test::screen_rows::cells_text(scr(), row, from, to);
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_layer_reset();
    fill_pattern();
  }
  void TearDown() override { kit_layer_reset(); }
};

}  // namespace kit_test
