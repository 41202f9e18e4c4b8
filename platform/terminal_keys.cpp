#include "platform/terminal_keys.hpp"

#include <array>

#include "platform/cp437.hpp"
#include "platform/keycodes.hpp"

namespace kelvaro::platform {

namespace {

constexpr std::uint16_t key(int scan, int ch) {
  return static_cast<std::uint16_t>((scan & 0xFF) << 8 | (ch & 0xFF));
}

// A character typed as such: its scan code and itself.
std::uint16_t typed(int ch) {
  return key(pc_scan_code(ch), ch);
}

// Modifiers, as bits.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// xterm's and kitty's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4, and
// Meta 8 (kitty: Super 8, Hyper 16, Meta 32), which count as Alt; Caps Lock
// 64 and Num Lock 128 do not count. -1 when the parameter is no modifier
// parameter.
int modifiers(long param) {
  if (param < 1 || param > 256) return -1;
  const long bits = param - 1;
  int mods = 0;
  if ((bits & 1) != 0) mods |= kShift;
  if ((bits & (2 | 8 | 16 | 32)) != 0) mods |= kAlt;
  if ((bits & 4) != 0) mods |= kCtrl;
  return mods;
}

// The keys whose code the PC's modifiers change, and their codes with none,
// Shift, Ctrl and Alt. With several modifiers, Alt wins over Ctrl and Ctrl over
// Shift.
enum class Pc : std::uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kTab,
  kEnter,
  kBackspace,
  kEsc,
  kNone,
};

struct Forms {
  std::uint16_t plain, shift, ctrl, alt;
};

constexpr Forms function_key(int n) {
  const auto i = static_cast<std::uint16_t>((n - 1) << 8);
  return {static_cast<std::uint16_t>(0x3B00 + i), static_cast<std::uint16_t>(0x5400 + i),
          static_cast<std::uint16_t>(0x5E00 + i), static_cast<std::uint16_t>(0x6800 + i)};
}

constexpr std::array<Forms, 26> kForms = {{
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    function_key(1),
    function_key(2),
    function_key(3),
    function_key(4),
    function_key(5),
    function_key(6),
    function_key(7),
    function_key(8),
    function_key(9),
    function_key(10),
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
}};

std::uint16_t pc_key(Pc k, int mods) {
  if (k == Pc::kNone) return 0;
  const Forms& f = kForms[static_cast<std::size_t>(k)];
  if ((mods & kAlt) != 0) return f.alt;
  if ((mods & kCtrl) != 0) return f.ctrl;
  if ((mods & kShift) != 0) return f.shift;
  return f.plain;
}

Pc function(int n) {
  return static_cast<Pc>(static_cast<int>(Pc::kF1) + n - 1);
}

// The keys of vt220's CSI n ~ (and rxvt's CSI n ^ $ @); shift is set for the
// numbers that xterm calls F13-F20, which rxvt and the Linux console send for
// Shift-F3 to Shift-F10.
Pc tilde_key(long n, int& shift) {
  shift = 0;
  switch (n) {
    case 1:
    case 7:
      return Pc::kHome;
    case 2:
      return Pc::kIns;
    case 3:
      return Pc::kDel;
    case 4:
    case 8:
      return Pc::kEnd;
    case 5:
      return Pc::kPgUp;
    case 6:
      return Pc::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function(static_cast<int>(n) - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function(static_cast<int>(n) - 11);
    case 23:
      return Pc::kF11;
    case 24:
      return Pc::kF12;
    default:
      break;
  }
  shift = kShift;
  switch (n) {
    case 25:
      return Pc::kF3;
    case 26:
      return Pc::kF4;
    case 28:
      return Pc::kF5;
    case 29:
      return Pc::kF6;
    case 31:
      return Pc::kF7;
    case 32:
      return Pc::kF8;
    case 33:
      return Pc::kF9;
    case 34:
      return Pc::kF10;
    default:
      return Pc::kNone;
  }
}

// The keys of the letter forms, CSI 1;m X and SS3 X.
Pc letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return Pc::kUp;
    case 'B':
      return Pc::kDown;
    case 'C':
      return Pc::kRight;
    case 'D':
      return Pc::kLeft;
    case 'H':
      return Pc::kHome;
    case 'F':
      return Pc::kEnd;
    case 'P':
      return Pc::kF1;
    case 'Q':
      return Pc::kF2;
    case 'R':
      return Pc::kF3;
    case 'S':
      return Pc::kF4;
    default:
      return Pc::kNone;
  }
}

