// What the menu reader, the pick list and the file picker share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/upcalls.hpp"

// Reads a key through the key reader with the menu-waiting flag set while it
// waits (kit/upcalls.hpp); the flag has its earlier value again once the key
// is had.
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
