// Pick lists: strings in evenly spaced columns, row by row, with a bar.
#include <algorithm>
#include <new>

#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/menu_internal.hpp"
#include "platform/keycodes.hpp"

namespace {

namespace keys = kelvaro::platform::keys;

struct Layout {
  int rows = 1;     // inner rows of the window
  int columns = 1;  // entries per row
  int spacing = 1;  // window columns from one entry to the next
  int width = 1;    // width of an entry and of the bar
};

// As many columns as the window's width allows for the longest entry with a
// blank after it, spread evenly over the width. A single column takes the
// whole width: an entry as wide as the window is shown whole, a longer one is
// cut at its edge.
Layout lay_out(const std::vector<std::string>& entries) {
  Layout l;
  l.rows = std::max(winner_rows(), 1);
  const int cols = std::max(winner_cols(), 1);
  int longest = 1;
  for (const std::string& e : entries) longest = std::max(longest, static_cast<int>(e.size()));
  l.columns = std::max(1, cols / (longest + 1));
  l.spacing = cols / l.columns;
  l.width = std::min(longest, l.spacing);
  return l;
}

void draw(const std::vector<std::string>& entries, const Layout& l, int top, int bar,
          const PickPlace& place) {
  wcclear(place.wattr);
  const int n = static_cast<int>(entries.size());
  for (int r = 0; r < l.rows; ++r) {
    for (int c = 0; c < l.columns; ++c) {
      const int i = (top + r) * l.columns + c;
      if (i >= n) return;
      std::string cell = entries[static_cast<std::size_t>(i)];
      cell.resize(static_cast<std::size_t>(l.width), ' ');
      wprints(r, c * l.spacing, i == bar ? place.barattr : place.wattr, cell.c_str());
    }
  }
}

// The entry shown at a screen cell, or -1.
int entry_at(const Layout& l, int top, int n, int row, int col) {
  const _wrec* w = _winfo.active;
  if (w == nullptr) return -1;
  const int r = row - w->srow - w->border;
  const int c = col - w->scol - w->border;
  if (r < 0 || r >= l.rows || c < 0 || c >= l.columns * l.spacing) return -1;
  if (c % l.spacing >= l.width) return -1;
  const int i = (top + r) * l.columns + c / l.spacing;
  return i < n ? i : -1;
}

// The next entry after `from` (wrapping round, `from` itself last) that
// begins with `ch`, letter case ignored; -1 for none.
int next_beginning_with(const std::vector<std::string>& entries, int from, int ch) {
  const int n = static_cast<int>(entries.size());
  const int want = ascii_upper(ch);
  for (int k = 1; k <= n; ++k) {
    const int i = (from + k) % n;
    const std::string& e = entries[static_cast<std::size_t>(i)];
    if (!e.empty() && ascii_upper(static_cast<unsigned char>(e[0])) == want) return i;
  }
  return -1;
}

int moved(int bar, int n, const Layout& l, std::uint16_t key) {
  const int page = l.rows * l.columns;
  switch (key) {
    case keys::kLeft:
      return std::max(bar - 1, 0);
    case keys::kRight:
      return std::min(bar + 1, n - 1);
    case keys::kUp:
      return bar >= l.columns ? bar - l.columns : bar;
    case keys::kDown:
      if (bar + l.columns < n) return bar + l.columns;
      // Into a shorter last row: its last entry.
      return (n - 1) / l.columns > bar / l.columns ? n - 1 : bar;
    case keys::kHome:
      return 0;
    case keys::kEnd:
      return n - 1;
    case keys::kPgUp:
      return std::max(bar - page, 0);
    case keys::kPgDn:
      return std::min(bar + page, n - 1);
    default:
      return -1;
  }
}

}  // namespace

int pick_list(const PickPlace& place, const std::vector<std::string>& entries, int initial,
              const std::string& title, const std::function<bool(int)>& accept) {
  const int n = static_cast<int>(entries.size());
  if (n == 0) {
    wresult(W_NOACTIVE);
    return -1;
  }
  const int before = _winfo.active != nullptr ? _winfo.active->handle : 0;
  const int handle =
      wopen(place.srow, place.scol, place.erow, place.ecol, place.btype, place.battr, place.wattr);
  if (handle == 0) return -1;
  if (place.open != nullptr) place.open();
  wactiv(handle);
  if (!title.empty()) wtitle(title.c_str(), TCENTER, place.battr);

  const Layout l = lay_out(entries);
  int bar = std::clamp(initial, 0, n - 1);
  int top = 0;
  auto finish = [&](int chosen, int code) {
    if (wactiv(handle) == W_NOERROR) wclose();
    if (before != 0 && (_winfo.active == nullptr || _winfo.active->handle != before))
      wactiv(before);
    wresult(code);
    return chosen;
  };
  // Whether the entry chosen ends the list; if not, the bar goes to it.
  auto accepted = [&](int chosen) {
    if (!accept || accept(chosen)) return true;
    wactiv(handle);
    bar = chosen;
    return false;
  };
  for (;;) {
    const int row = bar / l.columns;
    if (row < top) top = row;
    if (row >= top + l.rows) top = row - l.rows + 1;
    draw(entries, l, top, bar, place);

    const MenuKey k = menu_wait_key();
    if (k.click) {
      const int hit = entry_at(l, top, n, k.row, k.col);
      if (hit >= 0 && accepted(hit)) return finish(hit, W_NOERROR);
      continue;
    }
    if (k.key == keys::kEsc) {
      if (_winfo.esc != 0) return finish(-1, W_ESCPRESS);
      continue;
    }
    if (k.key == keys::kEnter) {
      if (accepted(bar)) return finish(bar, W_NOERROR);
      continue;
    }
    const int to = moved(bar, n, l, k.key);
    if (to >= 0) {
      bar = to;
      continue;
    }
    const int ch = k.key & 0xFF;
    if (ch == 0) continue;
    const int found = next_beginning_with(entries, bar, ch);
    if (found >= 0) bar = found;
  }
}

int wpickstr(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr, int barattr,
             const char* const* strings, int initial, void (*open)()) {
  std::vector<std::string> entries;
  try {
    for (const char* const* p = strings; p != nullptr && *p != nullptr; ++p)
      entries.emplace_back(*p);
  } catch (const std::bad_alloc&) {
    wresult(W_ALLOCERR);
    return -1;
  }
  return pick_list(PickPlace{srow, scol, erow, ecol, btype, battr, wattr, barattr, open}, entries,
                   initial, "");
}
