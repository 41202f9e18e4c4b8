// Windows over the cell screen.
//
// Shown windows form a stack: _winfo.active is the top, and each record's prev
// is the window below it. A shown window keeps the cells it covers (`under`)
// and the cells its shadow covers (`shadow_under`); taking a window off the
// screen puts those back, shadow first. Only the top window is ever taken off
// the screen directly; raising a lower window takes the ones above it off and
// puts them back, so every window's saved cells stay those of the layer
// beneath it.
//
// Hidden windows sit in their own list headed by _winfo.hidden (through prev),
// each with its own cells kept in `image`. Both buffers are allocated when the
// window opens, so hiding, showing and raising never run out of memory.

#include <cstring>
#include <new>

#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/mouse.hpp"
#include "kit/upcalls.hpp"
#include "platform/machine.hpp"

WINFO _winfo;

namespace {

using kelvaro::platform::Cell;
using kelvaro::platform::kCols;
using kelvaro::platform::kRows;

std::uint8_t screen_attr(int attr) {
  return static_cast<std::uint8_t>(mapattr(attr & 0xFF));
}

Cell& cell(int row, int col) {
  return kelvaro::platform::screen().at(row, col);
}

// Writes one cell if it lies on the screen.
void put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  cell(row, col) = Cell{ch, attr};
}

int width(const _wrec& w) {
  return w.ecol - w.scol + 1;
}
int height(const _wrec& w) {
  return w.erow - w.srow + 1;
}
int inner_top(const _wrec& w) {
  return w.srow + w.border;
}
int inner_left(const _wrec& w) {
  return w.scol + w.border;
}
int inner_rows(const _wrec& w) {
  return height(w) - 2 * w.border;
}
int inner_cols(const _wrec& w) {
  return width(w) - 2 * w.border;
}
bool inside(const _wrec& w, int wrow, int wcol) {
  return wrow >= 0 && wrow < inner_rows(w) && wcol >= 0 && wcol < inner_cols(w);
}

// Border characters: corners top-left, top-right, bottom-left, bottom-right,
// then top, bottom and side lines.
struct BorderChars {
  std::uint8_t tl, tr, bl, br, top, bottom, side;
};

constexpr BorderChars kBorders[] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3},  // single
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA},  // double
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA},  // double vertical, single horizontal
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3},  // single vertical, double horizontal
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDB},  // half blocks
};

// Calls f(row, col) for every on-screen cell of the window's shadow: the two
// columns right of it from its second row to its bottom row, then the row
// below it from its third column to two columns past its right edge.
template <typename F>
void for_shadow_cells(const _wrec& w, F f) {
  for (int r = w.srow + 1; r <= w.erow && r < kRows; ++r)
    for (int c = w.ecol + 1; c <= w.ecol + 2 && c < kCols; ++c) f(r, c);
  if (w.erow + 1 < kRows)
    for (int c = w.scol + 2; c <= w.ecol + 2 && c < kCols; ++c) f(w.erow + 1, c);
}

int count_shadow_cells(const _wrec& w) {
  int n = 0;
  for_shadow_cells(w, [&n](int, int) { ++n; });
  return n;
}

void save_rect(const _wrec& w, Cell* buf) {
  for (int r = w.srow; r <= w.erow; ++r)
    for (int c = w.scol; c <= w.ecol; ++c) *buf++ = cell(r, c);
}

void load_rect(const _wrec& w, const Cell* buf) {
  for (int r = w.srow; r <= w.erow; ++r)
    for (int c = w.scol; c <= w.ecol; ++c) cell(r, c) = *buf++;
}

// Saves what the shadow will cover and darkens it: the characters stay, the
// attribute becomes the shadow's.
void draw_shadow(_wrec& w) {
  if (w.shadow_attr < 0) return;
  Cell* buf = w.shadow_under.get();
  const auto attr = static_cast<std::uint8_t>(w.shadow_attr);
  for_shadow_cells(w, [&](int r, int c) {
    *buf++ = cell(r, c);
    cell(r, c).attr = attr;
  });
}

void remove_shadow(_wrec& w) {
  if (w.shadow_attr < 0) return;
  const Cell* buf = w.shadow_under.get();
  for_shadow_cells(w, [&](int r, int c) { cell(r, c) = *buf++; });
}

// Takes the top window off the screen, keeping its own cells in `image`.
void take_off_screen(_wrec& w) {
  save_rect(w, w.image.get());
  remove_shadow(w);
  load_rect(w, w.under.get());
}

