// The machine under the window kit: one screen, one keyboard, one mouse and
// one printer, provided by a backend (a real terminal or a headless script).
//
// Layer platform/, the lowest: the cell screen, the key codes, the mouse
// driver, the printer device, files, and the terminal and headless backends.
// It calls only the C++ library and the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/screen.hpp"

namespace kelvaro::platform {

// One report of the terminal's mouse: the real pointer's cell and what the
// buttons did, or one notch of the wheel (turned up, away from the user, or
// down).
struct MouseEvent {
  enum class Kind : std::uint8_t { Move, Press, Release, WheelUp, WheelDown };
  Kind kind = Kind::Move;
  int button = 0;  // 0 left, 1 right, 2 middle
  int row = 0;
  int col = 0;
};

// What a wait for input also ends for, besides the terminal: a descriptor
// that becomes readable (-1: none), and a time limit in milliseconds (-1:
// none).
struct Watch {
  int fd = -1;
  int timeout_ms = -1;
  [[nodiscard]] bool empty() const { return fd < 0 && timeout_ms < 0; }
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
  // scan code << 8 | character. Once the keys of a paste have all been read
  // and the paste is over, keys::kPasteEnd (it counts as waiting).
  virtual std::uint16_t read_key() = 0;
  // Whether the key read last came inside a paste (the terminal's bracketed
  // paste) rather than from typing.
  [[nodiscard]] virtual bool last_key_pasted() const { return false; }
  // When the key read last arrived (now_ms): when the terminal sent it, which
  // is earlier than when it was read while the program was busy.
  [[nodiscard]] virtual long last_key_time() const { return 0; }
  // Takes in, without waiting, what the terminal has sent so far. Returns
  // how many keys wait to be read now: the next that many keys read are
  // those already on their way.
  virtual std::size_t gather_input() { return key_waiting() ? 1 : 0; }

  // Mouse: whether a mouse can be used at all, turning its reports on and
  // off, and the next report without blocking.
  [[nodiscard]] virtual bool mouse_available() const { return false; }
  virtual void set_mouse_reporting(bool /*on*/) {}
  virtual bool next_mouse_event(MouseEvent& /*event*/) { return false; }

  // Wait (blocking in the kernel) until a key is waiting or, with mouse_too,
  // a mouse report has arrived; neither is taken. False instead when `watch`
  // ends the wait first: its descriptor is readable or its time is up.
  virtual bool wait_input(const Watch& watch, bool mouse_too) = 0;

  // Give the device back as it was found (terminal modes, screen). Called once
  // at the end of the run; safe to call twice.
  virtual void shutdown() = 0;

  // Sound the terminal's bell (nothing on the screen); it goes out with the
  // next present.
  virtual void bell() {}

  // After shutdown, while the program still waits for something of its own
  // (the printer command): what the user types is not echoed, and Ctrl-C
  // stops the wait (wait_held). Every way out of the program ends the hold
  // too.
  virtual void hold_input() {}
  // Waits (blocking in the kernel) until `watch` ends the wait: its
  // descriptor is readable or its time is up. False instead, at once, when
  // the user has stopped waiting with Ctrl-C during the hold (before this
  // wait began, too). Without a hold only the watch ends it.
  virtual bool wait_held(const Watch& watch);
  // Ends the hold; with `discard`, what the user typed since shutdown is
  // thrown away, so that it is not left for the shell.
  virtual void release_input(bool /*discard*/) {}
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
// Keys that follow each other by less than this are one run of typing: a key
// after a pause at least this long is one typed for what the screen shows.
inline constexpr long kTypingRunMs = 1000;

// Whether the key read last by wait_key was pasted, and when it arrived.
bool last_key_pasted();
long last_key_time();
// Shows the screen as it stands now, then takes in what the terminal has sent
// so far. Returns how many keys wait to be read: the next that many keys read
// were on their way before the screen could be seen.
std::size_t show_and_gather();
// Present the screen and wait until a key or a mouse report is there.
void wait_input();
// The same two waits, ended early by `watch`: then no key, and false.
std::optional<std::uint16_t> wait_key(const Watch& watch);
bool wait_input(const Watch& watch);

// Thrown to end the program's run with an exit status (the run wrapper
// catches it; the process itself is ended by the caller of the run).
struct ProgramExit {
  int status = 0;
};

}  // namespace kelvaro::platform
