// The machine under the window kit: one screen, one keyboard, one mouse and
// one printer, provided by a backend (a real terminal or a headless script).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/screen.hpp"

namespace kelvaro::platform {

// What the keyboard and the mouse have produced, as the kit asks for it.
struct MouseReport {
  int row = 0;  // pointer position in text cells
  int col = 0;
  int dy = 0;  // movement since the previous report, in cells
  int dx = 0;
  bool left_released = false;
  bool right_released = false;
};

class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // True when the display shows no colours; the kit then maps attributes to
  // normal, intense and reverse video.
  [[nodiscard]] virtual bool monochrome() const = 0;

  // Show the screen: called just before the program waits for input, so only
  // what changed since the last call needs to go out.
  virtual void present(const Screen& screen) = 0;

  // Keyboard: whether a decoded key is waiting, without blocking.
  virtual bool key_waiting() = 0;
  // Wait (blocking in the kernel) for the next key and return its PC key code,
  // scan code << 8 | character.
  virtual std::uint16_t read_key() = 0;

  // Give the device back as it was found (terminal modes, screen). Called once
  // at the end of the run; safe to call twice.
  virtual void shutdown() = 0;
};

// The screen memory that the kit draws into.
Screen& screen();

// The backend in use; set once before the program starts.
Backend& backend();
void set_backend(Backend* b);
bool has_backend();

// Present the screen and read a key: the one place where the program waits.
std::uint16_t wait_key();
bool key_waiting();

// Thrown to end the program's run with an exit status (the run wrapper
// catches it; the process itself is ended by the caller of the run).
struct ProgramExit {
  int status = 0;
};

}  // namespace kelvaro::platform
