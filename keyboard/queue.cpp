// The pending-key queue: keys the program types for itself, delivered before
// the keyboard and never taken as hot keys.
#include <new>

#include "keyboard/keyboard.hpp"
#include "platform/keycodes.hpp"

int scancode(int c) {
  return kelvaro::platform::pc_scan_code(c);
}

int kbput(std::uint16_t key) {
  auto* node = new (std::nothrow) pending_key{nullptr, nullptr, key};
  if (node == nullptr) return 1;
  pending_key* last = _kbinfo.queue_head;
  while (last != nullptr && last->next != nullptr) last = last->next;
  node->prev = last;
  if (last != nullptr) {
    last->next = node;
  } else {
    _kbinfo.queue_head = node;
  }
  return 0;
}

int kbputs(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (kbput(kelvaro::platform::char_key(static_cast<unsigned char>(*p))) != 0) return 1;
  }
  return 0;
}

void kbclear() {
  free_list(_kbinfo.queue_head);
}
