// The backend over a real terminal: raw mode and the alternate screen, only the
// changed cells sent just before the program waits, keys and mouse reports
// waited for in the kernel, and the terminal given back clean (its keyboard,
// paste and mouse modes too) on exit, on fatal signals and on crashes.
//
// Its files, one per concern: terminal_lifetime.cpp opens the backend, takes
// the terminal over and gives it back on shutdown and at exit, and holds the
// input while the program waits at its end;
// terminal_signals.cpp the signal handlers and their stack, which give it
// back on every other way out; terminal_suspend.cpp stopping and going on
// again; terminal_stderr.cpp standard error held back while the alternate
// screen is up; terminal_probes.cpp what the environment tells (locale,
// colours, the mouse rule); terminal_tty.cpp the terminal's settings and
// size; terminal_input.cpp waits for keys, the Esc timing and the resizes;
// terminal_output.cpp the frames, the bell and the mode strings. What they
// share with the signal handlers is one record (terminal_state.hpp) that the
// backend owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.hpp"
#include "platform/terminal_frame.hpp"
#include "platform/terminal_keys.hpp"

namespace kelvaro::platform {

namespace terminal_detail {
struct TerminalState;
}  // namespace terminal_detail

class TerminalBackend;

// What opening the terminal gave: the backend, or why there is none.
struct TerminalOpening {
  std::unique_ptr<TerminalBackend> backend;  // null when the terminal cannot be used
  std::string error;                         // then: one line for standard error, without a newline
  int status = 0;                            // and the exit status to end with
};

class TerminalBackend final : public Backend {
 public:
  // Take over the terminal of standard input and output. Refused (nothing is
  // written to the terminal) when either is not a terminal, or as below.
  static TerminalOpening open();
  // Take over the terminal that sends on in and shows what is written to out
  // (the same descriptor for a terminal). The raw mode is set only when in is
  // a terminal; a pipe or socket is read and written as it is. Refused
  // (nothing written) when the terminal is smaller than 80 x 25 or when a
  // terminal backend is open already. Colours, glyphs and monochrome follow
  // TERM, COLORTERM, NO_COLOR and the locale's character set. Both descriptors
  // stay the caller's: they are not closed.
  static TerminalOpening open(int in, int out);

  ~TerminalBackend() override;

  [[nodiscard]] bool monochrome() const override {
    return encoder_.profile().colour == ColourMode::kMono;
  }
  void present(const Screen& screen) override;
  bool key_waiting() override;
  std::uint16_t read_key() override;
  [[nodiscard]] bool last_key_pasted() const override { return keys_.last_pasted(); }
  [[nodiscard]] long last_key_time() const override { return keys_.last_time(); }
  std::size_t gather_input() override;
  // Blocks in the kernel until a key has been decoded (or, with mouse_too, a
  // mouse report has come), or until the watch ends the wait.
  bool wait_input(const Watch& watch, bool mouse_too) override;
  // A mouse unless KLVO_MOUSE is "0" (or, inside GNU screen, unless it is set
  // to something else); its reports are the terminal's SGR
  // reports with every motion (modes 1003 and 1006).
  [[nodiscard]] bool mouse_available() const override { return mouse_ok_; }
  void set_mouse_reporting(bool on) override;
  bool next_mouse_event(MouseEvent& event) override;
  void shutdown() override;
  void hold_input() override;
  // Ctrl-C wakes it through the wake pipe, from the signal handler.
  bool wait_held(const Watch& watch) override;
  void release_input(bool discard) override;
  void bell() override { bell_ = true; }

  [[nodiscard]] const TerminalProfile& profile() const { return encoder_.profile(); }

 private:
  TerminalBackend(std::unique_ptr<terminal_detail::TerminalState> state, TerminalProfile profile,
                  int rows, int cols, bool mouse);

  // Resizes and continues noted by the signal handlers; true when the terminal
  // must be drawn again.
  bool take_events();
  // Draw the notice or the last frame again, everything.
  void repaint();
  void send(const std::string& bytes);
  // Block in the kernel until a key has been decoded (or, with mouse_too, a
  // mouse report has come), repainting after resizes and continues
  // meanwhile; false when the watch ends the wait first. Ends the run when
  // the terminal has gone away.
  bool wait_for(bool mouse_too, const Watch& watch = {});
  // Read what the terminal has sent; false when it has gone away.
  bool read_input();
  [[nodiscard]] bool too_small() const { return rows_ < kRows || cols_ < kCols; }
  void drop_unseen_input();

  // What the signal handlers share with the backend: the descriptors, the
  // settings and the events they note.
  std::unique_ptr<terminal_detail::TerminalState> state_;
  FrameEncoder encoder_;
  KeyDecoder keys_;
  bool mouse_ok_;
  Screen last_{};  // the last frame presented
  bool has_last_ = false;
  bool notice_shown_ = false;
  bool bell_ = false;  // a bell to send with the next present
  bool shut_down_ = false;
  int rows_;
  int cols_;
  long last_input_ = 0;  // when the terminal last sent something (now_ms)
};

}  // namespace kelvaro::platform
