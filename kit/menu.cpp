// Menus: their definition as a tree under _winfo, and the menu reader.
#include "kit/menu.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "kit/kit.hpp"
#include "kit/menu_internal.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "platform/scope_exit.hpp"

namespace {

namespace keys = kelvaro::platform::keys;

bool selectable(const _item* it) {
  return (it->fmask & M_NOSEL) == 0;
}

// The item defined first: the last of the list.
_item* first_defined(const _menu& m) {
  _item* it = m.item;
  while (it != nullptr && it->defined_before != nullptr) it = it->defined_before;
  return it;
}

// The next selectable item in the order of definition (dir 1) or the one
// before (dir -1), wrapping round; none when no other item is selectable.
_item* step_defined(const _menu& m, _item* from, int dir, bool wrap) {
  _item* it = from;
  for (;;) {
    _item* n = dir > 0 ? it->defined_after : it->defined_before;
    if (n == nullptr) {
      if (!wrap) return nullptr;
      n = dir > 0 ? first_defined(m) : m.item;
    }
    if (n == from) return nullptr;
    if (selectable(n)) return n;
    it = n;
  }
}

_item* first_selectable(const _menu& m) {
  for (_item* it = first_defined(m); it != nullptr; it = it->defined_after)
    if (selectable(it)) return it;
  return nullptr;
}

_item* last_selectable(const _menu& m) {
  for (_item* it = m.item; it != nullptr; it = it->defined_before)
    if (selectable(it)) return it;
  return nullptr;
}

// Free-form menus: the nearest selectable item on the closest row above
// (dir -1) or below (dir 1), the closest in column among those.
_item* nearest_vertical(const _menu& m, const _item* from, int dir) {
  _item* best = nullptr;
  int best_rows = 0;
  int best_cols = 0;
  for (_item* it = m.item; it != nullptr; it = it->defined_before) {
    if (it == from || !selectable(it)) continue;
    const int rows = (it->wrow - from->wrow) * dir;
    if (rows <= 0) continue;
    const int cols = std::abs(it->wcol - from->wcol);
    if (best == nullptr || rows < best_rows || (rows == best_rows && cols < best_cols)) {
      best = it;
      best_rows = rows;
      best_cols = cols;
    }
  }
  return best;
}

bool reading_before(const _item* a, const _item* b) {
  return a->wrow < b->wrow || (a->wrow == b->wrow && a->wcol < b->wcol);
}

// Free-form menus: the selectable item just after (dir 1) or before (dir -1)
// `from` in reading order.
_item* step_reading(const _menu& m, const _item* from, int dir) {
  _item* best = nullptr;
  for (_item* it = m.item; it != nullptr; it = it->defined_before) {
    if (it == from || !selectable(it)) continue;
    if (dir > 0 ? !reading_before(from, it) : !reading_before(it, from)) continue;
    if (best == nullptr || (dir > 0 ? reading_before(it, best) : reading_before(best, it)))
      best = it;
  }
  return best;
}

// The next selectable item after `from` (in the order of definition, wrapping
// round, `from` itself last) whose quick-select character is `ch`.
_item* quick_select(const _menu& m, _item* from, int ch) {
  const int want = ascii_upper(ch);
  _item* it = from;
  do {
    it = it->defined_after != nullptr ? it->defined_after : first_defined(m);
    if (selectable(it) && it->schar != 0 && ascii_upper(it->schar & 0xFF) == want) return it;
  } while (it != from);
  return nullptr;
}

int bar_width(const _menu& m, const _item& it) {
  const int natural = m.barwidth > 0 ? m.barwidth : m.textpos + static_cast<int>(it.text.size());
  return std::min(natural, m.cols - it.wcol);
}

// Draws an item in the active window, the menu's window.
void draw_item(const _menu& m, const _item& it, bool bar) {
  const int width = bar_width(m, it);
  if (width <= 0) return;
  const int attr = !selectable(&it) ? m.noselattr : bar ? m.barattr : m.textattr;
  std::string line(static_cast<std::size_t>(width), ' ');
  for (std::size_t i = 0; i < it.text.size() && m.textpos + static_cast<int>(i) < width; ++i)
    line[static_cast<std::size_t>(m.textpos) + i] = it.text[i];
  wprints(it.wrow, it.wcol, attr, line.c_str());
  if (bar || !selectable(&it) || it.schar == 0) return;
  // The quick-select character's first occurrence in the text.
  const int want = ascii_upper(it.schar & 0xFF);
  for (std::size_t i = 0; i < it.text.size(); ++i) {
    if (ascii_upper(static_cast<unsigned char>(it.text[i])) != want) continue;
    const int col = m.textpos + static_cast<int>(i);
    if (col < width) wprintc(it.wrow, it.wcol + col, m.scharattr, it.text[i]);
    break;
  }
}

void draw_all(const _menu& m) {
  for (_item* it = m.item; it != nullptr; it = it->defined_before) draw_item(m, *it, it == m.citem);
}

// Puts the bar on `to` and makes its help category current.
void move_bar(_menu& m, _item* to) {
  if (to == nullptr) return;
  if (m.citem != nullptr && m.citem != to) draw_item(m, *m.citem, false);
  m.citem = to;
  draw_item(m, *to, true);
  _winfo.help = to->help;
}

// The selectable item whose bar covers a screen cell of the active window.
_item* item_at(const _menu& m, int row, int col) {
  const _wrec* w = _winfo.active;
  if (w == nullptr) return nullptr;
  const int wrow = row - w->srow - w->border;
  const int wcol = col - w->scol - w->border;
  for (_item* it = m.item; it != nullptr; it = it->defined_before)
    if (selectable(it) && it->wrow == wrow && wcol >= it->wcol &&
        wcol < it->wcol + bar_width(m, *it))
      return it;
  return nullptr;
}

int active_handle() {
  return _winfo.active != nullptr ? _winfo.active->handle : 0;
}

// Makes the menu's window the active one again after an item function or a
// sub-menu; false when it is no longer there.
bool back_to_window(const _menu& m) {
  if (wactiv(m.handle) == W_NOERROR) return true;
  return !m.in_active && wunhide(m.handle) == W_NOERROR;
}

// Closes the menu's own window and makes the window active before the menu
// active again.
void close_menu(_menu& m, int before) {
  if (!m.in_active && wactiv(m.handle) == W_NOERROR) wclose();
  m.handle = 0;
  if (before != 0 && active_handle() != before) wactiv(before);
}

// The help stack of the help layer (kit/upcalls.hpp): pushes the current
// category, W_NOHLPDEF when help is not there.
int help_push() {
  if (kit_upcalls.help_push == nullptr) return wresult(W_NOHLPDEF);
  return kit_upcalls.help_push();
}

void help_pop() {
  if (kit_upcalls.help_pop != nullptr) kit_upcalls.help_pop();
}

// Runs an item's function with the current menu kept around it and the
// current help category pushed on the help stack for the time of the call.
void run_function(const _item& it) {
  const kelvaro::ScopeExit menu_again{[current = _winfo.menu] { _winfo.menu = current; }};
  const int pushed = help_push();
  const kelvaro::ScopeExit category_again{[pushed] {
    if (pushed == W_NOERROR) help_pop();
  }};
  it.select();
}

enum class Outcome { chosen, escaped, gone };

Outcome read_menu(_menu& m, int& tag);

// Chooses an item: reads its sub-menu, runs its function, or ends the menu
// with its tag. Returns false when the menu goes on, true with `outcome` set
// when it has ended.
bool choose(_menu& m, _item* it, int before, int& tag, Outcome& outcome) {
  if (it->child == nullptr && it->select == nullptr) {
    close_menu(m, before);
    tag = it->tag;
    outcome = Outcome::chosen;
    return true;
  }
  // The menu stays up: its window and the help category in force now are
  // there again afterwards.
  const std::int16_t help = _winfo.help;
  if (it->child != nullptr) {
    Outcome sub = Outcome::escaped;
    {
      const kelvaro::ScopeExit menu_again{[current = _winfo.menu] { _winfo.menu = current; }};
      const int pushed = help_push();
      const kelvaro::ScopeExit category_again{[pushed] {
        if (pushed == W_NOERROR) help_pop();
      }};
      _winfo.menu = it->child;
      sub = read_menu(*it->child, tag);
    }
    if (sub == Outcome::chosen) {
      close_menu(m, before);
      outcome = Outcome::chosen;
      return true;
    }
    tag = -1;
  } else {
    run_function(*it);
  }
  if (!back_to_window(m)) {
    m.handle = 0;
    wresult(W_NOACTIVE);
    outcome = Outcome::gone;
    return true;
  }
  _winfo.help = help;
  draw_all(m);
  return false;
}

_item* arrow_target(const _menu& m, std::uint16_t key) {
  _item* at = m.citem;
  const bool free_form = (m.type & M_FREE) == M_FREE;
  const bool vertical = !free_form && (m.type & M_VERT) != 0;
  const bool horizontal = !free_form && (m.type & M_HORZ) != 0;
  switch (key) {
    case keys::kUp:
    case keys::kDown:
    case keys::kLeft:
    case keys::kRight: {
      const bool up_down = key == keys::kUp || key == keys::kDown;
      const int dir = key == keys::kUp || key == keys::kLeft ? -1 : 1;
      if (free_form) return up_down ? nearest_vertical(m, at, dir) : step_reading(m, at, dir);
      return (up_down ? vertical : horizontal) ? step_defined(m, at, dir, true) : nullptr;
    }
    case keys::kHome:
      return first_selectable(m);
    case keys::kEnd:
      return last_selectable(m);
    default:
      return nullptr;
  }
}

bool is_arrow(std::uint16_t key) {
  return key == keys::kUp || key == keys::kDown || key == keys::kLeft || key == keys::kRight ||
         key == keys::kHome || key == keys::kEnd;
}

Outcome read_menu(_menu& m, int& tag) {
  tag = -1;
  const int before = active_handle();
  if (m.in_active) {
    m.handle = before;
    if (m.handle == 0) {
      wresult(W_NOACTIVE);
      return Outcome::gone;
    }
  } else {
    m.handle = wopen(m.srow, m.scol, m.erow, m.ecol, m.btype, m.battr, m.wattr);
    if (m.handle == 0) return Outcome::gone;
    if (m.open != nullptr) m.open();
    wactiv(m.handle);
  }
  if (m.citem == nullptr || !selectable(m.citem)) m.citem = first_selectable(m);
  if (m.citem == nullptr) {
    close_menu(m, before);
    wresult(W_NOACTIVE);
    return Outcome::gone;
  }
  draw_all(m);
  move_bar(m, m.citem);

  for (;;) {
    const MenuKey k = menu_wait_key();
    if (k.click) {
      _item* hit = item_at(m, k.row, k.col);
      if (hit == nullptr) continue;
      move_bar(m, hit);
      Outcome outcome{};
      if (choose(m, hit, before, tag, outcome)) return outcome;
      continue;
    }
    if (k.key == keys::kEsc) {
      if (_winfo.esc == 0) continue;
      close_menu(m, before);
      wresult(W_ESCPRESS);
      return Outcome::escaped;
    }
    if (k.key == keys::kEnter) {
      Outcome outcome{};
      if (choose(m, m.citem, before, tag, outcome)) return outcome;
      continue;
    }
    if (is_arrow(k.key)) {
      move_bar(m, arrow_target(m, k.key));
      continue;
    }
    const int ch = k.key & 0xFF;
    if (ch == 0) continue;  // not a menu key: nothing
    _item* found = quick_select(m, m.citem, ch);
    if (found == nullptr) continue;
    move_bar(m, found);
    if ((m.type & M_NOQS) != 0) continue;
    Outcome outcome{};
    if (choose(m, found, before, tag, outcome)) return outcome;
  }
}

void free_tree(_menu* m) {
  _item* it = m->item;
  while (it != nullptr) {
    _item* next = it->defined_before;
    if (it->child != nullptr) free_tree(it->child);
    delete it;
    it = next;
  }
  delete m;
}

// Frees the tree of `head` and of any head begun above it and left behind;
// the head before it becomes the head again.
void close_tree(_menu* head) {
  while (_winfo.cmenu != nullptr) {
    _menu* top = _winfo.cmenu;
    _winfo.cmenu = top->prev;
    free_tree(top);
    if (top == head) break;
  }
  _winfo.menu = _winfo.cmenu;
}

// Links a menu just begun into the tree: a sub-menu of the item defined last
// while a definition is open, otherwise a new head.
int begin(_menu* m) {
  _menu* open = _winfo.menu;
  if (open != nullptr && !open->ended) {
    if (open->item == nullptr || open->item->child != nullptr) {
      delete m;
      return wresult(W_NOACTIVE);
    }
    m->parent = open;
    open->item->child = m;
  } else {
    m->prev = _winfo.cmenu;
    _winfo.cmenu = m;
  }
  _winfo.menu = m;
  return wresult(W_NOERROR);
}

}  // namespace

