/*
 * Turns the backend's queued mouse reports into state that callers poll: a virtual pointer, held
 * buttons, release counts and cells per button, and a ring of wheel notches. The queries defined
 * here and goto_cell() first drain the queue through pump(), so reports take effect only when
 * somebody asks. Until detect() finds a mouse, pump() returns at once and the queries answer from
 * the stored state.
 */
#include "platform/mouse_driver.hpp"

#include <algorithm>

#include "platform/machine.hpp"
#include "platform/screen.hpp"

namespace kelvaro::platform {

MouseDriver& mouse() {
  static MouseDriver driver;
  return driver;
}

bool MouseDriver::detect() {
  present_ = has_backend() && backend().mouse_available();
  if (present_) backend().set_mouse_reporting(true);
  return present_;
}

void MouseDriver::disable() {
  if (present_ && has_backend()) backend().set_mouse_reporting(false);
  present_ = false;
}

void MouseDriver::reset() {
  *this = MouseDriver{};
}

void MouseDriver::pump() {
  if (!present_) return;
  MouseEvent ev;
  while (backend().next_mouse_event(ev)) {
    // The first report only sets the baseline. After that, with row_ 10 and real_row_ 5, a report
    // at row 8 moves the pointer to 13, clamped to the screen.
    if (have_real_) {
      row_ = std::clamp(row_ + ev.row - real_row_, 0, kRows - 1);
      col_ = std::clamp(col_ + ev.col - real_col_, 0, kCols - 1);
    }
    have_real_ = true;
    real_row_ = ev.row;
    real_col_ = ev.col;
    if (ev.kind == MouseEvent::Kind::WheelUp || ev.kind == MouseEvent::Kind::WheelDown) {
      if (wheel_count_ == kMaxWheelNotches) continue;
      const int turn = ev.kind == MouseEvent::Kind::WheelUp ? -1 : 1;
      // The write slot wraps: with wheel_first_ 30 and wheel_count_ 3 the notch goes to slot 1.
      wheel_[(wheel_first_ + wheel_count_++) % kMaxWheelNotches] = Notch{turn, ev.row, ev.col};
      continue;
    }
    if (ev.button < 0 || ev.button > 2) continue;
    int bit = 1 << ev.button;
    if (ev.kind == MouseEvent::Kind::Press) buttons_ |= bit;
    if (ev.kind == MouseEvent::Kind::Release) {
      buttons_ &= ~bit;
      ++released_[ev.button];
      release_seen_[ev.button] = true;
      release_row_[ev.button] = ev.row;
      release_col_[ev.button] = ev.col;
    }
  }
}

void MouseDriver::goto_cell(int row, int col) {
  // Waiting reports are applied first; otherwise their displacement would later shift the newly
  // placed pointer.
  pump();
  row_ = std::clamp(row, 0, kRows - 1);
  col_ = std::clamp(col, 0, kCols - 1);
}

void MouseDriver::status(int& row, int& col, int& buttons) {
  pump();
  row = row_;
  col = col_;
  buttons = buttons_;
}

int MouseDriver::releases(int button) {
  pump();
  if (button < 0 || button > 2) return 0;
  int n = released_[button];
  released_[button] = 0;
  return n;
}

void MouseDriver::clear_buttons() {
  pump();
  released_[0] = released_[1] = released_[2] = 0;
  release_seen_[0] = release_seen_[1] = release_seen_[2] = false;
  wheel_first_ = wheel_count_ = 0;
}

int MouseDriver::take_wheel(int& row, int& col) {
  pump();
  if (wheel_count_ == 0) return 0;
  const Notch& n = wheel_[wheel_first_];
  wheel_first_ = (wheel_first_ + 1) % kMaxWheelNotches;
  --wheel_count_;
  row = n.row;
  col = n.col;
  return n.turn;
}

bool MouseDriver::release_cell(int button, int& row, int& col) {
  pump();
  if (button < 0 || button > 2 || !release_seen_[button]) return false;
  row = release_row_[button];
  col = release_col_[button];
  return true;
}

}  // namespace kelvaro::platform
