// A terminal emulator in memory (libvterm): bytes in, cells and cursor out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

namespace kelvaro::testing {

struct EmulatedCell {
  char32_t ch = ' ';  // blank cells read as a space
  int fg = -1;        // palette index, or -1 for the default colour
  int bg = -1;
  std::uint32_t fg_rgb = 0;  // as shown, 0xRRGGBB
  std::uint32_t bg_rgb = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

class Emulator {
 public:
  // Without alt_screen, the alternate screen modes are ignored (as by GNU
  // screen by default).
  Emulator(int rows, int cols, bool alt_screen = true);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The bytes a terminal receives. xterm's save and restore of private modes
  // (CSI ? Pm s, CSI ? Pm r) is done here for the modes libvterm knows.
  void write(std::string_view bytes);
  void resize(int rows, int cols);

  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] int cols() const { return cols_; }
  [[nodiscard]] EmulatedCell cell(int row, int col) const;
  // The characters of a row as UTF-8, trailing blanks kept.
  [[nodiscard]] std::string row_text(int row) const;
  [[nodiscard]] std::string row_text(int row, int col, int width) const;
  // Every row's characters, top to bottom.
  [[nodiscard]] std::vector<std::string> all_rows() const;
  [[nodiscard]] bool contains(std::string_view text) const;

  [[nodiscard]] int cursor_row() const;
  [[nodiscard]] int cursor_col() const;
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
  [[nodiscard]] int cursor_shape() const { return cursor_shape_; }  // 1 block, 2 underline
  [[nodiscard]] bool cursor_blink() const { return cursor_blink_; }
  [[nodiscard]] bool alt_screen() const { return alt_screen_; }
  // Mouse reporting: VTERM_PROP_MOUSE_NONE, _CLICK (1000), _DRAG (1002),
  // _MOVE (1003).
  [[nodiscard]] int mouse_mode() const { return mouse_mode_; }
  // A private mode as the terminal reports it: 1 set, 2 reset, 0 unknown.
  int private_mode(int mode);
  // Whether the alternate screen was ever entered.
  [[nodiscard]] bool entered_alt_screen() const { return entered_alt_screen_; }

  // Bytes the emulator answers with (to queries); taken by the caller.
  std::string take_replies();

 private:
  static int on_settermprop(VTermProp prop, VTermValue* value, void* user);
  static void on_output(const char* bytes, size_t len, void* user);
  void feed(std::string_view bytes);

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int cols_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool cursor_blink_ = true;
  bool alt_screen_ = false;
  bool entered_alt_screen_ = false;
  int mouse_mode_ = VTERM_PROP_MOUSE_NONE;
  std::string replies_;
  std::string pending_;             // a sequence cut off at the end of a write
  std::map<int, int> saved_modes_;  // by CSI ? Pm s
};

// A character as UTF-8.
std::string utf8(char32_t cp);

}  // namespace kelvaro::testing
