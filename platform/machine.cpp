/*
 * Forwards the kit's calls to the one registered backend, presenting the shared screen before a
 * wait only when no key is queued, so set_backend must come before any of them.
 */
#include "platform/machine.hpp"

#include <cassert>

#include "platform/clock.hpp"

namespace kelvaro::platform {

namespace {
// The cell screen that the kit draws on, and the backend that shows it.
struct Machine {
  Screen screen;
  // Not owned: nothing here deletes it, so it must outlive its use.
  Backend* backend = nullptr;
};
Machine g_machine;
}  // namespace

Screen& screen() {
  return g_machine.screen;
}

Backend& backend() {
  assert(g_machine.backend != nullptr);
  return *g_machine.backend;
}

void set_backend(Backend* b) {
  g_machine.backend = b;
}
bool has_backend() {
  return g_machine.backend != nullptr;
}

bool Backend::wait_held(const Watch& watch) {
  pollfd pfd{watch.fd, POLLIN, 0};
  (void)poll_fds(&pfd, 1, watch.timeout_ms);
  return true;
}

std::uint16_t wait_key() {
  Backend& b = backend();
  if (!b.key_waiting()) b.present(g_machine.screen);
  return b.read_key();
}

std::optional<std::uint16_t> wait_key(const Watch& watch) {
  Backend& b = backend();
  if (!b.key_waiting()) {
    b.present(g_machine.screen);
    // With false, mouse reports do not end this wait; nullopt means that the watch did.
    if (!b.wait_input(watch, false)) return std::nullopt;
  }
  return b.read_key();
}

bool key_waiting() {
  return backend().key_waiting();
}

bool last_key_pasted() {
  return backend().last_key_pasted();
}

long last_key_time() {
  return backend().last_key_time();
}

std::size_t show_and_gather() {
  Backend& b = backend();
  // Presents even with keys queued, and before gathering, so that the count takes in keys sent
  // while the screen was being drawn.
  b.present(g_machine.screen);
  return b.gather_input();
}

void wait_input() {
  (void)wait_input(Watch{});
}

bool wait_input(const Watch& watch) {
  Backend& b = backend();
  if (b.key_waiting()) return true;
  b.present(g_machine.screen);
  return b.wait_input(watch, true);
}

}  // namespace kelvaro::platform
