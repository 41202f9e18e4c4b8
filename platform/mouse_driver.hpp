// The mouse driver over the backend's mouse reports.
//
// A terminal cannot move the real pointer, so the driver keeps a virtual
// pointer of its own: goto_cell() places it, and each report moves it by the
// real pointer's displacement since the report before.
#pragma once

namespace kelvaro::platform {

class MouseDriver {
 public:
  // Whether the machine has a mouse; turns its reports on when it has.
  bool detect();
  void disable();
  [[nodiscard]] bool present() const { return present_; }

  void goto_cell(int row, int col);
  // The virtual pointer's cell and which buttons are down (bit 0 left,
  // bit 1 right, bit 2 middle).
  void status(int& row, int& col, int& buttons);
  // Releases of a button since it was last asked; asking resets the count.
  int releases(int button);
  // Forgets every press and release counted so far, and the wheel's notches.
  void clear_buttons();
  // The cell where the real pointer was when a button was last released;
  // false when it has not been released since the buttons were last cleared.
  bool release_cell(int button, int& row, int& col);
  // The oldest wheel notch not taken yet: -1 turned up, 1 turned down, 0 none;
  // row and col are the real pointer's cell at the notch.
  int take_wheel(int& row, int& col);
  // Wheel notches kept at most until they are taken; later ones are dropped.
  static constexpr int kMaxWheelNotches = 32;

  void reset();

 private:
  void pump();

  bool present_ = false;
  int row_ = 0;
  int col_ = 0;
  int buttons_ = 0;
  int released_[3] = {0, 0, 0};
  bool release_seen_[3] = {false, false, false};
  int release_row_[3] = {0, 0, 0};
  int release_col_[3] = {0, 0, 0};
  struct Notch {
    int turn;
    int row;
    int col;
  };
  Notch wheel_[kMaxWheelNotches] = {};
  int wheel_first_ = 0;
  int wheel_count_ = 0;
  bool have_real_ = false;
  int real_row_ = 0;
  int real_col_ = 0;
};

MouseDriver& mouse();

}  // namespace kelvaro::platform
