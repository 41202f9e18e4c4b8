// The key layer on the headless backend, without the rest of the program.
#pragma once

#include <gtest/gtest.h>

#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/mouse.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"

namespace kelvaro::test {

class KeyTest : public ::testing::Test {
 protected:
  explicit KeyTest(platform::HeadlessBackend::Options options = {}) : backend(options) {}

  void SetUp() override {
    platform::screen() = platform::Screen{};
    platform::set_backend(&backend);
    keyboard_layer_reset();
    keyboard_layer_link();
  }
  void TearDown() override {
    keyboard_layer_reset();
    platform::set_backend(nullptr);
  }

  platform::HeadlessBackend backend;
};

}  // namespace kelvaro::test
