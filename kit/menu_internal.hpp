// What the menu reader, the pick list and the file picker share.
#pragma once

#include <cstdint>
#include <functional>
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
// not empty. Returns the index chosen or -1. An entry chosen is first handed
// to `accept`, when there is one, with the list still up: false keeps the
// list up with the bar on that entry.
int pick_list(const PickPlace& place, const std::vector<std::string>& entries, int initial,
              const std::string& title, const std::function<bool(int)>& accept = nullptr);
