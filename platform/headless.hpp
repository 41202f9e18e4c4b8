// A backend without a terminal, for tests: keys come from a script, and the
// screen is read back cell by cell.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.hpp"

namespace kelvaro::platform {

// Thrown from read_key when the script has run out and the program has not
// left after several Esc keys: the run ends instead of hanging.
struct ScriptExhausted {};

class HeadlessBackend final : public Backend {
 public:
  struct Options {
    bool mono = false;
    // Esc keys delivered after the script has run out, before giving up.
    int esc_after_script = 8;
    // Whether the machine has a mouse.
    bool mouse = false;
  };

  HeadlessBackend() : HeadlessBackend(Options{}) {}
  explicit HeadlessBackend(Options options);

  // One key, typed when the program next waits for a key.
  HeadlessBackend& type(std::uint16_t key);
  // Several keys, typed one per wait.
  HeadlessBackend& type(const std::vector<std::uint16_t>& keys);
  // Characters typed one per wait, as the keyboard sends them (no scan code).
  HeadlessBackend& type_text(const char* text);
  // Keys that arrive together at the next wait (type-ahead).
  HeadlessBackend& type_ahead(const std::vector<std::uint16_t>& keys);
  // One key typed gap_ms after the keys before it arrived: the clock in use
  // (platform/clock.hpp) lets that time pass first, so that a test's clock
  // lets it go by at once. When the program's wait watches something that is
  // ready already, or whose time is up before the key, the wait ends for it
  // first, and the key comes later.
  HeadlessBackend& type_after(long gap_ms, std::uint16_t key);
  // Text pasted into the terminal: its characters arrive together at the next
  // wait, marked as pasted, each line end as Enter; once they are read, the
  // paste's end. Bytes from 0x80 on are code page 437 characters, which come
  // as the key decoder gives them (scan code 0).
  HeadlessBackend& paste(const std::string& text);
  // Mouse reports that arrive together at the next wait.
  HeadlessBackend& mouse(const std::vector<MouseEvent>& events);
  // The real pointer moved to a cell.
  HeadlessBackend& mouse_move(int row, int col);
  // A button pressed and released where the pointer is.
  HeadlessBackend& click(int button);
  // Notches of the wheel where the pointer is: less than 0 up, more than 0
  // down, one report per notch.
  HeadlessBackend& wheel(int notches);
  // A check run when the program next waits for a key, before the next key
  // arrives; it sees the screen as presented.
  HeadlessBackend& at_wait(std::function<void(const Screen&)> fn);
  // The user types nothing for a while: the program's waits block on what
  // they watch besides the keyboard (a descriptor, a time limit), at most
  // `limit_ms` in all. A wait that ends at its own time limit leaves the
  // rest of the pause to the program's next wait; the pause ends when what
  // is watched is ready or its time is used up. It waits through the clock
  // in use (platform/clock.hpp), so that a test's clock can let the time go
  // by at once. A wait that watches nothing lets the pause pass at once.
  HeadlessBackend& idle(int limit_ms = 20000);
  // Called whenever the program waits with the script run out, with the
  // screen as presented: it adds the next steps (type, mouse, at_wait ...).
  // When it adds none, the script has ended and the Esc keys follow.
  HeadlessBackend& generate(std::function<void(const Screen&)> fn);

  [[nodiscard]] bool monochrome() const override { return options_.mono; }
  void present(const Screen& screen) override;
  bool key_waiting() override;
  std::uint16_t read_key() override;
  [[nodiscard]] bool last_key_pasted() const override { return last_pasted_; }
  // When the key read last arrived: the clock's time at the wait it came in.
  [[nodiscard]] long last_key_time() const override { return last_time_; }
  // The keys that have arrived and are not read yet.
  std::size_t gather_input() override { return arrived_.size(); }
  void shutdown() override { shut_down_ = true; }
  [[nodiscard]] bool mouse_available() const override { return options_.mouse; }
  void set_mouse_reporting(bool on) override { mouse_reporting_ = on; }
  bool next_mouse_event(MouseEvent& event) override;
  bool wait_input(const Watch& watch, bool mouse_too) override;

  // What the program's current (or last) wait watched besides the keyboard.
  [[nodiscard]] const Watch& watch() const { return watch_; }

  // Each bell sounded: the cursor of the screen it went out with.
  void bell() override { bell_ = true; }
  [[nodiscard]] const std::vector<Cursor>& bells() const { return bells_; }

  // The holds of the input after shutdown (while the program waits for the
  // printer command), and for each one ended whether what was typed
  // meanwhile was thrown away.
  void hold_input() override { ++holds_; }
  void release_input(bool discard) override { releases_.push_back(discard); }
  [[nodiscard]] int holds() const { return holds_; }
  [[nodiscard]] const std::vector<bool>& releases() const { return releases_; }

  [[nodiscard]] int presents() const { return presents_; }
  [[nodiscard]] bool shut_down() const { return shut_down_; }
  [[nodiscard]] bool script_done() const {
    return script_.empty() && arrived_.empty() && arrived_mouse_.empty();
  }

 private:
  struct Step {
    std::vector<std::uint16_t> keys;           // typed together
    std::vector<MouseEvent> mouse;             // or mouse reports
    std::function<void(const Screen&)> check;  // or a check
    bool pasted = false;                       // the keys came in a paste
    int idle_ms = -1;                          // or a pause of at most this long
    long gap_ms = 0;                           // the time before the keys come
  };
  struct Arrived {
    std::uint16_t key;
    bool pasted;
    long at;
  };

  // Lets the next step of the script happen.
  void arrive_next();
  // The keys of a paste have all been read.
  [[nodiscard]] bool paste_end_due() const {
    return paste_read_ && (arrived_.empty() || !arrived_.front().pasted);
  }

  Options options_;
  std::deque<Step> script_;
  std::function<void(const Screen&)> generator_;
  std::deque<Arrived> arrived_;
  bool last_pasted_ = false;
  long last_time_ = 0;
  long last_arrival_ = 0;    // when the keys of the step before came
  bool paste_read_ = false;  // keys of a paste read since its end was given
  std::deque<MouseEvent> arrived_mouse_;
  std::vector<Cursor> bells_;
  bool bell_ = false;
  int pointer_row_ = 12;
  int pointer_col_ = 40;
  int presents_ = 0;
  int holds_ = 0;
  std::vector<bool> releases_;
  bool mouse_reporting_ = false;
  int esc_left_;
  bool shut_down_ = false;
  Watch watch_;
};

}  // namespace kelvaro::platform