// Puts a window kept in `image` back on top of the screen.
void put_on_screen(_wrec& w) {
  save_rect(w, w.under.get());
  load_rect(w, w.image.get());
  draw_shadow(w);
}

void push_shown(_wrec* w) {
  w->prev = _winfo.active;
  w->next = nullptr;
  if (_winfo.active) _winfo.active->next = w;
  _winfo.active = w;
  w->hidden = false;
}

// Unlinks the top shown window; the one below becomes the top.
void pop_shown() {
  _wrec* w = _winfo.active;
  _winfo.active = w->prev;
  if (_winfo.active) _winfo.active->next = nullptr;
  w->prev = w->next = nullptr;
}

void push_hidden(_wrec* w) {
  w->prev = _winfo.hidden;
  w->next = nullptr;
  _winfo.hidden = w;
  w->hidden = true;
}

// The window that has just become active brings its help category along.
void adopt_help() {
  if (_winfo.active && _winfo.active->help != 0) _winfo.help = _winfo.active->help;
}

void fill_interior(const _wrec& w, std::uint8_t ch, std::uint8_t attr) {
  for (int r = 0; r < inner_rows(w); ++r)
    for (int c = 0; c < inner_cols(w); ++c) put(inner_top(w) + r, inner_left(w) + c, ch, attr);
}

void draw_border(const _wrec& w) {
  if (!w.border) return;
  const BorderChars& b = kBorders[w.btype];
  const std::uint8_t a = w.battr;
  for (int c = w.scol + 1; c < w.ecol; ++c) {
    put(w.srow, c, b.top, a);
    put(w.erow, c, b.bottom, a);
  }
  for (int r = w.srow + 1; r < w.erow; ++r) {
    put(r, w.scol, b.side, a);
    put(r, w.ecol, b.side, a);
  }
  put(w.srow, w.scol, b.tl, a);
  put(w.srow, w.ecol, b.tr, a);
  put(w.erow, w.scol, b.bl, a);
  put(w.erow, w.ecol, b.br, a);
}

// Writes str on screen row `row` from column `col`, never left of `left` nor
// right of `right`.
void put_clipped(int row, int col, int left, int right, const char* str, std::uint8_t attr) {
  for (const char* p = str; *p && col <= right; ++p, ++col)
    if (col >= left) put(row, col, static_cast<std::uint8_t>(*p), attr);
}

// Moves rows [from, from + n) of the interior to start at row `to`.
void move_rows(const _wrec& w, int from, int to, int n) {
  const int cols = inner_cols(w);
  auto copy_row = [&](int src, int dst) {
    for (int c = 0; c < cols; ++c)
      cell(inner_top(w) + dst, inner_left(w) + c) = cell(inner_top(w) + src, inner_left(w) + c);
  };
  if (to < from)
    for (int i = 0; i < n; ++i) copy_row(from + i, to + i);
  else
    for (int i = n - 1; i >= 0; --i) copy_row(from + i, to + i);
}

void blank_rows(const _wrec& w, int first, int n) {
  for (int r = first; r < first + n; ++r)
    for (int c = 0; c < inner_cols(w); ++c)
      put(inner_top(w) + r, inner_left(w) + c, _winfo.fillch, w.wattr);
}

void scroll(const _wrec& w, int count, int direction) {
  const int rows = inner_rows(w);
  if (count <= 0) return;
  if (count > rows) count = rows;
  if (direction == SUP) {
    move_rows(w, count, 0, rows - count);
    blank_rows(w, rows - count, count);
  } else {
    move_rows(w, 0, count, rows - count);
    blank_rows(w, 0, count);
  }
}

// wputs' move to the next row: scrolls when leaving the last one.
void output_newline(_wrec& w) {
  w.col = 0;
  if (w.row + 1 < inner_rows(w))
    ++w.row;
  else
    scroll(w, 1, SUP);
}

void output_char(_wrec& w, std::uint8_t ch) {
  put(inner_top(w) + w.row, inner_left(w) + w.col, ch, w.attr);
  if (++w.col >= inner_cols(w)) output_newline(w);
}

_wrec* find(_wrec* head, int handle) {
  for (_wrec* w = head; w; w = w->prev)
    if (w->handle == handle) return w;
  return nullptr;
}

void free_chain(_wrec* w) {
  while (w) {
    _wrec* below = w->prev;
    delete w;
    w = below;
  }
}

}  // namespace