// The US keyboard's shifted characters.
constexpr std::string_view kUnshifted = "`1234567890-=[]\\;',./";
constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";

int shifted(int c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  const std::size_t at = kUnshifted.find(static_cast<char>(c));
  return at == std::string_view::npos ? c : kShifted[at];
}

int unshifted(int c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  const std::size_t at = kShifted.find(static_cast<char>(c));
  return at == std::string_view::npos ? c : kUnshifted[at];
}

// Alt with the key that types a printable character: its scan code and no
// character; the digit row, minus and equals have codes of their own.
std::uint16_t alt_code(int c) {
  const int u = unshifted(c);
  if (u == ' ') return 0x3920;
  if (u >= '1' && u <= '9') return key(0x78 + u - '1', 0);
  if (u == '0') return 0x8100;
  if (u == '-') return 0x8200;
  if (u == '=') return 0x8300;
  return key(pc_scan_code(u), 0);
}

// Ctrl with the key that types a printable character: the control character
// and the key's scan code; 0 for the keys that make none.
std::uint16_t ctrl_code(int c) {
  const int u = unshifted(c);
  if (u >= 'a' && u <= 'z') return key(pc_scan_code(u), u - 'a' + 1);
  switch (u) {
    case ' ':
      return 0x3920;
    case '2':
      return 0x0300;
    case '[':
      return 0x1A1B;
    case '\\':
      return 0x2B1C;
    case ']':
      return 0x1B1D;
    case '6':
      return 0x071E;
    case '-':
      return 0x0C1F;
    default:
      return 0;
  }
}

// The parameters of a sequence: an optional private marker, numbers
// separated by ';' with sub-numbers separated by ':', intermediate bytes.
struct Params {
  static constexpr int kMax = 8;
  static constexpr int kSubs = 4;
  static constexpr long kLargest = 9999999;
  char marker = 0;
  bool intermediate = false;
  int count = 0;
  std::array<std::array<long, kSubs>, kMax> value{};
  std::array<int, kMax> subs{};

  // Empty numbers give the fallback.
  [[nodiscard]] long at(int i, long fallback) const { return sub(i, 0, fallback); }
  [[nodiscard]] long sub(int i, int j, long fallback) const {
    if (i >= count || j >= subs[static_cast<std::size_t>(i)]) return fallback;
    const long v = value[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    return v < 0 ? fallback : v;
  }
  [[nodiscard]] bool has_subs() const {
    for (int i = 0; i < count; ++i) {
      if (subs[static_cast<std::size_t>(i)] > 1) return true;
    }
    return false;
  }
};

bool parse(std::string_view body, Params& p) {
  std::size_t i = 0;
  if (!body.empty() && body[0] >= 0x3C && body[0] <= 0x3F) p.marker = body[i++];
  p.count = 1;
  p.subs[0] = 1;
  p.value[0][0] = -1;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    const auto n = static_cast<std::size_t>(p.count - 1);
    if (c >= 0x20 && c <= 0x2F) {
      if (p.intermediate) return false;
      p.intermediate = true;
    } else if (c >= '0' && c <= '9' && !p.intermediate) {
      long& v = p.value[n][static_cast<std::size_t>(p.subs[n] - 1)];
      v = (v < 0 ? 0 : v * 10) + (c - '0');
      if (v > Params::kLargest) return false;
    } else if (c == ':' && !p.intermediate) {
      if (p.subs[n] == Params::kSubs) return false;
      p.value[n][static_cast<std::size_t>(p.subs[n]++)] = -1;
    } else if (c == ';' && !p.intermediate) {
      if (p.count == Params::kMax) return false;
      ++p.count;
      p.subs[n + 1] = 1;
      p.value[n + 1][0] = -1;
    } else {
      return false;  // a parameter after an intermediate byte, or a late private marker
    }
  }
  return true;
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8, std::uint8_t erase)
    : utf8_(utf8), erase_(erase == 0x08 ? std::uint8_t{0x08} : std::uint8_t{0x7F}) {}

