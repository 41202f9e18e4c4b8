// Turning the bytes that a terminal sends for keys and mouse reports into PC
// key codes (scan code << 8 | character) and mouse events.
//
// Understood: printable ASCII and the control characters; ESC followed by a
// character (Alt); the cursor, editing and function keys as xterm, vt220,
// rxvt, the Linux console, screen and tmux send them, with xterm's modifier
// parameter and rxvt's modified forms; the kitty keyboard protocol (CSI u) and
// xterm's modifyOtherKeys form; UTF-8; bracketed paste; SGR, urxvt and X10
// mouse reports. Anything else that begins with ESC is read to its end and
// dropped whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "platform/utf8.hpp"

namespace kelvaro::platform {

class KeyDecoder {
 public:
  // Bytes of a sequence kept at most; a longer one is read to its end and
  // dropped.
  static constexpr std::size_t kMaxSequence = 64;
  // Mouse reports kept at most until they are taken; the oldest go first.
  static constexpr std::size_t kMaxMouseEvents = 256;

  // utf8: bytes of 0x80 and above are read as UTF-8 and become the code page
  // 437 character of the same glyph; otherwise they are dropped. erase: the
  // terminal's erase character (termios VERASE), which is Backspace; the other
  // of 0x08 and 0x7F is Ctrl-Backspace.
  explicit KeyDecoder(bool utf8 = true, std::uint8_t erase = 0x7F);

  // `at`: when the bytes came (now_ms); the keys they finish carry it.
  void feed(std::string_view bytes, long at = 0);

  [[nodiscard]] bool has_key() const { return !keys_.empty(); }
  [[nodiscard]] std::size_t waiting() const { return keys_.size(); }
  std::uint16_t pop_key();

  // Drops the keys and mouse reports decoded so far; a sequence in progress
  // is kept.
  void discard() {
    keys_.clear();
    mouse_.clear();
  }

  // Mouse reports are decoded only while this is on; otherwise they are
  // dropped, and turning it off drops those decoded and not taken yet.
  void set_mouse_decoding(bool on);
  [[nodiscard]] bool has_mouse() const { return !mouse_.empty(); }
  bool next_mouse(MouseEvent& event);

  // True when the input so far ends inside something that more bytes may
  // complete: a lone ESC, a sequence, a UTF-8 character.
  [[nodiscard]] bool pending() const { return state_ != State::kGround; }
  // The rest did not come in time. A lone ESC was the Esc key, ESC with a
  // sequence's first byte the Alt key with that character; anything longer
  // is dropped.
  void expire();

  // Whether the key popped last came inside a bracketed paste.
  [[nodiscard]] bool last_pasted() const { return last_pasted_; }
  // When the bytes that finished the key popped last came.
  [[nodiscard]] long last_time() const { return last_time_; }
  // Whether a paste has ended and its last key has been popped, the end not
  // yet taken: the paste's keys are all there were. A paste that follows
  // before its end is taken continues it.
  [[nodiscard]] bool paste_end_due() const {
    return paste_popped_ && !paste_ && (keys_.empty() || !keys_.front().pasted);
  }
  // Takes the end of a paste when it is due; true when it was.
  bool take_paste_end();

  // The terminal's suspend character (termios VSUSP), or -1, and whether it
  // suspends the program (asked each time it is typed; empty: it does).
  // Typed outside a paste, as the byte itself or as a key sequence that makes
  // the same control character (kitty's CSI 122;5u and xterm's CSI 27;5;122~
  // for Ctrl-Z, also with Shift or Caps Lock), it makes no key but asks for
  // the program to be suspended, which take_suspend reports once; when it
  // does not suspend, it is the ordinary key.
  void set_suspend_char(int c, std::function<bool()> suspends = {}) {
    suspend_ = c;
    suspends_ = std::move(suspends);
  }
  bool take_suspend();

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,        // after ESC (two with alt_prefix_)
    kCsi,           // ESC [ ...
    kSs3,           // ESC O ...
    kLinuxF,        // ESC [ [ : the Linux console's F1-F5
    kX10Mouse,      // ESC [ M and three bytes
    kString,        // OSC, DCS, APC, PM, SOS: up to BEL or ESC backslash
    kStringEscape,  // ESC inside a string
    kUtf8           // inside a multi-byte character
  };

  void byte(std::uint8_t b);
  void ground(std::uint8_t b);
  void escape(std::uint8_t b);
  void sequence(std::uint8_t b);
  void linux_f(std::uint8_t b);
  void x10_mouse(std::uint8_t b);
  void string_byte(std::uint8_t b);
  void string_escape(std::uint8_t b);
  void utf8_start(std::uint8_t b, bool alt);
  void utf8(std::uint8_t b);
  void control(std::uint8_t b);
  // The parameters of a CSI or SS3 sequence.
  struct Params;
  void finish_csi(std::uint8_t final_byte);
  // The shapes of CSI sequence that finish_csi tells apart.
  void sgr_mouse(const Params& p, std::uint8_t final_byte);
  void urxvt_mouse(const Params& p);
  void kitty_sequence(const Params& p);
  void modify_other_keys(const Params& p);
  void numbered_key(const Params& p, std::uint8_t final_byte);
  void letter_key(const Params& p, std::uint8_t final_byte);
  void finish_ss3(std::uint8_t final_byte);
  void finish_linux(std::uint8_t final_byte);
  void text_key(char32_t code, int mods, char32_t shifted);
  void kitty_key(char32_t code, int mods, char32_t shifted);
  // X10 and urxvt reports mark a release by button bits 3; SGR reports by
  // their final 'm'.
  enum class MouseForm : std::uint8_t { kOld, kSgrPress, kSgrRelease };
  void mouse_report(int code, int x, int y, MouseForm form);
  // Alt, when the sequence came after a second ESC.
  [[nodiscard]] int alt() const;
  void emit(std::uint16_t key);
  // Whether the control character c, typed outside a paste, suspends the
  // program; if so the suspend is asked for.
  bool suspend_on(int c);
  void push_key(std::uint16_t key);
  void push_mouse(const MouseEvent& event);
  void to_ground();

  bool utf8_;
  std::uint8_t erase_;
  bool mouse_decoding_ = false;
  State state_ = State::kGround;
  bool alt_prefix_ = false;      // ESC ESC: Alt with what follows
  std::uint8_t introducer_ = 0;  // the byte after ESC that began the sequence
  bool overlong_ = false;        // more than kMaxSequence bytes, or bytes no sequence holds
  std::size_t length_ = 0;
  char buffer_[kMaxSequence] = {};
  // The UTF-8 character in progress.
  Utf8Decoder utf8_decoder_;
  bool utf8_alt_ = false;
  // Bracketed paste.
  bool paste_ = false;
  bool paste_cr_ = false;  // the last pasted byte was CR
  int x10_have_ = 0;
  std::uint8_t x10_[3] = {};
  int x10_button_ = 0;  // the button last pressed, for X10 releases
  int suspend_ = -1;
  std::function<bool()> suspends_;
  bool suspend_asked_ = false;
  struct DecodedKey {
    std::uint16_t code;
    bool pasted;
    long at;
  };
  std::deque<DecodedKey> keys_;
  long fed_at_ = 0;  // when the bytes fed last came
  bool last_pasted_ = false;
  long last_time_ = 0;
  bool paste_popped_ = false;  // keys of a paste popped since its end was last taken
  std::deque<MouseEvent> mouse_;
};

}  // namespace kelvaro::platform