MenuKey menu_wait_key() {
  if (kit_upcalls.read_menu_key == nullptr) return MenuKey{keys::kEsc};
  return kit_upcalls.read_menu_key();
}

int wmenubeg(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr,
             void (*open)()) {
  if (!wfits(srow, scol, erow, ecol, btype)) return wresult(W_INVCOORD);
  const int border = wborder_width(btype);
  auto* m = new (std::nothrow) _menu;
  if (m == nullptr) return wresult(W_ALLOCERR);
  m->srow = srow;
  m->scol = scol;
  m->erow = erow;
  m->ecol = ecol;
  m->btype = btype;
  m->battr = battr;
  m->wattr = wattr;
  m->open = open;
  m->rows = erow - srow + 1 - 2 * border;
  m->cols = ecol - scol + 1 - 2 * border;
  return begin(m);
}

int wmenubegc() {
  const _wrec* w = _winfo.active;
  if (w == nullptr) return wresult(W_NOACTIVE);
  auto* m = new (std::nothrow) _menu;
  if (m == nullptr) return wresult(W_ALLOCERR);
  m->srow = w->srow;
  m->scol = w->scol;
  m->erow = w->erow;
  m->ecol = w->ecol;
  m->btype = w->btype;
  m->in_active = true;
  m->rows = winner_rows();
  m->cols = winner_cols();
  return begin(m);
}

