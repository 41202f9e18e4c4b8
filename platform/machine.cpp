#include "platform/machine.hpp"

#include <cassert>

namespace kelvaro::platform {

namespace {
Screen g_screen;
Backend* g_backend = nullptr;
}  // namespace

Screen& screen() {
  return g_screen;
}

Backend& backend() {
  assert(g_backend != nullptr);
  return *g_backend;
}

void set_backend(Backend* b) {
  g_backend = b;
}
bool has_backend() {
  return g_backend != nullptr;
}

std::uint16_t wait_key() {
  Backend& b = backend();
  if (!b.key_waiting()) b.present(g_screen);
  return b.read_key();
}

bool key_waiting() {
  return backend().key_waiting();
}

bool last_key_pasted() {
  return backend().last_key_pasted();
}

void wait_input() {
  Backend& b = backend();
  if (b.key_waiting()) return;
  b.present(g_screen);
  b.wait_input();
}

}  // namespace kelvaro::platform
