// The key reader: queued keys first, then the keyboard or the mouse as keys;
// hot keys and menu item hot keys run in place of their keys.
#include <deque>
#include <limits>
#include <new>
#include <optional>

#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/mouse.hpp"
#include "kit/upcalls.hpp"
#include "platform/clock.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "platform/scope_exit.hpp"

KBINFO _kbinfo;

namespace {

using namespace kelvaro::platform::keys;
using kelvaro::platform::kTypingRunMs;

std::uint16_t deliver_queued() {
  pending_key* node = _kbinfo.queue_head;
  _kbinfo.key_source = 1;
  _kbinfo.queue_head = node->next;
  if (_kbinfo.queue_head != nullptr) _kbinfo.queue_head->prev = nullptr;
  std::uint16_t key = node->key;
  delete node;
  return key;
}

// Runs a hot-key or menu item function with the cursor and the current menu
// kept around it.
void hook_call(hotkey_func func) {
  const CURSOR cursor = savecur();
  _menu* menu = _winfo.menu;
  func();
  _winfo.menu = menu;
  restorecur(cursor);
}

// Nothing waits to be read: the printer's box may be due (true), and
// otherwise `watch` is what the wait watches for it meanwhile.
bool printer_due(kelvaro::platform::Watch& watch) {
  watch = kelvaro::platform::Watch{};
  return !kelvaro::platform::key_waiting() && lpdue(watch);
}

// The mouse stands in for the arrow keys, Enter and Esc, and its wheel for the
// wheel keys. Returns nothing when a queued key turned up instead, or when
// the printer's box is due.
std::optional<std::uint16_t> mouse_wait() {
  _kbinfo.key_source = 2;
  for (;;) {
    if (_kbinfo.queue_head != nullptr) return std::nullopt;
    if (_kbinfo.idle_func != nullptr) _kbinfo.idle_func();
    if (kelvaro::platform::key_waiting()) {
      std::uint16_t key = kelvaro::platform::wait_key();
      _kbinfo.key_source = 0;
      return key;
    }
    if (msbreles(MS_LEFT) > 0) return kEnter;
    if (msbreles(MS_RIGHT) > 0) return kEsc;
    if (const int turn = mswheel(); turn != 0) return turn < 0 ? kWheelUp : kWheelDown;
    int buttons = 0;
    int row = 0;
    int col = 0;
    msstatus(buttons, row, col);
    if (row < 11) return kUp;
    if (row > 13) return kDown;
    if (col < 37) return kLeft;
    if (col > 43) return kRight;
    // Nothing yet: block until the terminal sends something, unless an idle
    // function wants to be called meanwhile.
    if (_kbinfo.idle_func == nullptr) {
      kelvaro::platform::Watch watch;
      if (printer_due(watch) || !kelvaro::platform::wait_input(watch)) return std::nullopt;
    }
  }
}

// A key from the keyboard; nothing when the printer's box is due first.
std::optional<std::uint16_t> keyboard_key() {
  kelvaro::platform::Watch watch;
  if (printer_due(watch)) return std::nullopt;
  return kelvaro::platform::wait_key(watch);
}

bool menu_hot_key_return() {
  return _kbinfo.menu_waiting == 1 && (_mouse & 2) != 0;
}

// Long before any key: what came after it follows no run of typing.
constexpr long kLongAgo = std::numeric_limits<long>::min() / 2;

// A key held while a box waits for its answer, and whether it was pasted.
struct HeldKey {
  std::uint16_t key;
  bool pasted;
};

// The keys held while a box is up (kbhold): nothing typed before the box
// could be seen answers it, and no key is lost because it came.
struct Holding {
  bool on = false;       // a box is up: the held keys wait
  bool judging = false;  // keys read now are judged (not inside a hot key's function)
  bool shown = false;    // the box has been shown and what was on its way taken in
  KeyHold hold;
  std::size_t on_way = 0;         // keys on their way when it was shown, not yet read
  pending_key* queued = nullptr;  // the queue as it stood when the box came
  std::deque<HeldKey> keys;
};

// The key reader's state beside _kbinfo, in one record that keyboard_reset
// puts back whole.
struct KeyReader {
  hotkey_func watch = nullptr;       // kbwatch
  key_filter_func filter = nullptr;  // setkeyfilter
  key_source_func source = nullptr;  // setkeysource
  bool from_source = false;          // the key handed back last came from the key source
  bool from_held = false;            // the key handed back last was held
  bool held_pasted = false;          // and had been pasted
  // When the key read last from the terminal came; kept across boxes.
  long last_typed_at = kLongAgo;
  Holding holding;
};
KeyReader reader;

bool pasted_by_terminal() {
  return _kbinfo.key_source == 0 && kelvaro::platform::last_key_pasted();
}

std::size_t held_count() {
  std::size_t n = 0;
  for (const HeldKey& k : reader.holding.keys) n += k.key != kPasteEnd ? 1U : 0U;
  return n;
}

// The box has drawn itself and asks for its first key: it is shown, and
// every key that has come by now was on its way.
void show_box() {
  reader.holding.shown = true;
  reader.holding.on_way = kelvaro::platform::show_and_gather();
  const bool typing = reader.holding.queued != nullptr || reader.holding.on_way > 0 ||
                      kelvaro::platform::now_ms() - reader.last_typed_at < kTypingRunMs;
  if (reader.holding.hold.bell && typing) kelvaro::platform::backend().bell();
  if (reader.holding.hold.held != nullptr && held_count() > 0)
    reader.holding.hold.held(held_count());
}

// Before a box's first key: it is shown.
void box_seen() {
  if (reader.holding.on && reader.holding.judging && !reader.holding.shown) show_box();
}

// Whether a key read from the terminal while the box is up is held for the
// field rather than read by the box.
bool held_from_box(std::uint16_t key) {
  if (key == kPasteEnd) return true;
  if (_kbinfo.key_source != 0) return false;  // the mouse's
  const long at = kelvaro::platform::last_key_time();
  const long before = reader.last_typed_at;
  reader.last_typed_at = at;
  const bool on_way = reader.holding.on_way > 0;
  if (on_way) --reader.holding.on_way;
  if (on_way || pasted_by_terminal() || at - before < kTypingRunMs) return true;
  return reader.holding.hold.answers != nullptr && !reader.holding.hold.answers(key);
}

void hold_key(std::uint16_t key) {
  reader.holding.keys.push_back(HeldKey{key, key == kPasteEnd || pasted_by_terminal()});
  if (reader.holding.hold.held != nullptr && key != kPasteEnd)
    reader.holding.hold.held(held_count());
}

// A hot key's function runs while the box is up: its keys are its own, and
// the box is seen again once it is over, so the key after it is judged as
// after a pause.
template <class Call>
void outside_hold(Call call) {
  const bool judging = reader.holding.judging;
  reader.holding.judging = false;
  call();
  reader.holding.judging = judging;
  if (judging) reader.last_typed_at = kLongAgo;
}

// What the wait for a key gave: a key, a key queued meanwhile, or the
// printer's box due first.
struct Waited {
  enum class Kind : std::uint8_t { key, queued, printer } kind;
  std::uint16_t key = 0;
};

// Waits for a key from where it comes now: a key held while a box was up,
// the mouse, or the keyboard.
Waited wait_for_key() {
  reader.from_held = false;
  if (!reader.holding.on && !reader.holding.keys.empty()) {
    const HeldKey k = reader.holding.keys.front();
    reader.holding.keys.pop_front();
    reader.from_held = true;
    reader.held_pasted = k.pasted;
    _kbinfo.key_source = 0;
    return {Waited::Kind::key, k.key};
  }
  if ((_mouse & 1) != 0 && !kelvaro::platform::key_waiting()) {
    if (const std::optional<std::uint16_t> key = mouse_wait()) return {Waited::Kind::key, *key};
    return {_kbinfo.queue_head != nullptr ? Waited::Kind::queued : Waited::Kind::printer};
  }
  if (_kbinfo.queue_head != nullptr) return {Waited::Kind::queued};
  if (_kbinfo.idle_func != nullptr) {
    while (!kelvaro::platform::key_waiting()) _kbinfo.idle_func();
  }
  const std::optional<std::uint16_t> key = keyboard_key();
  if (!key) return {Waited::Kind::printer};
  _kbinfo.key_source = 0;
  return {Waited::Kind::key, *key};
}

hot_key_entry* find_hot_key(std::uint16_t key) {
  hot_key_entry* entry = _kbinfo.hot_key_list;
  while (entry != nullptr && entry->key != key) entry = entry->next;
  return entry;
}

std::uint16_t next_key() {
  reader.from_source = false;
  reader.from_held = false;
  const bool judging = reader.holding.on && reader.holding.judging;
  if (judging) box_seen();
  if (_kbinfo.queue_head != nullptr) return deliver_queued();
  // What the key source gives goes on with what came before the box.
  if (reader.source != nullptr && !judging) {
    if (const std::uint16_t key = reader.source(); key != 0) {
      _kbinfo.key_source = 1;
      reader.from_source = true;
      return key;
    }
  }
  if ((_mouse & 1) != 0 && !kelvaro::platform::key_waiting()) {
    msgotoxy(12, 40);
    msbclear();
  }
  for (;;) {
    const Waited waited = wait_for_key();
    if (waited.kind == Waited::Kind::queued) return deliver_queued();
    if (waited.kind == Waited::Kind::printer) {
      // The printer needs the user: its box, as a hot key would bring it.
      hook_call(lpattend);
      if (menu_hot_key_return()) return 0;
      continue;
    }
    const std::uint16_t key = waited.key;
    const bool judged = reader.holding.on && reader.holding.judging && !reader.from_held;
    if (judged && held_from_box(key)) {
      hold_key(key);
      continue;
    }
    if (!reader.from_held && _kbinfo.key_source == 0 && !judged) {
      reader.last_typed_at = kelvaro::platform::last_key_time();
    }

    if (const hot_key_entry* entry = find_hot_key(key)) {
      const std::uint16_t return_key = entry->return_key;
      outside_hold([entry] { hook_call(entry->func); });
      if (menu_hot_key_return()) return 0;
      if (return_key != 0) return return_key;
      continue;
    }
    // A wheel notch is a key only to a hot key that takes it.
    if (key == kWheelUp || key == kWheelDown) continue;

    if (key != 0 && _winfo.cmenu != nullptr) {
      if (_item* item = menu_find_hotkey(_winfo.cmenu, key)) {
        outside_hold([item] { hook_call(item->select); });
        if (menu_hot_key_return()) return 0;
        continue;
      }
    }
    return key;
  }
}

}  // namespace

