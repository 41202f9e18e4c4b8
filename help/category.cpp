// The help definition's attributes and geometry, the current help category
// and the category stack.

#include "help/help.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/upcalls.hpp"

namespace {

// Help starts undefined, with an empty stack and the initial window.
_help initial_definition() {
  _help d{};
  // Index of the stack's top entry, so -1 means empty and the first push lands in slot 0.
  d.ptr = -1;
  d.srow = 3;
  d.scol = 8;
  d.erow = 21;
  d.ecol = 71;
  d.btype = BT_SINGLE;
  d.title = 1;
  return d;
}

_help definition = initial_definition();

// The pointer doubles as the flag for whether help is defined; the public calls below test it
// before they touch the definition.
bool defined() {
  return _winfo.helpptr != nullptr;
}

}  // namespace

int whelpdef(char* file, std::uint16_t key, int winattr, int textattr, int selattr, int barattr,
             void (*open)()) {
  if (file == nullptr) {
    if (!defined()) return wresult(W_NOHLPDEF);
    _winfo.helpptr = nullptr;
    _winfo.help = 0;
    definition.ptr = -1;
    // Undefining leaves definition.key in place, so the key to unbind is still known here.
    setonkey(definition.key, nullptr, 0);
    return wresult(W_NOERROR);
  }
  // Binding comes first: when it fails, neither the definition nor the caller's string has been
  // changed.
  if (setonkey(key, whelpshow, 0) != 0) return wresult(W_ALLOCERR);
  // Upper-cases the caller's own buffer in place, so it must be writable; a string literal will
  // not do.
  for (char* p = file; *p != '\0'; ++p)
    *p = static_cast<char>(ascii_upper(static_cast<unsigned char>(*p)));
  definition.file = file;
  definition.key = key;
  definition.winattr = static_cast<std::uint8_t>(mapattr(winattr));
  definition.textattr = static_cast<std::uint8_t>(mapattr(textattr));
  definition.selattr = static_cast<std::uint8_t>(mapattr(selattr));
  definition.barattr = static_cast<std::uint8_t>(mapattr(barattr));
  definition.open = open;
  _winfo.helpptr = &definition;
  return wresult(W_NOERROR);
}

// Needs a definition first, yet whelpdef never writes these fields, so a window set here outlasts
// undefining and defining again, until help_reset.
int whelpwin(int srow, int scol, int erow, int ecol, int btype, int title) {
  if (!defined()) return wresult(W_NOHLPDEF);
  definition.srow = static_cast<std::uint8_t>(srow);
  definition.scol = static_cast<std::uint8_t>(scol);
  definition.erow = static_cast<std::uint8_t>(erow);
  definition.ecol = static_cast<std::uint8_t>(ecol);
  definition.btype = static_cast<std::uint8_t>(btype);
  definition.title = static_cast<std::uint8_t>(title);
  return wresult(W_NOERROR);
}

int whelpcat(int category) {
  if (!defined()) return wresult(W_NOHLPDEF);
  _winfo.help = static_cast<std::int16_t>(category);
  if (_winfo.active != nullptr) _winfo.active->help = static_cast<std::int16_t>(category);
  return wresult(W_NOERROR);
}

// The push must come first because whelpcat overwrites the category being saved; on a full stack
// the current one stays.
int whelppcat(int category) {
  int code = whelpush();
  if (code != W_NOERROR) return code;
  return whelpcat(category);
}

int whelpush() {
  if (!defined()) return wresult(W_NOHLPDEF);
  return whelpushc(_winfo.help);
}

// Stacks the given category without making it current; a later whelpop does that.
int whelpushc(int category) {
  if (!defined()) return wresult(W_NOHLPDEF);
  // The top index stops at 19, which gives 20 entries: at 18 a push still fills slot 19, and the
  // next one returns W_HLPSTKOV.
  if (definition.ptr >= 19) return wresult(W_HLPSTKOV);
  ++definition.ptr;
  definition.stack[definition.ptr] = static_cast<std::int16_t>(category);
  return wresult(W_NOERROR);
}

int whelpop() {
  if (!defined()) return wresult(W_NOHLPDEF);
  if (definition.ptr < 0) return wresult(W_HLPSTKUN);
  _winfo.help = definition.stack[definition.ptr];
  --definition.ptr;
  return wresult(W_NOERROR);
}

// Drops the top entry and, unlike whelpop, leaves the current category alone.
int whelpopc() {
  if (!defined()) return wresult(W_NOHLPDEF);
  if (definition.ptr < 0) return wresult(W_HLPSTKUN);
  --definition.ptr;
  return wresult(W_NOERROR);
}

int whelpclr() {
  if (!defined()) return wresult(W_NOHLPDEF);
  _winfo.help = 0;
  definition.ptr = -1;
  return wresult(W_NOERROR);
}

// Also brings back the initial window, which undefining through whelpdef keeps.
void help_reset() {
  definition = initial_definition();
  _winfo.helpptr = nullptr;
}

void help_layer_reset() {
  help_reset();
  keyboard_layer_reset();
}

// While help is undefined, both hooks just return W_NOHLPDEF and leave category and stack
// unchanged.
void help_layer_link() {
  keyboard_layer_link();
  // The kit's menus keep the caller's category on the stack around an item's
  // function and a sub-menu.
  kit_upcalls.help_push = whelpush;
  kit_upcalls.help_pop = whelpop;
}