std::uint16_t KeyDecoder::pop_key() {
  if (keys_.empty()) return 0;
  const DecodedKey k = keys_.front();
  keys_.pop_front();
  last_pasted_ = k.pasted;
  return k.code;
}

void KeyDecoder::push_key(std::uint16_t key) {
  keys_.push_back(DecodedKey{key, paste_});
}

bool KeyDecoder::take_suspend() {
  const bool asked = suspend_asked_;
  suspend_asked_ = false;
  return asked;
}

void KeyDecoder::take_mouse(bool on) {
  take_mouse_ = on;
  if (!on) mouse_.clear();
}

bool KeyDecoder::next_mouse(MouseEvent& event) {
  if (mouse_.empty()) return false;
  event = mouse_.front();
  mouse_.pop_front();
  return true;
}

void KeyDecoder::emit(std::uint16_t k) {
  // Keys made by sequences inside a paste are not part of it.
  if (k != 0 && !paste_) push_key(k);
}

void KeyDecoder::push_mouse(const MouseEvent& event) {
  if (!take_mouse_) return;
  // The driver follows the pointer's displacement: moves in a row add up to
  // the last of them.
  if (event.kind == MouseEvent::Kind::Move && !mouse_.empty() &&
      mouse_.back().kind == MouseEvent::Kind::Move) {
    mouse_.back() = event;
    return;
  }
  if (mouse_.size() == kMaxMouseEvents) mouse_.pop_front();
  mouse_.push_back(event);
}

void KeyDecoder::to_ground() {
  state_ = State::kGround;
  alt_prefix_ = false;
  introducer_ = 0;
  overlong_ = false;
  length_ = 0;
  continuation_ = 0;
  utf8_alt_ = false;
  x10_have_ = 0;
}

void KeyDecoder::expire() {
  switch (state_) {
    case State::kEscape:
      if (paste_) paste_ = false;  // a paste does not hold ESC: the paste is over
      emit(kKeyEsc);
      if (alt_prefix_) emit(kKeyEsc);
      break;
    case State::kCsi:
    case State::kSs3:
    case State::kString:
      // ESC and one byte: that character with Alt.
      if (length_ == 0 && !overlong_) emit(alt_code(introducer_));
      break;
    default:
      break;  // an unfinished sequence or character: dropped
  }
  to_ground();
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) byte(static_cast<std::uint8_t>(c));
}

void KeyDecoder::byte(std::uint8_t b) {
  switch (state_) {
    case State::kGround:
      ground(b);
      break;
    case State::kEscape:
      escape(b);
      break;
    case State::kCsi:
    case State::kSs3:
      sequence(b);
      break;
    case State::kLinuxF:
      if (b < 0x20 || b == 0x7F) {  // ESC or a control character: this one is dropped
        to_ground();
        byte(b);
      } else {
        const int mods = alt_prefix_ ? kAlt : 0;
        if (b >= 'A' && b <= 'E') emit(pc_key(function(b - 'A' + 1), mods));
        to_ground();
      }
      break;
    case State::kX10Mouse:
      if (b < 0x20) {  // every byte of the report is 32 or more
        to_ground();
        byte(b);
        break;
      }
      x10_[x10_have_++] = b;
      if (x10_have_ == 3) {
        mouse_report(x10_[0] - 32, x10_[1] - 32, x10_[2] - 32, MouseForm::kOld);
        to_ground();
      }
      break;
    case State::kString:
      if (b == 0x07) {
        to_ground();
      } else if (b == 0x1B) {
        state_ = State::kStringEscape;
      } else if (b < 0x20 || b == 0x7F) {
        to_ground();
        byte(b);
      } else {
        length_ = 1;  // something more than the introducer
      }
      break;
    case State::kStringEscape:
      if (b == '\\') {
        to_ground();
      } else {
        // Not the string's end: the ESC begins something new.
        to_ground();
        state_ = State::kEscape;
        byte(b);
      }
      break;
    case State::kUtf8:
      utf8(b);
      break;
  }
}