std::uint16_t getxch() {
  if (reader.watch != nullptr) reader.watch();
  for (;;) {
    std::uint16_t key = next_key();
    if (reader.filter != nullptr) {
      const bool pasted =
          reader.from_source || (reader.from_held ? reader.held_pasted : pasted_by_terminal());
      key = reader.filter(key, pasted);
    }
    // The end of a paste is a key only to the filter.
    if (key != kPasteEnd) return key;
  }
}

namespace {

// The key reader as the kit's menus and pick lists use it (kit/upcalls.hpp).
MenuKey read_menu_key() {
  MenuKey k;
  const bool takes_mouse = (_mouse & 2) != 0;
  // Without mouse level value 1 the key reader does not look at the mouse, so
  // the clicks are asked for here, between keys.
  const bool own_mouse_wait = takes_mouse && (_mouse & 1) == 0;
  const kelvaro::ScopeExit waiting_again{
      [was_waiting = _kbinfo.menu_waiting] { _kbinfo.menu_waiting = was_waiting; }};
  _kbinfo.menu_waiting = 1;
  box_seen();
  for (;;) {
    if (own_mouse_wait && _kbinfo.queue_head == nullptr && !kelvaro::platform::key_waiting()) {
      if (msbreles(MS_LEFT) > 0) {
        k.key = kEnter;
        k.click = true;
        k.from_mouse = true;
        if (msbrelpos(MS_LEFT, k.row, k.col) == 0) k.row = k.col = -1;
        break;
      }
      if (msbreles(MS_RIGHT) > 0) {
        k.key = kEsc;
        k.from_mouse = true;
        break;
      }
      kelvaro::platform::wait_input();
      continue;
    }
    k.key = getxch();
    // The blanks that the typing loop's Tab queues are for forms; menus and
    // pick lists ignore them, so that they do not move the bar to an entry
    // that begins with a blank.
    if (k.key == kSpace && _kbinfo.key_source == 1) continue;
    k.from_mouse = _kbinfo.key_source == 2;
    if (takes_mouse && _kbinfo.key_source == 2 && k.key == kEnter) {
      k.click = true;
      if (msbrelpos(MS_LEFT, k.row, k.col) == 0) k.row = k.col = -1;
    }
    break;
  }
  return k;
}

}  // namespace