void kit_reset() {
  free_chain(_winfo.active);
  free_chain(_winfo.hidden);
  _winfo = WINFO{};
  _vinfo = VINFO{};
}

void kit_layer_reset() {
  // The menus before the windows: the windows' reset forgets the menu tree.
  mouse_reset();
  menu_reset();
  kit_reset();
  kit_upcalls = {};
}

bool wfits(int srow, int scol, int erow, int ecol, int btype) {
  const int border = wborder_width(btype);
  return btype >= BT_SINGLE && btype <= BT_NONE && srow >= 0 && scol >= 0 && erow < kRows &&
         ecol < kCols && erow - srow >= 2 * border && ecol - scol >= 2 * border;
}

int wopen(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr) {
  if (!wfits(srow, scol, erow, ecol, btype)) {
    wresult(W_INVCOORD);
    return 0;
  }
  auto* w = new (std::nothrow) _wrec;
  if (!w) {
    wresult(W_ALLOCERR);
    return 0;
  }
  w->srow = srow;
  w->scol = scol;
  w->erow = erow;
  w->ecol = ecol;
  const std::size_t cells =
      static_cast<std::size_t>(height(*w)) * static_cast<std::size_t>(width(*w));
  w->under.reset(new (std::nothrow) Cell[cells]);
  w->image.reset(new (std::nothrow) Cell[cells]);
  if (!w->under || !w->image) {
    delete w;
    wresult(W_ALLOCERR);
    return 0;
  }
  w->btype = btype;
  w->border = wborder_width(btype);
  w->battr = screen_attr(battr);
  w->wattr = screen_attr(wattr);
  w->attr = w->wattr;
  w->handle = ++_winfo.handle;

  save_rect(*w, w->under.get());
  draw_border(*w);
  fill_interior(*w, _winfo.fillch, w->wattr);
  push_shown(w);
  ++_winfo.total;
  wresult(W_NOERROR);
  return w->handle;
}

int wclose() {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  remove_shadow(*w);
  load_rect(*w, w->under.get());
  pop_shown();
  delete w;
  --_winfo.total;
  adopt_help();
  return wresult(W_NOERROR);
}

int whide() {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  take_off_screen(*w);
  pop_shown();
  push_hidden(w);
  adopt_help();
  return wresult(W_NOERROR);
}

int wunhide(int handle) {
  _wrec* w = handle == 0 ? _winfo.hidden : find(_winfo.hidden, handle);
  if (!w) return wresult(W_NOACTIVE);
  // Unlink from the hidden list, which runs from the last hidden through prev.
  if (_winfo.hidden == w) {
    _winfo.hidden = w->prev;
  } else {
    _wrec* above = _winfo.hidden;
    while (above->prev != w) above = above->prev;
    above->prev = w->prev;
  }
  put_on_screen(*w);
  push_shown(w);
  adopt_help();
  return wresult(W_NOERROR);
}

int wactiv(int handle) {
  _wrec* w = find(_winfo.active, handle);
  if (!w) return wresult(W_NOACTIVE);
  if (w != _winfo.active) {
    // Take the windows above it off top-down, then the window itself, put the
    // others back bottom-up and the window last, on top.
    _wrec* lowest_above = w->next;
    for (_wrec* v = _winfo.active; v != w; v = v->prev) take_off_screen(*v);
    take_off_screen(*w);
    for (_wrec* v = lowest_above; v; v = v->next) put_on_screen(*v);
    put_on_screen(*w);
    // Relink: w leaves its place and goes on top.
    lowest_above->prev = w->prev;
    if (w->prev) w->prev->next = lowest_above;
    push_shown(w);
  }
  adopt_help();
  return wresult(W_NOERROR);
}

int wcclear(int attr) {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  fill_interior(*w, _winfo.fillch, screen_attr(attr));
  w->row = w->col = 0;
  return wresult(W_NOERROR);
}

int wscroll(int count, int direction) {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  scroll(*w, count, direction);
  return wresult(W_NOERROR);
}

int wprints(int wrow, int wcol, int attr, const char* str) {
  const _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  if (!inside(*w, wrow, wcol)) return wresult(W_INVCOORD);
  const int left = inner_left(*w);
  put_clipped(inner_top(*w) + wrow, left + wcol, left, left + inner_cols(*w) - 1, str ? str : "",
              screen_attr(attr));
  return wresult(W_NOERROR);
}

