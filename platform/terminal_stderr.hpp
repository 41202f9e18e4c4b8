// Standard error held back while the alternate screen is up: when it is a
// terminal, what is written to it goes to a file in memory (a report written
// on the alternate screen would be wiped with it) and is shown on that
// terminal when it is given back.
//
// The capture keeps at most kStderrKept bytes; what is written past them is
// let go and only counted, and the count is said after the rest. It owns
// only what it took: standard error is taken only while it is still the
// terminal noted when the backend opened, and is put back only while it is
// still the capture (a descriptor that someone put there meanwhile stays);
// what was captured goes to that terminal either way. One file in memory
// serves every backend of the process.
#pragma once

#include <cstddef>

namespace kelvaro::platform::terminal_detail {

// What the capture keeps: far more than any report, little enough memory.
inline constexpr std::size_t kStderrKept = std::size_t{16} << 20;

class StderrCapture {
 public:
  // When standard error is a terminal: makes the file in memory, unless it
  // is made already, and notes that terminal as the one to give standard
  // error back to. Called with every handled signal blocked.
  void prepare();
  // Standard error into the file, while it is the terminal noted.
  // Async-signal-safe.
  void capture() const;
  // Lets go of what was written past the bound, keeping its count. Called
  // with each frame while the screen is up.
  void trim() const;
  // Standard error back to the terminal noted, while it is the capture; what
  // was written to the capture meanwhile is shown on that terminal (up to
  // the bound, then how much more there was), and the file is emptied.
  // Async-signal-safe.
  void release() const;

 private:
  // What was written to the file so far, shown on the terminal noted; the
  // file is emptied. Async-signal-safe.
  void show() const;

  int saved_ = -1;    // the terminal that standard error was taken from
  int capture_ = -1;  // the file in memory
};

// The process's capture. Async-signal-safe.
StderrCapture& stderr_capture();

}  // namespace kelvaro::platform::terminal_detail