void KeyDecoder::control(std::uint8_t b) {
  switch (b) {
    case 0x0D:
      push_key(kKeyEnter);
      return;
    case 0x0A:  // Ctrl-Enter
      push_key(0x1C0A);
      return;
    case 0x09:
      push_key(0x0F09);
      return;
    case 0x08:
    case 0x7F:
      push_key(b == erase_ ? 0x0E08 : 0x0E7F);
      return;
    default:
      push_key(typed(b));
      return;
  }
}

void KeyDecoder::ground(std::uint8_t b) {
  const bool after_cr = paste_cr_;
  paste_cr_ = false;
  if (b == 0x1B) {
    state_ = State::kEscape;
  } else if (b >= 0x80) {
    utf8_start(b, false);
  } else if (!paste_) {
    if (suspend_ >= 0 && b == suspend_) {
      suspend_asked_ = true;
    } else if (b < 0x20 || b == 0x7F) {
      control(b);
    } else {
      push_key(typed(b));
    }
  } else if (b == 0x0D || b == 0x0A) {
    // Each line of a paste ends with Enter, whatever its line end.
    if (b == 0x0D) paste_cr_ = true;
    if (b == 0x0D || !after_cr) push_key(kKeyEnter);
  } else if (b == 0x09) {
    push_key(0x0F09);
  } else if (b >= 0x20 && b < 0x7F) {
    push_key(typed(b));
  }
  // Other control characters in a paste are dropped.
}

void KeyDecoder::escape(std::uint8_t b) {
  switch (b) {
    case '[':
    case 'O':
      state_ = b == '[' ? State::kCsi : State::kSs3;
      introducer_ = b;
      length_ = 0;
      overlong_ = false;
      return;
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      if (alt_prefix_) emit(kKeyEsc);
      alt_prefix_ = false;
      state_ = State::kString;
      introducer_ = b;
      length_ = 0;
      return;
    case 0x1B:
      if (alt_prefix_) emit(kKeyEsc);  // the first of three: Esc
      alt_prefix_ = true;
      return;
    default:
      break;
  }
  if (alt_prefix_) emit(kKeyEsc);
  to_ground();
  // Alt with a key.
  if (b >= 0x20 && b < 0x7F) {
    emit(alt_code(b));
  } else if (b == 0x0D) {
    emit(pc_key(Pc::kEnter, kAlt));
  } else if (b == 0x09) {
    emit(pc_key(Pc::kTab, kAlt));
  } else if (b == 0x08 || b == 0x7F) {
    emit(pc_key(Pc::kBackspace, kAlt));
  } else if (b >= 0x01 && b <= 0x1A) {
    emit(alt_code('a' + b - 1));  // Ctrl-Alt with a letter: Alt wins
  } else if (b >= 0x80) {
    utf8_start(b, true);
  }
}

