// The text-window kit: windows with borders, shadows and titles over the
// 80 x 25 cell screen, video and cursor control, and string helpers.
//
// Every window operation returns a result code and stores it in _winfo.errno_.
//
// Layer kit/: windows, menus, pick lists, the file picker, cursor, strings and
// mouse calls. It calls platform/ only; its one way up, the menus' key reader
// and help stack, is kit/upcalls.hpp.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ascii.hpp"
#include "platform/screen.hpp"

// Result codes shared by windows, menus, forms and help.
enum : int {
  W_NOERROR = 0,
  W_ESCPRESS = 1,
  W_ALLOCERR = 2,
  W_NOACTIVE = 4,
  W_INVCOORD = 5,
  W_INVFORMT = 6,
  W_NOFLDS = 7,
  W_NOFRMBEG = 19,
  W_NOHLPDEF = 20,
  W_HLPSTKOV = 21,
  W_HLPSTKUN = 22,
};

// Border types.
enum : int { BT_SINGLE = 0, BT_DOUBLE = 1, BT_DVSH = 2, BT_SVDH = 3, BT_HALF = 4, BT_NONE = 5 };

// Title positions for wtitle.
enum : int { TLEFT = 0, TRIGHT = 1, TCENTER = 2 };

// Which border wmessage writes on.
enum : int { MSG_TOP = 0, MSG_BOTTOM = 1 };

// Scroll directions for wscroll.
enum : int { SDOWN = 0, SUP = 1 };

struct _item;
struct _menu;
struct _help;
struct input_form;

// One open window. Owned by the kit from wopen to wclose.
struct _wrec {
  _wrec* prev = nullptr;       // window opened (or raised) before this one: lower on screen
  _wrec* next = nullptr;       // window above this one
  input_form* form = nullptr;  // innermost form begun on this window
  std::unique_ptr<kelvaro::platform::Cell[]> under;  // what the window covers
  std::unique_ptr<kelvaro::platform::Cell[]> image;  // its own cells while hidden
  // What its shadow covers, in the kit's shadow order. The shadow itself is
  // not kept: it is drawn anew from what lies beneath whenever the window is
  // shown.
  std::unique_ptr<kelvaro::platform::Cell[]> shadow_under;
  int handle = 0;
  int srow = 0, scol = 0, erow = 0, ecol = 0;  // outer corners, screen coordinates
  int btype = BT_NONE;
  int border = 0;  // 1 with a border, 0 without
  std::uint8_t battr = 0;
  std::uint8_t wattr = 0;  // interior attribute
  std::uint8_t attr = 0;   // text attribute for wputs
  int row = 0, col = 0;    // output position for wputs, window coordinates
  int shadow_attr = -1;    // -1: no shadow
  std::int16_t help = 0;   // the window's own help category
  bool hidden = false;
};

// The kit's shared state.
struct WINFO {
  _wrec* active = nullptr;    // the active window, the top of the stack of shown windows
  _wrec* hidden = nullptr;    // hidden windows, the one hidden last first (linked through prev)
  _menu* menu = nullptr;      // the menu being defined or processed
  _menu* cmenu = nullptr;     // head menu of the menu tree, none while no menu exists
  _help* helpptr = nullptr;   // help definition, none while help is not defined
  int handle = 0;             // last handle given out
  int total = 0;              // number of open windows, hidden ones included
  int errno_ = 0;             // result of the last kit operation
  std::int16_t help = 0;      // current help category
  std::uint8_t esc = 1;       // Esc-enabled flag
  std::uint8_t fillch = ' ';  // fill character for new and cleared windows
};

extern WINFO _winfo;

// Stores a kit operation's result code in _winfo.errno_ and returns it.
inline int wresult(int code) {
  _winfo.errno_ = code;
  return code;
}

struct VINFO {
  bool mono = false;     // display without colours
  bool mapattr = false;  // map attributes to monochrome ones
};

extern VINFO _vinfo;

// Puts the kit's windows back to their state at program start. Frees every
// window, hidden ones included.
void kit_reset();

// Puts the whole kit back to its state at program start, for repeated runs in
// one process: the mouse (mouse_reset), its menus (menu_reset), its windows
// (kit_reset), and no calls up into the layers above (kit/upcalls.hpp). Each
// layer above offers the same for itself and every layer below it
// (keyboard_layer_reset, help_layer_reset); the run and the tests of each
// layer call the one of the top layer they use, and then that layer's link
// call (keyboard_layer_link, help_layer_link).
void kit_layer_reset();

// Video and cursor.
void videoinit();
void readcur(int& row, int& col);
void gotoxy_(int row, int col);
void hidecur();
void showcur();
// Shape of the cursor as start and end scan lines; a start with
// kHiddenShape set stands for a hidden cursor.
inline constexpr int kHiddenShape = 0x20;
void getcursz(int& start, int& end);
void setcursz(int start, int end);
// The cursor's place and shape (hidden or shown), to be put back as they were
// after a dialog.
struct CURSOR {
  int row, col, start, end;
};
CURSOR savecur();
void restorecur(const CURSOR& saved);
void smcursor();  // underline cursor, made visible
void lgcursor();  // block cursor, made visible
int mapattr(int attr);
int revsattr(int attr);

// A copy of the whole screen and the cursor; handed back to srestore, which
// puts it on screen and releases it.
struct SCRSAVE {
  kelvaro::platform::Screen screen;
};
std::unique_ptr<SCRSAVE> ssave();
void srestore(std::unique_ptr<SCRSAVE> saved);

// Windows.
// Whether a window with these outer corners and border type lies on the
// screen with room for its border.
bool wfits(int srow, int scol, int erow, int ecol, int btype);
// Columns (and rows) the border takes on each side: 0 for BT_NONE, else 1.
constexpr int wborder_width(int btype) {
  return btype == BT_NONE ? 0 : 1;
}
int wopen(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr);
int wclose();
int wactiv(int handle);
int whide();
int wunhide(int handle);  // 0: the window hidden last
int wcclear(int attr);
int wscroll(int count, int direction);
int wprints(int wrow, int wcol, int attr, const char* str);
int wprintc(int wrow, int wcol, int attr, int ch);
int wputs(const char* str);
// Writes `length` characters at the output position as they are, for text
// that is data (a file's): only a newline and a carriage return move the
// position; any other byte, NUL included, is shown as its glyph. Without an
// active window nothing is written. Sets no result code.
void wputtext(const char* text, int length);
int wcenters(int wrow, int attr, const char* str);
int wgotoxy(int wrow, int wcol);
int wshadow(int attr);
int wtitle(const char* str, int tpos, int tattr);
int wmessage(const char* str, int border, int leftofs, int attr);
int wtextattr(int attr);
int wfillch(int ch);  // sets the fill character, returns the old one

// Inner size of the active window (0 when none is open).
int winner_rows();
int winner_cols();
// The border type's bottom horizontal character (a blank without a border).
int wbottom_char(int btype);

// Strings.
using kelvaro::platform::ascii_lower;  // letter case, ASCII only
using kelvaro::platform::ascii_upper;
int striocc(const char* str, int ch);    // occurrences of ch, letter case ignored
char* strsetsz(char* str, int newsize);  // cut or blank-pad to newsize
bool strblank(const char* str);          // whitespace only (an empty string is)
char* strshl(char* str, int count);      // shift left, blanks enter at the end
char* strshr(char* str, int count);      // shift right, blanks enter at the start
char* strtrim(char* str);                // strip leading and trailing blanks
char* strltrim(char* str);
char* strrtrim(char* str);
