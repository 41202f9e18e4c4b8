// Forms on the headless backend: a clean kit and key layer with one bordered
// window open, and helpers that read back what a form has drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/forms.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/mouse.hpp"
#include "platform/headless.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"

namespace forms_test {

using kelvaro::platform::HeadlessBackend;

using namespace kelvaro::platform::keys;
inline constexpr std::uint16_t kF2 = 0x3C00;

// The window every test draws in: interior rows 3..11, columns 6..74.
inline constexpr int kTop = 3;
inline constexpr int kLeftCol = 6;
inline constexpr int kInnerCols = 69;
inline constexpr std::uint8_t kWindowAttr = 0x07;

// Keys for the characters of a text, one per character.
inline std::vector<std::uint16_t> keys(const std::string& text) {
  std::vector<std::uint16_t> out;
  for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

inline std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a,
                                            const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What stands on the screen at window row `row`, columns col..col+n-1.
inline std::string drawn(int row, int col, int n) {
  std::string s;
  for (int c = col; c < col + n; ++c)
    s += static_cast<char>(kelvaro::platform::screen().at(kTop + row, kLeftCol + c).ch);
  return s;
}

// Whether every one of those columns has attribute `attr`.
inline bool drawn_in(int row, int col, int n, std::uint8_t attr) {
  for (int c = col; c < col + n; ++c)
    if (kelvaro::platform::screen().at(kTop + row, kLeftCol + c).attr != attr) return false;
  return true;
}

struct cursor_state {
  int row;
  int col;
  bool block;  // block shape (insert mode) rather than underline
  bool visible;
  bool operator==(const cursor_state&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const cursor_state& c) {
  return os << "(" << c.row << "," << c.col << (c.block ? " block" : " underline")
            << (c.visible ? "" : " hidden") << ")";
}

// The cursor in window coordinates.
inline cursor_state cursor() {
  const auto& cur = kelvaro::platform::screen().cursor;
  return {cur.row - kTop, cur.col - kLeftCol, cur.start == kelvaro::platform::kBlockStart,
          cur.visible};
}

inline cursor_state underline(int row, int col) {
  return {row, col, false, true};
}
inline cursor_state block(int row, int col) {
  return {row, col, true, true};
}

class FormTest : public ::testing::Test {
 protected:
  explicit FormTest(HeadlessBackend::Options options = {}) : backend(options) {}

  void SetUp() override {
    kelvaro::platform::screen() = kelvaro::platform::Screen{};
    kelvaro::platform::set_backend(&backend);
    keyboard_layer_reset();
    keyboard_layer_link();
    videoinit();
    window = wopen(2, 5, 12, 75, BT_SINGLE, 0x07, kWindowAttr);
    ASSERT_NE(window, 0);
  }

  void TearDown() override {
    // Every scripted key was read and every look ran: the reader did not end
    // early.
    EXPECT_TRUE(backend.script_done());
    // Forms a test began but did not read.
    for (_wrec* w = _winfo.active; w; w = w->prev)
      while (w->form) release_form(w->form);
    keyboard_layer_reset();
    kelvaro::platform::set_backend(nullptr);
  }

  // Types the keys, one per wait of the reader.
  void type(const std::vector<std::uint16_t>& k) { backend.type(k); }
  void type(std::uint16_t k) { backend.type(k); }
  // Runs `fn` when the reader next waits for a key.
  void look(std::function<void()> fn) {
    backend.at_wait([fn = std::move(fn)](const kelvaro::platform::Screen&) { fn(); });
  }
  // The cursor as it stands when the reader next waits.
  void expect_cursor(cursor_state expected, const std::string& what = "") {
    look([expected, what] { EXPECT_EQ(cursor(), expected) << what; });
  }

  HeadlessBackend backend;
  int window = 0;
};

}  // namespace forms_test