void keyboard_layer_link() {
  kit_upcalls.read_menu_key = read_menu_key;
}

key_filter_func setkeyfilter(key_filter_func filter) {
  const key_filter_func old = reader.filter;
  reader.filter = filter;
  return old;
}

void kbhold(const KeyHold& hold) {
  reader.holding.on = true;
  reader.holding.judging = true;
  reader.holding.shown = false;
  reader.holding.hold = hold;
  reader.holding.queued = _kbinfo.queue_head;
  _kbinfo.queue_head = nullptr;
}

void kbrelease() {
  if (!reader.holding.on) return;
  reader.holding.on = false;
  reader.holding.judging = false;
  // What was queued before the box goes first, then what was queued in it.
  if (pending_key* first = reader.holding.queued; first != nullptr) {
    pending_key* last = first;
    while (last->next != nullptr) last = last->next;
    last->next = _kbinfo.queue_head;
    if (_kbinfo.queue_head != nullptr) _kbinfo.queue_head->prev = last;
    _kbinfo.queue_head = first;
    reader.holding.queued = nullptr;
  }
}

key_source_func setkeysource(key_source_func source) {
  const key_source_func old = reader.source;
  reader.source = source;
  return old;
}

int setonkey(std::uint16_t key, hotkey_func func, std::uint16_t return_key) {
  hot_key_entry* entry = find_hot_key(key);
  if (func != nullptr) {
    if (entry != nullptr) {
      entry->func = func;
      return 0;
    }
    auto* added =
        new (std::nothrow) hot_key_entry{_kbinfo.hot_key_list, nullptr, key, func, return_key};
    if (added == nullptr) return 1;
    if (_kbinfo.hot_key_list != nullptr) _kbinfo.hot_key_list->prev = added;
    _kbinfo.hot_key_list = added;
    return 0;
  }
  if (entry == nullptr) return 2;
  if (entry->prev != nullptr) entry->prev->next = entry->next;
  if (entry->next != nullptr) entry->next->prev = entry->prev;
  if (_kbinfo.hot_key_list == entry) _kbinfo.hot_key_list = entry->next;
  delete entry;
  return 0;
}

hot_key_entry* chgonkey(hot_key_entry* list) {
  hot_key_entry* old = _kbinfo.hot_key_list;
  _kbinfo.hot_key_list = list;
  return old;
}

void freonkey() {
  free_list(_kbinfo.hot_key_list);
}

int waitkey() {
  while (kelvaro::platform::key_waiting()) kelvaro::platform::wait_key();
  for (;;) {
    std::uint16_t key = getxch();
    // 0 is no key: a hot key ran while a menu waits with the mouse (the help
    // window, the printer box), and the box still waits for its own key.
    if (key == 0) continue;
    if (_kbinfo.key_source != 2 || key == kEnter || key == kEsc) return key & 0xFF;
  }
}

void kbwatch(hotkey_func func) {
  reader.watch = func;
}

void keyboard_reset() {
  kbclear();
  freonkey();
  _kbinfo = KBINFO{};
  free_list(reader.holding.queued);
  reader = {};
  printer_reset();
}

void keyboard_layer_reset() {
  keyboard_reset();
  kit_layer_reset();
}
