// Menus and pick lists.
//
// A menu is defined with wmenubeg (or wmenubegc), one wmenuitem per item and
// wmenuend, and then read with wmenuget. The records form a tree: an item may
// hold a sub-menu, defined by a wmenubeg that comes while its parent's
// definition is still open (between the parent's items and its wmenuend).
// _winfo.cmenu is the head of the tree being defined or read, _winfo.menu the
// menu being defined or read at the moment. A menu begun while another tree
// is up (from an item function or a hot key) becomes the new head; when it
// closes, its tree is freed and the head goes back to the one before.
#pragma once

#include <cstdint>
#include <string>

// Item flags.
enum : std::uint8_t { M_NOSEL = 2 };  // the item cannot be selected

// Menu type bits for wmenuend.
enum : int {
  M_HORZ = 1,   // Left and Right step through the items
  M_VERT = 2,   // Up and Down step through the items
  M_INERT = 4,  // taken and ignored: the menu reader gives this bit no meaning
  M_NOQS = 16,  // a typed character moves the bar without choosing
};
// Both M_HORZ and M_VERT: the items stand where they were placed; Up and Down
// go to the nearest item on the closest row above or below, Left and Right to
// the item before or after in reading order (row by row). Neither wraps.
// Only M_VERT: Up and Down go to the item defined before or after, wrapping.
// Only M_HORZ: the same with Left and Right. Other bits (M_INERT among them)
// have no effect.
inline constexpr int M_FREE = M_HORZ | M_VERT;

struct _menu;

struct _item {
  _item* defined_before = nullptr;  // item defined before this one (next in _menu::item)
  _item* defined_after = nullptr;   // item defined after this one
  _menu* child = nullptr;           // sub-menu, or none
  void (*select)() = nullptr;       // select function, or none
  std::uint16_t hotkey = 0;         // 0 for none
  std::uint8_t fmask = 0;           // flags
  std::string text;                 // copied when the item is defined
  int wrow = 0, wcol = 0;           // place in the menu window
  int schar = 0;                    // quick-select character, 0 for none
  int tag = 0;
  std::int16_t help = 0;  // help category while the bar is on the item
};

struct _menu {
  _menu* prev = nullptr;    // head menu before this one was begun (heads only)
  _menu* parent = nullptr;  // menu holding this one as a sub-menu
  _item* item = nullptr;    // most recently defined item first
  _item* citem = nullptr;   // the item under the bar
  // Window: opened by wmenuget, or the active window for wmenubegc.
  int srow = 0, scol = 0, erow = 0, ecol = 0;
  int btype = 0;
  int battr = 0, wattr = 0;
  void (*open)() = nullptr;  // run when the window has opened
  bool in_active = false;    // begun with wmenubegc
  int rows = 0, cols = 0;    // inner size
  int handle = 0;            // the window while the menu is read
  // Set by wmenuend.
  bool ended = false;
  int tag = 0;  // initial tag
  int type = 0;
  int barwidth = 0;  // 0: each bar as wide as its text
  int textpos = 0;   // columns from the bar's start to its text
  int textattr = 0, scharattr = 0, noselattr = 0, barattr = 0;
};

int wmenubeg(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr,
             void (*open)());
int wmenubegc();
int wmenuitem(int wrow, int wcol, const char* text, int schar, int tag, int fmask, void (*select)(),
              std::uint16_t hotkey, int help);
int wmenuend(int tag, int type, int barwidth, int textpos, int textattr, int scharattr,
             int noselattr, int barattr);
// The tag of the item chosen, or -1 (Esc, or the menu could not be shown).
int wmenuget();

// The item of the menu tree under `menu` (depth first, an item before its
// sub-menu) that is selectable, has a select function and the hot key `key`.
_item* menu_find_hotkey(_menu* menu, std::uint16_t key);

// Frees every menu tree still defined, for repeated runs in one process.
void menu_reset();

// Pick lists: a window of strings in evenly spaced columns. Returns the index
// of the string chosen, or -1 (Esc, nothing to show, or no window).
// `strings` ends with a null pointer; `initial` is the index the bar starts on.
int wpickstr(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr, int barattr,
             const char* const* strings, int initial, void (*open)());

// The file picker: lists the subdirectories and the regular files matching
// `pattern` ('*' and '?', letter case ignored) of the current directory and
// lets the user walk into directories. Returns the full path of the file
// chosen, or an empty string for none. The current directory is not changed.
std::string wpickfile(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr,
                      int barattr, int title, const char* pattern, void (*open)());
