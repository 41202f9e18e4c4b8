// The test clock's own rules (tests/support/test_clock.hpp), on which every
// verdict about the program's time limits rests: which waits move its time,
// by how much, and which are noted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "platform/clock.hpp"
#include "tests/support/test_clock.hpp"

namespace kelvaro::test {
namespace {

// A pipe whose read end the waits watch.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void fill() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
  int fds[2] = {-1, -1};
};

TEST(TestClockRules, EachWaitMovesTheTimeAsItsWayOfWaitingSays) {
  using Waits = TestClock::Waits;
  enum class Then : std::uint8_t {
    nothing,   // nothing comes: the wait ends at its limit
    ready,     // ready before the wait starts
    arrives,   // comes once the wait has begun (the hook writes it)
    answered,  // the hook answers for it, with 1
  };
  struct Case {
    const char* what;
    Waits waits;
    int timeout_ms;
    Then then;
    int returned;
    long moved;  // the clock's time after, less before
    int hooked;  // times the hook was called
  };
  const Case cases[] = {
      {"a real wait that times out moves it by its limit", Waits::real, 30, Then::nothing, 0, 30,
       1},
      {"a real wait that was answered does not move it", Waits::real, 60000, Then::arrives, 1, 0,
       1},
      {"a real wait without a limit does not move it", Waits::real, -1, Then::arrives, 1, 0, 1},
      {"an expired wait moves it by its limit at once", Waits::expire, 60000, Then::nothing, 0,
       60000, 1},
      {"an expired wait times out though something comes once it has begun", Waits::expire, 60000,
       Then::arrives, 0, 60000, 1},
      {"a wait for what arrives does not move it", Waits::arrive, 60000, Then::arrives, 1, 0, 1},
      {"what is ready already ends any wait at once", Waits::expire, 60000, Then::ready, 1, 0, 0},
      {"the hook's answer ends the wait", Waits::expire, 60000, Then::answered, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestClock clock;
    const Pipe pipe;
    clock.set_waits(c.waits);
    int hooked = 0;
    clock.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
      ++hooked;
      if (c.then == Then::arrives) pipe.fill();
      if (c.then == Then::answered) return 1;
      return std::nullopt;
    });
    if (c.then == Then::ready) pipe.fill();
    const long before = platform::now_ms();
    pollfd pfd{pipe.fds[0], POLLIN, 0};
    EXPECT_EQ(platform::poll_fds(&pfd, 1, c.timeout_ms), c.returned);
    EXPECT_EQ(platform::now_ms() - before, c.moved);
    EXPECT_EQ(hooked, c.hooked);
    EXPECT_EQ(clock.waits(), std::vector<int>{c.timeout_ms});
  }
}

// A look that asks for no wait is none: not noted, no hook, no time. Pauses
// are noted and move the time by their length; a typist's pause and
// advance() move it without a note.
TEST(TestClockRules, LooksPausesAndTheTypistsPauses) {
  TestClock clock;
  clock.set_waits(TestClock::Waits::expire);
  int hooked = 0;
  clock.on_wait([&](pollfd*, nfds_t, int) -> std::optional<int> {
    ++hooked;
    return std::nullopt;
  });
  const Pipe pipe;
  const long start = platform::now_ms();
  pollfd pfd{pipe.fds[0], POLLIN, 0};
  EXPECT_EQ(platform::poll_fds(&pfd, 1, 0), 0);
  EXPECT_EQ(platform::now_ms(), start);
  EXPECT_TRUE(clock.waits().empty());
  EXPECT_EQ(hooked, 0);

  platform::pause_ms(250);
  platform::let_pass_ms(4000);
  clock.advance(7);
  EXPECT_EQ(platform::now_ms() - start, 4257);
  EXPECT_EQ(clock.pauses(), std::vector<long>{250});
  EXPECT_TRUE(clock.waits().empty());
}

// A clock that keeps no time of its own for a scripted typist's pauses (the
// system's is one) waits them out as pauses: a script run on it types at the
// pace it asks for.
TEST(ClockRules, ATypistsPauseIsAPauseUnlessTheClockSaysOtherwise) {
  struct PausingClock final : platform::Clock {
    long now_ms() override { return 0; }
    int poll(pollfd*, nfds_t, int) override { return 0; }
    void pause(long ms) override { paused.push_back(ms); }
    std::vector<long> paused;
  };
  PausingClock clock;
  platform::Clock* const before = platform::set_clock(&clock);
  platform::let_pass_ms(1500);
  platform::set_clock(before);
  EXPECT_EQ(clock.paused, std::vector<long>{1500});
}

// In place for its life only: then the clock before it is back.
TEST(TestClockRules, InPlaceForItsLifeOnly) {
  TestClock outer;
  outer.advance(1000000);
  {
    TestClock inner;
    inner.advance(-2000000);
    EXPECT_EQ(platform::now_ms(), inner.now_ms());
  }
  EXPECT_EQ(platform::now_ms(), outer.now_ms());
}

}  // namespace
}  // namespace kelvaro::test
