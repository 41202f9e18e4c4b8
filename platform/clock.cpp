/*
 * Routes time readings, polling and sleeps through one replaceable Clock, which is the system's
 * own until set_clock installs another.
 */
#include "platform/clock.hpp"

#include <time.h>

#include <cerrno>

namespace kelvaro::platform {

namespace {

class SystemClock final : public Clock {
 public:
  long now_ms() override {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
  }
  int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
    return ::poll(fds, count, timeout_ms);
  }
  void pause(long ms) override {
    // nanosleep wants nanoseconds below one second, so 1500 ms becomes 1 s and 500000000 ns.
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    // A signal ends the sleep early with EINTR and leaves the remainder in t, so the loop sleeps
    // only what is left.
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
};

SystemClock system_clock;
Clock* in_use = &system_clock;

}  // namespace

Clock* set_clock(Clock* clock) {
  Clock* before = in_use;
  in_use = clock != nullptr ? clock : &system_clock;
  // Null stands for the system clock both ways, so passing the result back restores the previous
  // clock.
  return before == &system_clock ? nullptr : before;
}

long now_ms() {
  return in_use->now_ms();
}

int poll_fds(pollfd* fds, nfds_t count, int timeout_ms) {
  return in_use->poll(fds, count, timeout_ms);
}

void pause_ms(long ms) {
  in_use->pause(ms);
}

void let_pass_ms(long ms) {
  in_use->let_pass(ms);
}

}  // namespace kelvaro::platform
