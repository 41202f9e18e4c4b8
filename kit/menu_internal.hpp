// What the menu reader, the pick list and the file picker share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One key for a menu or pick list. With the mouse taken by menus (mouse level
// value 2), a left click comes as Enter with `click` set and the screen cell
// of the release (-1, -1 when unknown); a right click comes as Esc.
struct MenuKey {
  std::uint16_t key = 0;
  bool click = false;
  int row = -1, col = -1;
};

// Reads a key through the key reader with the menu-waiting flag set while it
// waits; the flag has its earlier value again once the key is had.
MenuKey menu_wait_key();

struct PickPlace {
  int srow, scol, erow, ecol, btype, battr, wattr, barattr;
  void (*open)();
};

// The pick list behind wpickstr and wpickfile: the entries (one byte per
// cell) in a window at `place`, with `title` centred on the top border when
// not empty. Returns the index chosen or -1.
int pick_list(const PickPlace& place, const std::vector<std::string>& entries, int initial,
              const std::string& title);
