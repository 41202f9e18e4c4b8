// The clock the program's waits are timed by, and the waits themselves.
//
// Everything in the program that waits with a time limit, or tells how long
// something has taken, goes through here: the time (milliseconds on a clock
// that only goes forward), poll(2) with a time limit, and a pause. The
// system's clock is in use unless another is put in its place; a test puts
// its own there to see the time limit each wait asks the kernel for and to
// let time pass without waiting for it.
//
// The waits are safe in a signal handler as long as the clock's are (the
// system's are).
#pragma once

#include <poll.h>

namespace kelvaro::platform {

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  // Milliseconds since some moment in the past.
  virtual long now_ms() = 0;
  // As poll(2): at most timeout_ms (-1: no limit) for one of the descriptors.
  virtual int poll(pollfd* fds, nfds_t count, int timeout_ms) = 0;
  // ms milliseconds, however many signals come meanwhile.
  virtual void pause(long ms) = 0;
  // Time that goes by outside the program, as a scripted typist's pause
  // between two keys: the system's clock waits it out as pause does; a
  // test's moves on at once.
  virtual void let_pass(long ms) { pause(ms); }
};

// Puts a clock in place of the one in use (nullptr: the system's) and returns
// the one it replaces.
Clock* set_clock(Clock* clock);

// The clock in use: its time, its poll and its pause.
long now_ms();
int poll_fds(pollfd* fds, nfds_t count, int timeout_ms);
void pause_ms(long ms);
void let_pass_ms(long ms);

}  // namespace kelvaro::platform
