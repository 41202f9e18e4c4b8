// Menus and pick lists on the headless backend: a clean kit, key layer, mouse
// and help for each test, and helpers to read the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "help/help.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/mouse.hpp"
#include "platform/headless.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "tests/support/screen_rows.hpp"

namespace menu_test {

using kelvaro::platform::Cell;
using kelvaro::platform::HeadlessBackend;
using kelvaro::platform::Screen;

using namespace kelvaro::platform::keys;

// A typed character as the keyboard sends it, with its scan code.
inline std::uint16_t ch(char c) {
  return kelvaro::platform::char_key(static_cast<unsigned char>(c));
}

// The characters of a screen row from column `from` to `to`.
using kelvaro::test::screen_rows::cells_text;

using kelvaro::test::screen_rows::row_attr;

class MenuTest : public ::testing::Test {
 protected:
  explicit MenuTest(HeadlessBackend::Options options = {}) : backend(options) {}

  void SetUp() override {
    kelvaro::platform::screen() = Screen{};
    kelvaro::platform::set_backend(&backend);
    help_layer_reset();
    help_layer_link();
  }
  void TearDown() override {
    help_layer_reset();
    kelvaro::platform::set_backend(nullptr);
  }

  HeadlessBackend backend;
};

// With a mouse, at the level the application uses (the mouse as keys and
// taken by menus) unless a test sets another.
class MouseMenuTest : public MenuTest {
 protected:
  MouseMenuTest() : MenuTest(HeadlessBackend::Options{.mouse = true}) {}
  void SetUp() override {
    MenuTest::SetUp();
    ASSERT_NE(msinit(), 0);
    mssupport(3);
  }
};

}  // namespace menu_test
