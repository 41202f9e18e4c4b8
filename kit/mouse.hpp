// The kit's mouse calls and the mouse level.
#pragma once

#include <cstdint>

// Mouse level: 0 the mouse is not used; bit value 1: the key reader turns the
// mouse into keys; bit value 2: menus and pick lists take the mouse.
extern std::int16_t _mouse;

enum : int { MS_LEFT = 0, MS_RIGHT = 1, MS_MIDDLE = 2 };

int msinit();               // non-zero when a mouse is there; the level becomes 1
void mssupport(int level);  // 0..3; nothing changes while no mouse was found
void msgotoxy(int row, int col);
void msbclear();
int msbreles(int button);  // releases since last asked
// The screen cell of the button's last release: 1 and row, col set, or 0 when
// it has not been released since the buttons were last cleared.
int msbrelpos(int button, int& row, int& col);
void msstatus(int& buttons, int& row, int& col);
// Takes the oldest notch of the wheel: -1 turned up (away from the user), 1
// turned down, 0 none since the buttons were last cleared.
int mswheel();
// The screen cell the pointer was on at the notch mswheel took last: 1 and
// row, col set, or 0 when it has taken none since the buttons were last
// cleared.
int mswheelpos(int& row, int& col);
void mshidecur();
void msshowcur();
// Whether the pointer is shown, as mshidecur and msshowcur leave it. The
// terminal draws its own pointer, so nothing in the program asks: this is for
// the tests, which check that help hides it and shows it again.
bool mspointer_shown();

void mouse_reset();
