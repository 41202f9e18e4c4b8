// The typewriter's hot keys: one table of every key with the group it belongs
// to and what it runs, and the one way each group is attached, detached and
// set aside. A key for one of the forms is one row here (with its line in the
// help source and the README).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/typewriter.hpp"
#include "forms/forms.hpp"
#include "keyboard/keyboard.hpp"
#include "platform/keycodes.hpp"

namespace {

using namespace kelvaro::platform::keys;

struct HotKey {
  HotKeys group;
  std::uint16_t key;
  hotkey_func func;
  std::uint16_t return_key;  // handed on after the function, 0: none
};

constexpr HotKey kHotKeys[] = {
    {HotKeys::everywhere, kTab, get_key, 0},
    {HotKeys::everywhere, kCtrlR, edit_key_hit, 0},
    {HotKeys::everywhere, kCtrlL, page_eject, 0},
    {HotKeys::typing_field, kPgUp, paper_back, 0},
    {HotKeys::typing_field, kPgDn, paper_forward, 0},
    {HotKeys::typing_field, kWheelUp, wheel_back, 0},
    {HotKeys::typing_field, kWheelDown, wheel_forward, 0},
    // The keys go on to the field, which ignores them and puts the cursor
    // where the line has put it.
    {HotKeys::typing_field, kF5, centre_line, kF5},
    {HotKeys::typing_field, kF6, flush_right, kF6},
};

// A key is in one group only: detaching one group must not take another's
// key away.
constexpr bool each_key_once() {
  for (const HotKey& a : kHotKeys)
    if (std::ranges::count(kHotKeys, a.key, &HotKey::key) != 1) return false;
  return true;
}
static_assert(each_key_once());

// KeysAside keeps a bit for each group.
constexpr unsigned group_bit(HotKeys group) {
  return 1U << static_cast<unsigned>(group);
}
static_assert(std::ranges::all_of(kHotKeys, [](const HotKey& k) {
  return group_bit(k.group) <= std::numeric_limits<decltype(KeysAside::groups)>::max();
}));

void attach(const HotKey& k) {
  setonkey(k.key, k.func, k.return_key);
}

// Tells whether it was attached.
bool detach(const HotKey& k) {
  return setonkey(k.key, nullptr, 0) == 0;
}

}  // namespace

void attach_keys(HotKeys group) {
  for (const HotKey& k : kHotKeys)
    if (k.group == group) attach(k);
}

bool detach_keys(HotKeys group) {
  bool attached = false;
  for (const HotKey& k : kHotKeys)
    if (k.group == group) attached = detach(k) || attached;
  return attached;
}

int read_form(HotKeys group) {
  attach_keys(group);
  const int result = winpread();
  detach_keys(group);
  return result;
}

KeysAside set_keys_aside() {
  KeysAside aside;
  for (const HotKey& k : kHotKeys)
    if (detach(k)) aside.groups = static_cast<std::uint8_t>(aside.groups | group_bit(k.group));
  return aside;
}

void put_keys_back(const KeysAside& aside) {
  for (const HotKey& k : kHotKeys)
    if ((aside.groups & group_bit(k.group)) != 0) attach(k);
}
