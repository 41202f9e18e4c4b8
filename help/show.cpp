// The help window: the routine behind the help key, the page loop with its
// PgUp/PgDn hints and the menu of a page's cross-references.
#include <cstring>
#include <exception>

#include "help/help.hpp"
#include "help/help_file.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/mouse.hpp"
#include "platform/keycodes.hpp"

namespace {

using namespace kelvaro::platform::keys;

// Free-form placement, no choosing by quick-select character, and the bit the
// menu reader gives no meaning: 23 in all.
constexpr int kRefMenuType = M_FREE | M_INERT | M_NOQS;
static_assert(kRefMenuType == 23);

// The hints, 9 characters each; 0xC4 stands for the border's character.
constexpr int kHintLength = 9;
constexpr int kHintColumn = 52;
constexpr const char* kHintTemplates[] = {
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",  // one page only
    "\xC4\xC4\xC4\xC4\xC4PgDn",              // first of several
    "PgUp/PgDn",                             // in between
    "\xC4\xC4\xC4\xC4\xC4PgUp",              // last of several
};
char hints[4][kHintLength + 1];

void prepare_hints(int btype) {
  const char border = static_cast<char>(wbottom_char(btype));
  for (int i = 0; i < 4; ++i) {
    std::memcpy(hints[i], kHintTemplates[i], kHintLength + 1);
    for (int j = 0; j < kHintLength; ++j)
      if (hints[i][j] == '\xC4') hints[i][j] = border;
  }
}

void show_hint() {
  const _help& d = *_winfo.helpptr;
  if (d.btype == BT_NONE || d.ecol - d.scol < 60) return;
  const help_state& h = help_now;
  const int which = h.page == 0 ? (h.last ? 0 : 1) : (h.last ? 3 : 2);
  wmessage(hints[which], MSG_BOTTOM, kHintColumn, d.winattr);
}

// The hot keys of a reference menu: each ends the menu with a queued Esc and
// leaves its own key for the page loop.
void ref_pgup() {
  kbput(kEsc);
  kbput(kPgUp);
  setonkey(kPgUp, nullptr, 0);
}
void ref_pgdn() {
  kbput(kEsc);
  kbput(kPgDn);
  setonkey(kPgDn, nullptr, 0);
}
void ref_esc() {
  kbput(kEsc);
  kbput(kEsc);
  setonkey(kEsc, nullptr, 0);
}

// Reads the page's reference menu; the table index of the reference chosen,
// or -1 for none.
int read_ref_menu(_menu* menu_before) {
  const help_state& h = help_now;
  const _help& d = *_winfo.helpptr;
  const bool pgup = h.page > 0;
  const bool pgdn = !h.last;
  if (pgup) setonkey(kPgUp, ref_pgup, 0);
  if (pgdn) setonkey(kPgDn, ref_pgdn, 0);
  setonkey(kEsc, ref_esc, 0);
  wmenuend(kHelpRefTag, kRefMenuType, 0, 0, d.selattr, d.selattr, 0, d.barattr);
  const int tag = wmenuget();
  if (pgup) setonkey(kPgUp, nullptr, 0);
  if (pgdn) setonkey(kPgDn, nullptr, 0);
  setonkey(kEsc, nullptr, 0);
  _winfo.menu = menu_before;
  help_now.menu_begun = false;
  const int index = tag - kHelpRefTag;
  return tag != -1 && index >= 0 && index < h.nrefs ? index : -1;
}

void clear_window() {
  wcclear(_winfo.helpptr->winattr);
  help_now.lines = 0;
}

// The stacked category nearest the top that is not 0, or 0.
int stacked_category() {
  const _help& d = *_winfo.helpptr;
  for (int i = d.ptr; i >= 0; --i)
    if (d.stack[i] != 0) return d.stack[i];
  return 0;
}

}  // namespace

void whelpdisp() {
  help_state& h = help_now;
  if (h.file == nullptr || _winfo.helpptr == nullptr) return;
  h.start = std::ftell(h.file);
  h.page = 0;
  h.lines = 0;
  _menu* menu_before = _winfo.menu;
  help_show_page();
  for (;;) {
    show_hint();
    if (h.menu_begun) {
      const int chosen = read_ref_menu(menu_before);
      if (chosen >= 0) {
        if (whelpfindn(h.refs[chosen]))
          h.start = std::ftell(h.file);
        else
          whelpskip(h.start, 0);
        clear_window();
        help_free_refs();
        h.page = 0;
        help_show_page();
        continue;
      }
    }
    help_free_refs();
    const std::uint16_t key = getxch();
    if (key == kEsc) {
      kbclear();
      return;
    }
    if (key == kPgUp || key == kPgDn) {
      const int reached = whelpskip(h.start, key == kPgUp ? h.page - 1 : h.page + 1);
      if (reached != h.page) {
        clear_window();
        h.page = reached;
        help_show_page();
      }
    }
  }
}

void whelpshow() {
  _help* d = _winfo.helpptr;
  if (d == nullptr) return;
  const std::int16_t category = _winfo.help;
  const std::uint8_t esc = _winfo.esc;
  const std::int16_t mouse_level = _mouse;
  _winfo.esc = 1;
  hot_key_entry* aside = chgonkey(nullptr);
  // Whatever ends the run while help is up (the terminal gone) still finds
  // the hot keys in place and the help file closed.
  struct on_unwind {
    hot_key_entry* aside;
    int exceptions = std::uncaught_exceptions();
    ~on_unwind() {
      if (std::uncaught_exceptions() <= exceptions) return;
      help_close();
      freonkey();
      chgonkey(aside);
    }
  } guard{aside};
  if ((mouse_level & 2) != 0) mshidecur();

  if (const int window =
          wopen(d->srow, d->scol, d->erow, d->ecol, d->btype, d->winattr, d->winattr);
      window != 0) {
    if (d->title != 0) wtitle("[ Help ]", TCENTER, d->winattr);
    if (d->open != nullptr) d->open();
    prepare_hints(d->btype);
    mssupport(1);
    hidecur();
    wactiv(window);
    wtextattr(d->textattr);

    const int shown = category != 0 ? category : stacked_category();
    if (shown == 0) {
      wputs("No help category defined.\nPress a key to continue.");
      waitkey();
    } else if (!help_open(d->file)) {
      help_message("Help file not found:  ", d->file, "\nPress a key to continue.");
    } else {
      if (whelpfind(shown)) whelpdisp();
      help_close();
    }
    if (wactiv(window) == W_NOERROR) wclose();
  }

  showcur();
  _winfo.esc = esc;
  mssupport(mouse_level);
  if ((mouse_level & 2) != 0) msshowcur();
  freonkey();
  chgonkey(aside);
  _winfo.help = category;
}
