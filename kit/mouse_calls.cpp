#include "kit/mouse.hpp"

#include <algorithm>

#include "platform/mouse_driver.hpp"

std::int16_t _mouse;

namespace {
// The mouse calls' state beside _mouse, in one record that mouse_reset puts
// back whole.
struct MouseCalls {
  bool pointer_shown = false;
  // Where the pointer was at the wheel notch taken last.
  bool wheel_taken = false;
  int wheel_row = 0;
  int wheel_col = 0;
};
MouseCalls calls;
}  // namespace

int msinit() {
  if (!kelvaro::platform::mouse().detect()) return 0;
  _mouse = 1;
  return 1;
}

void mssupport(int level) {
  if (_mouse == 0) return;
  _mouse = static_cast<std::int16_t>(std::clamp(level, 0, 3));
}

void msgotoxy(int row, int col) {
  kelvaro::platform::mouse().goto_cell(row, col);
}

void msbclear() {
  kelvaro::platform::mouse().clear_buttons();
  calls.wheel_taken = false;
}

int msbreles(int button) {
  return kelvaro::platform::mouse().releases(button);
}

int msbrelpos(int button, int& row, int& col) {
  return kelvaro::platform::mouse().release_cell(button, row, col) ? 1 : 0;
}

void msstatus(int& buttons, int& row, int& col) {
  kelvaro::platform::mouse().status(row, col, buttons);
}

int mswheel() {
  int row = 0;
  int col = 0;
  const int turn = kelvaro::platform::mouse().take_wheel(row, col);
  if (turn != 0) {
    calls.wheel_taken = true;
    calls.wheel_row = row;
    calls.wheel_col = col;
  }
  return turn;
}

int mswheelpos(int& row, int& col) {
  if (!calls.wheel_taken) return 0;
  row = calls.wheel_row;
  col = calls.wheel_col;
  return 1;
}

// The terminal draws its own pointer; the kit only keeps whether it would be
// shown, which only the tests read (mspointer_shown).
void mshidecur() {
  calls.pointer_shown = false;
}
void msshowcur() {
  calls.pointer_shown = true;
}
bool mspointer_shown() {
  return calls.pointer_shown;
}

void mouse_reset() {
  kelvaro::platform::mouse().disable();
  kelvaro::platform::mouse().reset();
  _mouse = 0;
  calls = {};
}
