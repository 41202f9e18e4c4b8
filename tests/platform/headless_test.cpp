// The headless backend's pauses (idle), on the test clock: a wait that a
// signal breaks off is made again, and one that fails ends the pause, so
// that a test whose wait cannot be made goes on to its next step instead of
// trying for ever.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/headless.hpp"
#include "tests/support/test_clock.hpp"

namespace kelvaro::platform {
namespace {

TEST(HeadlessPause, AWaitBrokenOffIsMadeAgainAndOneThatFailsEndsThePause) {
  struct Case {
    const char* what;
    int error;               // of the first wait, which fails
    std::vector<int> waits;  // the time limits asked by the first wait for input
    bool key_at_next_wait;   // the key after the pause comes at the next wait
  };
  const Case cases[] = {
      {"a signal: the wait is made again, and the pause goes on", EINTR, {1000, 1000}, false},
      {"a failure: the pause ends there", ENOMEM, {1000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestClock clock;
    clock.set_waits(test::TestClock::Waits::expire);
    clock.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
      if (clock.waits().size() > 1) return std::nullopt;
      errno = c.error;
      return -1;
    });
    HeadlessBackend backend;
    backend.idle(5000).type('a');
    EXPECT_FALSE(backend.wait_input(Watch{-1, 1000}, false));
    EXPECT_EQ(clock.waits(), c.waits);
    EXPECT_EQ(backend.wait_input(Watch{-1, 1000}, false), c.key_at_next_wait);
  }
}

}  // namespace
}  // namespace kelvaro::platform
