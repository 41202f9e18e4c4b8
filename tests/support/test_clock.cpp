#include "tests/support/test_clock.hpp"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kelvaro::test {

namespace {

// A program that waits this often in one test waits for ever in the clock's
// time (a loop that nothing ends): the test ends instead of hanging.
constexpr std::size_t kMostWaits = 200000;

}  // namespace

TestClock::TestClock() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  now_ = t.tv_sec * 1000 + t.tv_nsec / 1000000;
  before_ = platform::set_clock(this);
}

TestClock::~TestClock() {
  (void)platform::set_clock(before_);
}

void TestClock::reset() {
  waits_ = Waits::real;
  hook_ = nullptr;
  waits_asked_.clear();
  pauses_.clear();
}

void TestClock::count_one() {
  if (waits_asked_.size() + pauses_.size() < kMostWaits) return;
  (void)std::fprintf(stderr, "TestClock: %zu waits and pauses; the program waits for ever\n",
                     kMostWaits);
  std::abort();
}

int TestClock::poll(pollfd* fds, nfds_t count, int timeout_ms) {
  if (timeout_ms == 0) return ::poll(fds, count, 0);
  count_one();
  waits_asked_.push_back(timeout_ms);
  if (const int ready = ::poll(fds, count, 0); ready != 0) return ready;
  if (hook_) {
    // A copy: the hook may replace itself.
    const Hook hook = hook_;
    if (const std::optional<int> answer = hook(fds, count, timeout_ms)) return *answer;
  }
  if (timeout_ms < 0 || waits_ == Waits::arrive) return ::poll(fds, count, -1);
  if (waits_ == Waits::expire) {
    now_ += timeout_ms;
    return 0;
  }
  const int ready = ::poll(fds, count, timeout_ms);
  if (ready == 0) now_ += timeout_ms;
  return ready;
}

void TestClock::pause(long ms) {
  count_one();
  pauses_.push_back(ms);
  if (waits_ == Waits::real) {
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
  now_ += ms;
}

}  // namespace kelvaro::test
