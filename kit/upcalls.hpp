// The kit's only calls up into the layers above it: the one loop that the
// layering allows, kept to three function pointers.
//
// The menus and pick lists read their keys through the key reader
// (keyboard/), which runs hot keys, among them the hot keys of the items of the
// kit's own menu tree; and a menu keeps its caller's help category on the help
// stack (help/) while an item's function or a sub-menu runs. The kit links
// against neither layer. The code that starts a program on the layers fills
// the pointers once it has reset them, through the link call of the top layer
// it uses, as it would set up the console: help_layer_link (the typewriter's
// run, app/run.cpp) or keyboard_layer_link. kit_layer_reset empties them, as
// they are at process start. Without the key reader a menu ends at once as if
// Esc were pressed; without the help stack no category is pushed, as when
// help is not defined.
#pragma once

#include <cstdint>

// One key for a menu or pick list. With the mouse taken by menus (mouse level
// value 2), a left click comes as Enter with `click` set and the screen cell
// of the release (-1, -1 when unknown); a right click comes as Esc.
// `from_mouse` is set for every key that the mouse made, moves included.
struct MenuKey {
  std::uint16_t key = 0;
  bool click = false;
  int row = -1, col = -1;
  bool from_mouse = false;
};

struct KitUpcalls {
  // Reads a key with the menu-waiting flag set while it waits.
  MenuKey (*read_menu_key)() = nullptr;
  // whelpush and whelpop.
  int (*help_push)() = nullptr;
  int (*help_pop)() = nullptr;
};

inline KitUpcalls kit_upcalls;