void KeyDecoder::sequence(std::uint8_t b) {
  if (b == 0x1B) {
    // A new sequence before this one ended: this one is dropped.
    to_ground();
    state_ = State::kEscape;
    return;
  }
  if (b < 0x20 || b == 0x7F) {
    to_ground();
    byte(b);
    return;
  }
  const bool csi = state_ == State::kCsi;
  if (csi && length_ == 0 && !overlong_ && b == '[') {
    state_ = State::kLinuxF;
    return;
  }
  if (csi && length_ == 0 && !overlong_ && b == 'M') {
    state_ = State::kX10Mouse;
    x10_have_ = 0;
    return;
  }
  // rxvt's Shift forms end in '$', which elsewhere is an intermediate byte;
  // rxvt puts no private marker before it.
  const bool marker = length_ > 0 && buffer_[0] >= 0x3C && buffer_[0] <= 0x3F;
  const bool final_byte = (b >= 0x40 && b <= 0x7E) || (csi && b == '$' && !marker);
  if (final_byte) {
    if (!overlong_) {
      if (csi) {
        finish_csi(b);
      } else {
        finish_ss3(b);
      }
    }
    to_ground();
    return;
  }
  if (b >= 0x80 || length_ == kMaxSequence) {
    overlong_ = true;  // read on to the final byte, then dropped
    return;
  }
  buffer_[length_++] = static_cast<char>(b);
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
  Params p;
  if (!parse(std::string_view(buffer_, length_), p)) return;
  if (p.marker == '<') {
    if ((final_byte == 'M' || final_byte == 'm') && p.count == 3 && !p.intermediate &&
        !p.has_subs() && p.at(0, -1) >= 0) {
      mouse_report(static_cast<int>(p.at(0, 0)), static_cast<int>(p.at(1, 0)),
                   static_cast<int>(p.at(2, 0)),
                   final_byte == 'm' ? MouseForm::kSgrRelease : MouseForm::kSgrPress);
    }
    return;
  }
  if (p.marker != 0 || p.intermediate) return;
  const int alt = alt_prefix_ ? kAlt : 0;
  // kitty reports releases only when asked to; they are no key presses.
  const bool release = p.sub(1, 1, 1) == 3;
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
    case 'Z': {
      // The first number is 1 when there are modifiers (CSI 12;40 R is a
      // cursor position, not F3).
      const int mods = modifiers(p.at(1, 1));
      if (p.at(0, 1) != 1 || p.count > 2 || mods < 0 || release) return;
      if (final_byte == 'Z') {
        emit(pc_key(Pc::kTab, mods | kShift | alt));
      } else {
        emit(pc_key(letter_key(final_byte), mods | alt));
      }
      return;
    }
    case 'a':
    case 'b':
    case 'c':
    case 'd': {
      // rxvt's Shift with an arrow.
      if (p.count > 1 || p.at(0, -1) >= 0) return;
      const Pc arrows[] = {Pc::kUp, Pc::kDown, Pc::kRight, Pc::kLeft};
      emit(pc_key(arrows[final_byte - 'a'], kShift | alt));
      return;
    }
    case '~':
    case '^':
    case '$':
    case '@': {
      const long n = p.at(0, -1);
      int mods = 0;
      if (final_byte == '~') {
        if (n == 200 && p.count == 1) {
          paste_ = true;
          return;
        }
        if (n == 201 && p.count == 1) {
          paste_ = false;
          return;
        }
        if (n == 27 && p.count == 3) {  // xterm's modifyOtherKeys
          const int m = modifiers(p.at(1, 1));
          if (m >= 0) kitty_key(static_cast<char32_t>(p.at(2, 0)), m | alt, 0);
          return;
        }
        if (p.count > 2 || release) return;
        mods = modifiers(p.at(1, 1));
        if (mods < 0) return;
      } else {
        if (p.count > 1) return;
        mods = final_byte == '^' ? kCtrl : final_byte == '$' ? kShift : kCtrl | kShift;
      }
      int shift = 0;
      const Pc k = tilde_key(n, shift);
      if (k != Pc::kNone) emit(pc_key(k, mods | shift | alt));
      return;
    }
    case 'u': {
      const int mods = modifiers(p.at(1, 1));
      if (mods < 0 || release || p.count > 3) return;
      kitty_key(static_cast<char32_t>(p.at(0, 0)), mods | alt,
                static_cast<char32_t>(p.sub(0, 1, 0)));
      return;
    }
    case 'M':
      // urxvt's mouse report: the button code plus 32, then the cell.
      if (p.count == 3 && !p.has_subs() && p.at(0, -1) >= 32) {
        mouse_report(static_cast<int>(p.at(0, 0)) - 32, static_cast<int>(p.at(1, 0)),
                     static_cast<int>(p.at(2, 0)), MouseForm::kOld);
      }
      return;
    default:
      return;  // not a key
  }
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
  Params p;
  if (!parse(std::string_view(buffer_, length_), p) || p.marker != 0 || p.intermediate) return;
  if (p.count > 2) return;
  // Old xterms put the modifier parameter alone before the final byte.
  const int mods = modifiers(p.count == 2 ? p.at(1, 1) : p.at(0, 1));
  if (mods < 0) return;
  const int alt = alt_prefix_ ? kAlt : 0;
  const Pc k = letter_key(final_byte);
  if (k != Pc::kNone) {
    emit(pc_key(k, mods | alt));
    return;
  }
  if (final_byte >= 'a' && final_byte <= 'd') {
    // rxvt's Ctrl with an arrow.
    const Pc arrows[] = {Pc::kUp, Pc::kDown, Pc::kRight, Pc::kLeft};
    emit(pc_key(arrows[final_byte - 'a'], kCtrl | alt));
    return;
  }
  // The keypad in application mode.
  if (final_byte == 'M') {
    emit(pc_key(Pc::kEnter, mods | alt));
  } else if (final_byte == 'I') {
    emit(pc_key(Pc::kTab, mods | alt));
  } else if (final_byte == 'X') {
    emit(typed('='));
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    emit(typed("*+,-./0123456789"[final_byte - 'j']));
  }
}

