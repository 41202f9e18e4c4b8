/*
 * Forwards the kit's mouse calls to the platform mouse object, and holds the mouse level and a
 * flag for whether the pointer would be shown. msinit has to find a mouse before mssupport can
 * change the level; mouse_reset brings both back to their start.
 */
#include "kit/mouse.hpp"

#include <algorithm>

#include "platform/mouse.hpp"

std::int16_t _mouse;

namespace {
bool pointer_shown = false;
}

int msinit() {
  if (!kelvaro::platform::mouse().detect()) return 0;
  _mouse = 1;
  return 1;
}

void mssupport(int level) {
  // A level of 0 set here also makes later calls return early, until _mouse is non-zero again.
  if (_mouse == 0) return;
  _mouse = static_cast<std::int16_t>(std::clamp(level, 0, 3));
}

void msgotoxy(int row, int col) {
  kelvaro::platform::mouse().goto_cell(row, col);
}

void msbclear() {
  kelvaro::platform::mouse().clear_buttons();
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

// The terminal draws its own pointer; the kit only keeps whether it would be
// shown.
void mshidecur() {
  pointer_shown = false;
}
void msshowcur() {
  pointer_shown = true;
}
bool mspointer_shown() {
  return pointer_shown;
}

void mouse_reset() {
  kelvaro::platform::mouse().disable();
  kelvaro::platform::mouse().reset();
  _mouse = 0;
  pointer_shown = false;
}
