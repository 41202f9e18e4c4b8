// Standard error held back while the alternate screen is up: when it is the
// terminal, what is written to it goes to a file in memory (a report written
// on the alternate screen would be wiped with it) and is shown on the normal
// screen when the terminal is given back. One capture serves the process; its
// two descriptors stay open to its end, since a command started meanwhile
// (the printer's) may still write to the capture after the terminal is given
// back.
#pragma once

namespace kelvaro::platform::terminal_detail {

class StderrCapture {
 public:
  // Makes the file in memory when standard error is a terminal, unless it
  // is made already. Called with every handled signal blocked.
  void prepare();
  // Standard error into the file. Async-signal-safe.
  void capture() const;
  // Standard error back to the terminal, with what was written to it
  // meanwhile. Async-signal-safe.
  void release() const;
  // What was written to the file so far, shown on standard error; the file
  // is emptied. Async-signal-safe.
  void show() const;

 private:
  int saved_ = -1;    // the real standard error
  int capture_ = -1;  // the file in memory
};

// The process's capture. Async-signal-safe.
StderrCapture& stderr_capture();

}  // namespace kelvaro::platform::terminal_detail