void KeyDecoder::text_key(char32_t code, int mods, char32_t shift_code) {
  if (code >= 0x20 && code < 0x7F) {
    const int c = static_cast<int>(code);
    if ((mods & kAlt) != 0) {
      emit(alt_code(c));
    } else if ((mods & kCtrl) != 0) {
      emit(ctrl_code(c));
    } else if ((mods & kShift) != 0) {
      emit(typed(shift_code >= 0x20 && shift_code < 0x7F ? static_cast<int>(shift_code)
                                                         : shifted(c)));
    } else {
      emit(typed(c));
    }
    return;
  }
  if (code < 0x80 || (mods & (kAlt | kCtrl)) != 0) return;
  const char32_t cp = (mods & kShift) != 0 && shift_code >= 0x80 ? shift_code : code;
  const int ch = unicode_to_cp437(cp);
  if (ch >= 0x80) emit(key(0, ch));
}

void KeyDecoder::kitty_key(char32_t code, int mods, char32_t shift_code) {
  switch (code) {
    case 27:
      emit(pc_key(Pc::kEsc, mods));
      return;
    case 13:
    case 57414:  // keypad Enter
      emit(pc_key(Pc::kEnter, mods));
      return;
    case 9:
      emit(pc_key(Pc::kTab, mods));
      return;
    case 8:
    case 127:
      emit(pc_key(Pc::kBackspace, mods));
      return;
    default:
      break;
  }
  // The keypad's keys, reported apart from the main keyboard's.
  constexpr std::string_view kKeypadText = "0123456789./*-+";
  if (code >= 57399 && code < 57399 + kKeypadText.size()) {
    text_key(static_cast<char32_t>(kKeypadText[code - 57399]), mods, 0);
    return;
  }
  if (code == 57415) {
    text_key('=', mods, 0);
    return;
  }
  if (code == 57416) {
    text_key(',', mods, 0);
    return;
  }
  constexpr std::array<Pc, 10> kKeypadKeys = {Pc::kLeft, Pc::kRight, Pc::kUp,  Pc::kDown, Pc::kPgUp,
                                              Pc::kPgDn, Pc::kHome,  Pc::kEnd, Pc::kIns,  Pc::kDel};
  if (code >= 57417 && code < 57417 + kKeypadKeys.size()) {
    emit(pc_key(kKeypadKeys[code - 57417], mods));
    return;
  }
  // The rest of kitty's private range (lock and modifier keys, media keys,
  // F13 and beyond) and surrogates are no PC keys.
  if ((code >= 0xE000 && code <= 0xF8FF) || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return;
  }
  text_key(code, mods, shift_code);
}

