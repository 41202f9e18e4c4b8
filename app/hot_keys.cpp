// The typing field's hot keys: every group with its keys and what they run,
// and the one way each group is attached, detached and set aside.
#include <array>
#include <cstdint>
#include <span>

#include "app/typewriter.hpp"
#include "keyboard/keyboard.hpp"
#include "platform/keycodes.hpp"

namespace {

using namespace kelvaro::platform::keys;

struct HotKey {
  std::uint16_t key;
  hotkey_func func;
  std::uint16_t return_key;  // handed on after the function, 0: none
};

constexpr HotKey kFieldKeys[] = {
    {kTab, get_key, 0},
    {kCtrlR, edit_key_hit, 0},
    {kCtrlL, page_eject, 0},
};

constexpr HotKey kRollKeys[] = {
    {kPgUp, paper_back, 0},
    {kPgDn, paper_forward, 0},
    {kWheelUp, wheel_back, 0},
    {kWheelDown, wheel_forward, 0},
};

// The keys go on to the field, which ignores them and puts the cursor where
// the line has put it.
constexpr HotKey kLineKeys[] = {
    {kF5, centre_line, kF5},
    {kF6, flush_right, kF6},
};

// In the order of HotKeys.
static_assert(static_cast<std::size_t>(HotKeys::line) + 1 == kHotKeyGroups);
constexpr std::array<std::span<const HotKey>, kHotKeyGroups> kGroups = {kFieldKeys, kRollKeys,
                                                                        kLineKeys};

std::span<const HotKey> keys_of(HotKeys group) {
  return kGroups[static_cast<std::size_t>(group)];
}

}  // namespace

void attach_keys(HotKeys group) {
  for (const HotKey& k : keys_of(group)) setonkey(k.key, k.func, k.return_key);
}

bool detach_keys(HotKeys group) {
  bool attached = false;
  for (const HotKey& k : keys_of(group)) attached = setonkey(k.key, nullptr, 0) == 0 || attached;
  return attached;
}

KeysAside set_keys_aside() {
  KeysAside aside;
  for (std::size_t g = 0; g < kHotKeyGroups; ++g)
    aside.attached[g] = detach_keys(static_cast<HotKeys>(g));
  return aside;
}

void put_keys_back(const KeysAside& aside) {
  for (std::size_t g = 0; g < kHotKeyGroups; ++g)
    if (aside.attached[g]) attach_keys(static_cast<HotKeys>(g));
}
