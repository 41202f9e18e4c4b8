// Turning the cell screen into the bytes that bring a terminal up to date:
// which cells changed, the glyphs, the colours and the hardware cursor. Pure
// computation; the terminal backend does the I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.hpp"

namespace kelvaro::platform {

enum class ColourMode : std::uint8_t {
  kAnsi16,      // the 16 ANSI colours, intense foregrounds as 90-97
  kTrueColour,  // the VGA palette exactly, in 24-bit colour
  kMono,        // no colour: reverse video, bold, underline and blink only
};

struct TerminalProfile {
  ColourMode colour = ColourMode::kAnsi16;
  bool utf8 = true;  // glyphs as UTF-8; otherwise their ASCII stand-ins
  friend bool operator==(const TerminalProfile&, const TerminalProfile&) = default;
};

// True for a TERM that shows no colours: unset or empty, dumb, the DEC VT
// terminals (vt52, vt100, vt220...), and names ending in -m or -mono.
bool term_lacks_colour(std::string_view term);

// The profile for the given environment values (each may be null) and for
// whether the locale's character set is UTF-8.
TerminalProfile choose_profile(const char* term, const char* colorterm, const char* no_color,
                               bool utf8_locale);

// The SGR parameters that select a PC attribute from scratch (after SGR 0),
// without the leading CSI and the final 'm', e.g. "0;97;44".
std::string sgr_parameters(std::uint8_t attr, ColourMode mode);

class FrameEncoder {
 public:
  explicit FrameEncoder(TerminalProfile profile = {}) : profile_(profile) {}

  [[nodiscard]] const TerminalProfile& profile() const { return profile_; }

  // Forget what the terminal shows: the next frame sends every cell and the
  // cursor state again. With clear, it first resets the attributes and clears
  // the whole terminal (for a terminal that shows something else, or is larger
  // than the screen); without, the terminal is known to be blank.
  void invalidate(bool clear = true);

  // Append the bytes that turn the terminal from the previous frame into this
  // one. Cell contents only ever go out as glyphs, never as control bytes.
  void encode(const Screen& screen, std::string& out);
  std::string encode(const Screen& screen) {
    std::string out;
    encode(screen, out);
    return out;
  }

 private:
  void move_to(const Screen& screen, int row, int col, std::string& out);
  void set_attr(std::uint8_t attr, std::string& out);
  void put_glyph(std::uint8_t ch, std::string& out) const;
  [[nodiscard]] std::size_t glyph_size(std::uint8_t ch) const;

  TerminalProfile profile_;
  Screen shown_{};      // what the terminal shows, when known
  bool known_ = false;  // false: everything goes out on the next frame
  bool clear_ = true;   // clear the terminal before the next full frame
  int row_ = -1;        // where the terminal's cursor is; -1: not known
  int col_ = -1;
  int attr_ = -1;     // the attribute that the terminal writes with; -1: not known
  int visible_ = -1;  // hardware cursor shown (1) or hidden (0); -1: not known
  int shape_ = -1;    // DECSCUSR shape in force; -1: not known
};

// The bytes that replace the terminal's contents with a short notice, centred
// on a terminal of rows x cols that is too small for the screen. The caller
// invalidates its encoder afterwards.
std::string too_small_notice(int rows, int cols);

}  // namespace kelvaro::platform