void KeyDecoder::mouse_report(int code, int x, int y, MouseForm form) {
  if (x < 1 || y < 1 || code < 0) return;
  // The extra buttons are no buttons of the PC's mouse.
  if ((code & 128) != 0) return;
  if ((code & 64) != 0) {
    // One notch of the wheel (4 up, 5 down); the sideways wheel (6, 7), drags
    // and releases of the wheel are dropped.
    if (form == MouseForm::kSgrRelease || (code & (32 | 2)) != 0) return;
    const auto kind = (code & 1) == 0 ? MouseEvent::Kind::WheelUp : MouseEvent::Kind::WheelDown;
    push_mouse(MouseEvent{kind, 0, y - 1, x - 1});
    return;
  }
  MouseEvent ev;
  ev.row = y - 1;
  ev.col = x - 1;
  const int b = code & 3;
  const bool sgr = form != MouseForm::kOld;
  if ((code & 32) != 0 || (sgr && b == 3)) {
    // In SGR form button bits 3 name no button: urxvt reports a move with no
    // button held so, without the motion bit.
    ev.kind = MouseEvent::Kind::Move;
  } else if (b == 3) {
    // The old reports name no button on release: the one pressed last.
    ev.kind = MouseEvent::Kind::Release;
    ev.button = x10_button_;
  } else {
    // The terminal counts left, middle, right; the PC's driver left, right,
    // middle. In SGR form only the final 'm' marks a release.
    const bool release = form == MouseForm::kSgrRelease;
    ev.button = b == 0 ? 0 : b == 1 ? 2 : 1;
    ev.kind = release ? MouseEvent::Kind::Release : MouseEvent::Kind::Press;
    if (!release) x10_button_ = ev.button;
  }
  push_mouse(ev);
}

void KeyDecoder::utf8_start(std::uint8_t b, bool alt) {
  if (!utf8_) return;  // without UTF-8 the meaning of the byte is not known
  if (b >= 0xC2 && b <= 0xDF) {
    code_point_ = b & 0x1Fu;
    utf8_length_ = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    code_point_ = b & 0x0Fu;
    utf8_length_ = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    code_point_ = b & 0x07u;
    utf8_length_ = 4;
  } else {
    return;  // not the first byte of a character
  }
  continuation_ = utf8_length_ - 1;
  utf8_alt_ = alt;
  state_ = State::kUtf8;
}

void KeyDecoder::utf8(std::uint8_t b) {
  if ((b & 0xC0) != 0x80) {
    to_ground();  // a broken character is dropped
    byte(b);
    return;
  }
  code_point_ = code_point_ << 6 | (b & 0x3Fu);
  if (--continuation_ > 0) return;
  const char32_t cp = code_point_;
  const bool alt = utf8_alt_;
  const char32_t least = utf8_length_ == 2 ? 0x80 : utf8_length_ == 3 ? 0x800 : 0x10000;
  to_ground();
  if (alt || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  const int ch = unicode_to_cp437(cp);
  // The glyphs of the control bytes would be taken for control keys.
  if (ch >= 0x80) {
    push_key(key(0, ch));
  } else if (ch >= 0x20 && ch < 0x7F) {
    push_key(typed(ch));
  }
}

}  // namespace kelvaro::platform