int wmenuitem(int wrow, int wcol, const char* text, int schar, int tag, int fmask, void (*select)(),
              std::uint16_t hotkey, int help) {
  _menu* m = _winfo.menu;
  if (m == nullptr || m->ended) return wresult(W_NOACTIVE);
  if (wrow < 0 || wrow >= m->rows || wcol < 0 || wcol >= m->cols) return wresult(W_INVCOORD);
  auto* it = new (std::nothrow) _item;
  if (it == nullptr) return wresult(W_ALLOCERR);
  try {
    it->text = text != nullptr ? text : "";
  } catch (const std::bad_alloc&) {
    delete it;
    return wresult(W_ALLOCERR);
  }
  it->wrow = wrow;
  it->wcol = wcol;
  it->schar = schar & 0xFF;
  it->tag = tag;
  it->fmask = static_cast<std::uint8_t>(fmask);
  it->select = select;
  it->hotkey = hotkey;
  it->help = static_cast<std::int16_t>(help);
  it->defined_before = m->item;
  if (m->item != nullptr) m->item->defined_after = it;
  m->item = it;
  return wresult(W_NOERROR);
}

int wmenuend(int tag, int type, int barwidth, int textpos, int textattr, int scharattr,
             int noselattr, int barattr) {
  _menu* m = _winfo.menu;
  if (m == nullptr || m->ended) return wresult(W_NOACTIVE);
  m->tag = tag;
  m->type = type;
  m->barwidth = std::clamp(barwidth, 0, m->cols);
  m->textpos = std::max(textpos, 0);
  m->textattr = textattr;
  m->scharattr = scharattr;
  m->noselattr = noselattr;
  m->barattr = barattr;
  m->citem = nullptr;
  for (_item* it = first_defined(*m); it != nullptr; it = it->defined_after) {
    if (it->tag == tag && selectable(it)) {
      m->citem = it;
      break;
    }
  }
  m->ended = true;
  if (m->parent != nullptr) _winfo.menu = m->parent;
  return wresult(W_NOERROR);
}

int wmenuget() {
  _menu* head = _winfo.cmenu;
  if (head == nullptr || !head->ended || _winfo.menu == nullptr || !_winfo.menu->ended) {
    wresult(W_NOACTIVE);
    return -1;
  }
  _winfo.menu = head;
  int tag = -1;
  const Outcome outcome = read_menu(*head, tag);
  close_tree(head);
  if (outcome == Outcome::chosen) {
    wresult(W_NOERROR);
    return tag;
  }
  if (outcome == Outcome::escaped) wresult(W_ESCPRESS);
  return -1;
}

_item* menu_find_hotkey(_menu* menu, std::uint16_t key) {
  if (menu == nullptr) return nullptr;
  for (_item* it = menu->item; it != nullptr; it = it->defined_before) {
    if (it->hotkey == key && (it->fmask & M_NOSEL) == 0 && it->select != nullptr) return it;
    if (it->child != nullptr) {
      if (_item* found = menu_find_hotkey(it->child, key)) return found;
    }
  }
  return nullptr;
}

void menu_reset() {
  while (_winfo.cmenu != nullptr) {
    _menu* top = _winfo.cmenu;
    _winfo.cmenu = top->prev;
    free_tree(top);
  }
  _winfo.menu = nullptr;
}
