// What the menu reader, the pick list and the file picker share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/upcalls.hpp"

inline constexpr std::uint16_t kMenuEnter = 0x1C0D;
inline constexpr std::uint16_t kMenuEsc = 0x011B;
inline constexpr std::uint16_t kMenuUp = 0x4800;
inline constexpr std::uint16_t kMenuDown = 0x5000;
inline constexpr std::uint16_t kMenuLeft = 0x4B00;
inline constexpr std::uint16_t kMenuRight = 0x4D00;
inline constexpr std::uint16_t kMenuHome = 0x4700;
inline constexpr std::uint16_t kMenuEnd = 0x4F00;
inline constexpr std::uint16_t kMenuPgUp = 0x4900;
inline constexpr std::uint16_t kMenuPgDn = 0x5100;

// Reads a key through the key reader with the menu-waiting flag set while it
// waits (kit/upcalls.hpp); the flag has its earlier value again once the key
// is had.
MenuKey menu_wait_key();

// ASCII letters folded to upper case; other bytes as they are.
inline int menu_fold(int ch) {
  return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch;
}

struct PickPlace {
  int srow, scol, erow, ecol, btype, battr, wattr, barattr;
  void (*open)();
};

// The pick list behind wpickstr and wpickfile: the entries (one byte per
// cell) in a window at `place`, with `title` centred on the top border when
// not empty. Returns the index chosen or -1.
int pick_list(const PickPlace& place, const std::vector<std::string>& entries, int initial,
              const std::string& title);
