// A clock that the test moves, in place of the system's for the program's
// waits (platform/clock.hpp). Each wait is noted with the time limit it asks
// the kernel for; what is ready already ends it at once; otherwise the test
// says how it ends: in real time, timed out at once, or when what it waits
// for comes. The clock's time moves only by the time limits of the waits
// that time out, by the pauses, by the time a script lets pass and by
// advance(): a verdict taken on it never
// depends on how fast the machine is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.hpp"

namespace kelvaro::test {

class TestClock final : public platform::Clock {
 public:
  // How a wait with a time limit ends when nothing is ready as it starts.
  enum class Waits : std::uint8_t {
    real,    // as the system's, up to its limit; one that times out moves the clock by it
    expire,  // at once, timed out: the clock moves on by its limit
    arrive,  // once what it waits for comes, however long that takes: the clock stands still
  };
  // Called at each wait that nothing ends at once, with what it watches and
  // its time limit, before it is answered: it may change the world (write a
  // file, raise a signal) or the way of waiting. A number it returns ends
  // the wait as poll(2) would with that many descriptors ready (it sets their
  // revents); nothing, and the wait ends as `waits` says.
  using Hook = std::function<std::optional<int>(pollfd* fds, nfds_t count, int timeout_ms)>;

  // In place from here to the end of its life, its time going on from the
  // system's.
  TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  ~TestClock() override;

  long now_ms() override { return now_; }
  int poll(pollfd* fds, nfds_t count, int timeout_ms) override;
  void pause(long ms) override;
  // A scripted typist's pause: the time moves on at once, in every way of
  // waiting, and no pause is noted.
  void let_pass(long ms) override { now_ += ms; }

  void set_waits(Waits waits) { waits_ = waits; }
  void on_wait(Hook hook) { hook_ = std::move(hook); }
  void advance(long ms) { now_ += ms; }
  // Back to real waits, without a hook, nothing noted.
  void reset();

  // The time limit of every wait asked for (-1: none), in order; a look that
  // asks for none (0) is not a wait and is not noted.
  [[nodiscard]] const std::vector<int>& waits() const { return waits_asked_; }
  // Every pause, in order.
  [[nodiscard]] const std::vector<long>& pauses() const { return pauses_; }

 private:
  void count_one();

  platform::Clock* before_ = nullptr;
  long now_ = 0;
  Waits waits_ = Waits::real;
  Hook hook_;
  std::vector<int> waits_asked_;
  std::vector<long> pauses_;
};

}  // namespace kelvaro::test