int wprintc(int wrow, int wcol, int attr, int ch) {
  const _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  if (!inside(*w, wrow, wcol)) return wresult(W_INVCOORD);
  put(inner_top(*w) + wrow, inner_left(*w) + wcol, static_cast<std::uint8_t>(ch),
      screen_attr(attr));
  return wresult(W_NOERROR);
}

int wputs(const char* str) {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  for (const char* p = str ? str : ""; *p; ++p) {
    switch (*p) {
      case '\n':
        output_newline(*w);
        break;
      case '\r':
        w->col = 0;
        break;
      case '\b':
        if (w->col > 0) --w->col;
        break;
      case '\t':  // blanks up to the next multiple of eight columns
        do {
          output_char(*w, ' ');
        } while (w->col % 8 != 0);
        break;
      default:
        output_char(*w, static_cast<std::uint8_t>(*p));
    }
  }
  return wresult(W_NOERROR);
}

void wputtext(const char* text, int length) {
  _wrec* w = _winfo.active;
  if (!w || !text) return;
  for (int i = 0; i < length; ++i) {
    const auto ch = static_cast<std::uint8_t>(text[i]);
    if (ch == '\n')
      output_newline(*w);
    else if (ch == '\r')
      w->col = 0;
    else
      output_char(*w, ch);
  }
}

int wcenters(int wrow, int attr, const char* str) {
  const _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  if (wrow < 0 || wrow >= inner_rows(*w)) return wresult(W_INVCOORD);
  if (!str) str = "";
  const int len = static_cast<int>(std::strlen(str));
  int col = inner_cols(*w) / 2 - len / 2;
  if (col < 0) col = 0;
  const int left = inner_left(*w);
  put_clipped(inner_top(*w) + wrow, left + col, left, left + inner_cols(*w) - 1, str,
              screen_attr(attr));
  return wresult(W_NOERROR);
}

int wgotoxy(int wrow, int wcol) {
  const _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  if (!inside(*w, wrow, wcol)) return wresult(W_INVCOORD);
  gotoxy_(inner_top(*w) + wrow, inner_left(*w) + wcol);
  return wresult(W_NOERROR);
}

int wshadow(int attr) {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  if (w->shadow_attr < 0) {
    const int n = count_shadow_cells(*w);
    w->shadow_under.reset(new (std::nothrow) Cell[static_cast<std::size_t>(n)]);
    if (!w->shadow_under) return wresult(W_ALLOCERR);
  } else {
    remove_shadow(*w);  // a new shadow replaces the old one
  }
  w->shadow_attr = screen_attr(attr);
  draw_shadow(*w);
  return wresult(W_NOERROR);
}

int wtitle(const char* str, int tpos, int tattr) {
  const _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  if (!w->border || !str) return wresult(W_NOERROR);
  const int len = static_cast<int>(std::strlen(str));
  int col;
  switch (tpos) {
    case TLEFT:
      col = w->scol + 1;
      break;
    case TRIGHT:
      col = w->ecol - len;
      break;
    default:
      col = w->scol + (width(*w) - len) / 2;
  }
  if (col < w->scol + 1) col = w->scol + 1;
  put_clipped(w->srow, col, w->scol + 1, w->ecol - 1, str, screen_attr(tattr));
  return wresult(W_NOERROR);
}

int wmessage(const char* str, int border, int leftofs, int attr) {
  const _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  if (leftofs < 0) return wresult(W_INVCOORD);
  if (!w->border || !str) return wresult(W_NOERROR);
  const int row = border == MSG_TOP ? w->srow : w->erow;
  put_clipped(row, w->scol + leftofs, w->scol, w->ecol - 1, str, screen_attr(attr));
  return wresult(W_NOERROR);
}

int wtextattr(int attr) {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  w->attr = screen_attr(attr);
  return wresult(W_NOERROR);
}

int wfillch(int ch) {
  const int old = _winfo.fillch;
  _winfo.fillch = static_cast<std::uint8_t>(ch);
  wresult(W_NOERROR);
  return old;
}

int winner_rows() {
  return _winfo.active ? inner_rows(*_winfo.active) : 0;
}
int winner_cols() {
  return _winfo.active ? inner_cols(*_winfo.active) : 0;
}

int wbottom_char(int btype) {
  if (btype < BT_SINGLE || btype >= BT_NONE) return ' ';
  return kBorders[btype].bottom;
}
