#include "platform/terminal_keys.hpp"

#include <array>

#include "platform/ascii.hpp"
#include "platform/cp437.hpp"
#include "platform/key_table.hpp"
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

using key_table::kAlt;
using key_table::kCtrl;
using key_table::kShift;
using key_table::Pc;
using key_table::pc_key;
using key_table::Shape;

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

// The US keyboard's shifted characters.
constexpr std::string_view kUnshifted = "`1234567890-=[]\\;',./";
constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";

int shifted(int c) {
  if (c >= 'a' && c <= 'z') return ascii_upper(c);
  const std::size_t at = kUnshifted.find(static_cast<char>(c));
  return at == std::string_view::npos ? c : kShifted[at];
}

int unshifted(int c) {
  if (c >= 'A' && c <= 'Z') return ascii_lower(c);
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

// rxvt's final byte in place of '~', or nullptr.
const key_table::TildeFinal* rxvt_final(std::uint8_t final_byte) {
  for (const key_table::TildeFinal& f : key_table::kRxvtFinals) {
    if (f.final_byte == static_cast<char>(final_byte)) return &f;
  }
  return nullptr;
}

}  // namespace

// The parameters of a sequence: an optional private marker, numbers
// separated by ';' with sub-numbers separated by ':', intermediate bytes.
struct KeyDecoder::Params {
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
  // kitty's event 3 after the modifier parameter: a key release, which kitty
  // reports only when asked to.
  [[nodiscard]] bool released() const { return sub(1, 1, 1) == 3; }
  // The modifiers of the modifier parameter, the second number; -1 when it is
  // none.
  [[nodiscard]] int mods() const { return modifiers(at(1, 1)); }

  bool parse(std::string_view body);
};

bool KeyDecoder::Params::parse(std::string_view body) {
  // body := [marker] param {';' param} [intermediate]
  //   marker := '<' | '=' | '>' | '?'
  //   param := [digits] {':' [digits]}
  //   intermediate := one byte 0x20-0x2F, after the parameters
  std::size_t i = 0;
  if (!body.empty() && body[0] >= 0x3C && body[0] <= 0x3F) marker = body[i++];
  count = 1;
  subs[0] = 1;
  value[0][0] = -1;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    const auto n = static_cast<std::size_t>(count - 1);
    if (c >= 0x20 && c <= 0x2F) {
      if (intermediate) return false;
      intermediate = true;
    } else if (c >= '0' && c <= '9' && !intermediate) {
      long& v = value[n][static_cast<std::size_t>(subs[n] - 1)];
      v = (v < 0 ? 0 : v * 10) + (c - '0');
      if (v > kLargest) return false;
    } else if (c == ':' && !intermediate) {
      if (subs[n] == kSubs) return false;
      value[n][static_cast<std::size_t>(subs[n]++)] = -1;
    } else if (c == ';' && !intermediate) {
      if (count == kMax) return false;
      ++count;
      subs[n + 1] = 1;
      value[n + 1][0] = -1;
    } else {
      return false;  // a parameter after an intermediate byte, or a late private marker
    }
  }
  return true;
}

KeyDecoder::KeyDecoder(bool utf8, std::uint8_t erase)
    : utf8_(utf8), erase_(erase == 0x08 ? std::uint8_t{0x08} : std::uint8_t{0x7F}) {}

std::uint16_t KeyDecoder::pop_key() {
  if (keys_.empty()) return 0;
  const DecodedKey k = keys_.front();
  keys_.pop_front();
  last_pasted_ = k.pasted;
  last_time_ = k.at;
  if (k.pasted) paste_popped_ = true;
  return k.code;
}

bool KeyDecoder::take_paste_end() {
  if (!paste_end_due()) return false;
  paste_popped_ = false;
  return true;
}

void KeyDecoder::push_key(std::uint16_t key) {
  keys_.push_back(DecodedKey{key, paste_, fed_at_});
}

bool KeyDecoder::suspend_on(int c) {
  if (paste_ || suspend_ < 0 || c != suspend_ || (suspends_ && !suspends_())) return false;
  suspend_asked_ = true;
  return true;
}

bool KeyDecoder::take_suspend() {
  const bool asked = suspend_asked_;
  suspend_asked_ = false;
  return asked;
}

void KeyDecoder::set_mouse_decoding(bool on) {
  mouse_decoding_ = on;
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
  if (!mouse_decoding_) return;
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
  utf8_decoder_.reset();
  utf8_alt_ = false;
  x10_have_ = 0;
}

void KeyDecoder::expire() {
  switch (state_) {
    case State::kEscape:
      if (paste_) paste_ = false;  // a paste does not hold ESC: the paste is over
      emit(keys::kEsc);
      if (alt_prefix_) emit(keys::kEsc);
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

void KeyDecoder::feed(std::string_view bytes, long at) {
  fed_at_ = at;
  for (char c : bytes) byte(static_cast<std::uint8_t>(c));
}

void KeyDecoder::byte(std::uint8_t b) {
  // input := {character | control | ESC escape | UTF-8}
  // The states past ESC [ or ESC O that no final byte ends:
  //   ESC [ [ X           the Linux console's F1-F5 (linux_f)
  //   ESC [ M b x y       X10 mouse report, each byte the number + 32
  //   ESC ] | P | _ | ^ | X  text  (BEL | ESC \)   OSC, DCS, APC, PM, SOS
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
      linux_f(b);
      break;
    case State::kX10Mouse:
      x10_mouse(b);
      break;
    case State::kString:
      string_byte(b);
      break;
    case State::kStringEscape:
      string_escape(b);
      break;
    case State::kUtf8:
      utf8(b);
      break;
  }
}

void KeyDecoder::linux_f(std::uint8_t b) {
  // The byte after ESC [ [; ESC or a control character drops the sequence
  // and is read again.
  const bool control = b < 0x20 || b == 0x7F;
  if (!control) finish_linux(b);
  to_ground();
  if (control) byte(b);
}

void KeyDecoder::x10_mouse(std::uint8_t b) {
  // ESC [ M and three bytes, each 32 or more: a byte below drops the report
  // and is read again.
  if (b < 0x20) {
    to_ground();
    byte(b);
    return;
  }
  x10_[x10_have_++] = b;
  if (x10_have_ == 3) {
    mouse_report(x10_[0] - 32, x10_[1] - 32, x10_[2] - 32, MouseForm::kOld);
    to_ground();
  }
}

void KeyDecoder::string_byte(std::uint8_t b) {
  // Inside OSC, DCS, APC, PM or SOS: BEL ends it, ESC may begin its end, any
  // other control byte cuts it off and is read again.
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
}

void KeyDecoder::string_escape(std::uint8_t b) {
  // ESC \ ends the string; an ESC before anything else begins something new.
  to_ground();
  if (b == '\\') return;
  state_ = State::kEscape;
  byte(b);
}

void KeyDecoder::control(std::uint8_t b) {
  // A control byte typed as such: CR, LF, tab, the erase characters, and
  // the rest by the scan code table.
  switch (b) {
    case 0x0D:
      push_key(keys::kEnter);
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
  // A byte outside any sequence: ESC begins one, 0x80 and above a UTF-8
  // character; any other a character or a control key. Inside a paste only
  // text, line ends and tabs.
  const bool after_cr = paste_cr_;
  paste_cr_ = false;
  if (b == 0x1B) {
    state_ = State::kEscape;
  } else if (b >= 0x80) {
    utf8_start(b, false);
  } else if (!paste_) {
    if (suspend_on(b)) return;  // the suspend character makes no key
    if (b < 0x20 || b == 0x7F) {
      control(b);
    } else {
      push_key(typed(b));
    }
  } else if (b == 0x0D || b == 0x0A) {
    // Each line of a paste ends with Enter, whatever its line end.
    if (b == 0x0D) paste_cr_ = true;
    if (b == 0x0D || !after_cr) push_key(keys::kEnter);
  } else if (b == 0x09) {
    push_key(0x0F09);
  } else if (b >= 0x20 && b < 0x7F) {
    push_key(typed(b));
  }
  // Other control characters in a paste are dropped.
}

void KeyDecoder::escape(std::uint8_t b) {
  // ESC x:
  //   '[' CSI | 'O' SS3 | ']' 'P' '_' '^' 'X' a string (see byte)
  //   ESC     Alt with the sequence or key that follows (a third ESC: the
  //           first was Esc)
  //   other   Alt with the key that sends x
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
      if (alt_prefix_) emit(keys::kEsc);
      alt_prefix_ = false;
      state_ = State::kString;
      introducer_ = b;
      length_ = 0;
      return;
    case 0x1B:
      if (alt_prefix_) emit(keys::kEsc);  // the first of three: Esc
      alt_prefix_ = true;
      return;
    default:
      break;
  }
  if (alt_prefix_) emit(keys::kEsc);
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
  // ESC [ | ESC O, then bytes 0x20-0x3F, then a final byte 0x40-0x7E (or
  // rxvt's '$'). ESC or a control byte before the final byte cuts the
  // sequence off.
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
  // ESC [ body final, the body read by Params::parse; one shape each:
  //   < b;x;y M | < b;x;y m        SGR mouse report, press or release
  //   b;x;y M                      urxvt mouse report, b = button + 32
  //   200~ | 201~                  bracketed paste begins, ends
  //   27;m;code ~                  xterm's modifyOtherKeys
  //   n[;m] ~ | n ^ | n $ | n @    a numbered key (Shape::kTilde)
  //   code[:shifted][;m[:event][;text]] u   the kitty keyboard protocol
  //   [1[;m]] X | x                a letter key (Shape::kCsi, Shape::kRxvt)
  // m is the modifier parameter.
  Params p;
  if (!p.parse(std::string_view(buffer_, length_))) return;
  if (p.marker == '<') {
    sgr_mouse(p, final_byte);
    return;
  }
  if (p.marker != 0 || p.intermediate) return;  // none of the other shapes has them
  const long n = p.at(0, -1);
  if (final_byte == 'M') {
    urxvt_mouse(p);
  } else if (final_byte == 'u') {
    kitty_sequence(p);
  } else if (final_byte == '~' && p.count == 1 && (n == 200 || n == 201)) {
    paste_ = n == 200;
  } else if (final_byte == '~' && p.count == 3 && n == 27) {
    modify_other_keys(p);
  } else if (final_byte == '~' || rxvt_final(final_byte) != nullptr) {
    numbered_key(p, final_byte);
  } else {
    letter_key(p, final_byte);
  }
}

int KeyDecoder::alt() const {
  return alt_prefix_ ? kAlt : 0;
}

void KeyDecoder::sgr_mouse(const Params& p, std::uint8_t final_byte) {
  // ESC [ < b;x;y M | ESC [ < b;x;y m: a press (or a move), a release.
  if ((final_byte == 'M' || final_byte == 'm') && p.count == 3 && !p.intermediate &&
      !p.has_subs() && p.at(0, -1) >= 0) {
    mouse_report(static_cast<int>(p.at(0, 0)), static_cast<int>(p.at(1, 0)),
                 static_cast<int>(p.at(2, 0)),
                 final_byte == 'm' ? MouseForm::kSgrRelease : MouseForm::kSgrPress);
  }
}

void KeyDecoder::urxvt_mouse(const Params& p) {
  // ESC [ b;x;y M, the button as in X10's report, + 32.
  if (p.count == 3 && !p.has_subs() && p.at(0, -1) >= 32) {
    mouse_report(static_cast<int>(p.at(0, 0)) - 32, static_cast<int>(p.at(1, 0)),
                 static_cast<int>(p.at(2, 0)), MouseForm::kOld);
  }
}

void KeyDecoder::kitty_sequence(const Params& p) {
  // ESC [ code[:shifted][;m[:event][;text]] u
  const int mods = p.mods();
  if (mods < 0 || p.released() || p.count > 3) return;
  kitty_key(static_cast<char32_t>(p.at(0, 0)), mods | alt(), static_cast<char32_t>(p.sub(0, 1, 0)));
}

void KeyDecoder::modify_other_keys(const Params& p) {
  // ESC [ 27;m;code ~: a key by its code, as kitty's.
  const int mods = p.mods();
  if (mods >= 0) kitty_key(static_cast<char32_t>(p.at(2, 0)), mods | alt(), 0);
}

void KeyDecoder::numbered_key(const Params& p, std::uint8_t final_byte) {
  // ESC [ n[;m] ~, or rxvt's ESC [ n ^ | n $ | n @, whose final byte stands
  // for the modifiers.
  int mods = 0;
  if (final_byte == '~') {
    if (p.count > 2 || p.released()) return;
    mods = p.mods();
  } else {
    const key_table::TildeFinal* rxvt = rxvt_final(final_byte);
    if (rxvt == nullptr || p.count > 1) return;
    mods = rxvt->mods;
  }
  if (mods < 0) return;
  if (const key_table::Row* row = key_table::find(Shape::kTilde, p.at(0, -1))) {
    emit(pc_key(row->key, mods | row->mods | alt()));
  }
}

void KeyDecoder::letter_key(const Params& p, std::uint8_t final_byte) {
  // ESC [ [1[;m]] X, and rxvt's ESC [ x with no parameters; any other final
  // byte is no key.
  if (const key_table::Row* row = key_table::find(Shape::kCsi, final_byte)) {
    // The first number is 1 when there are modifiers (CSI 12;40 R is a
    // cursor position, not F3).
    const int mods = p.mods();
    if (p.at(0, 1) != 1 || p.count > 2 || mods < 0 || p.released()) return;
    emit(pc_key(row->key, mods | row->mods | alt()));
  } else if (const key_table::Row* rxvt = key_table::find(Shape::kRxvt, final_byte)) {
    if (p.count > 1 || p.at(0, -1) >= 0) return;
    emit(pc_key(rxvt->key, rxvt->mods | alt()));
  }
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
  // ESC O [[1;]m] X (Shape::kSs3): old xterms put the modifier parameter alone
  // before the final byte.
  Params p;
  if (!p.parse(std::string_view(buffer_, length_)) || p.marker != 0 || p.intermediate) return;
  if (p.count > 2) return;
  const int mods = modifiers(p.count == 2 ? p.at(1, 1) : p.at(0, 1));
  if (mods < 0) return;
  const key_table::Row* row = key_table::find(Shape::kSs3, final_byte);
  if (row == nullptr) return;
  if (row->key == Pc::kNone) {
    emit(typed(row->text));  // the keypad types its character as such
  } else {
    emit(pc_key(row->key, (row->mods != 0 ? row->mods : mods) | alt()));
  }
}

void KeyDecoder::finish_linux(std::uint8_t final_byte) {
  // ESC [ [ X (Shape::kLinux): the Linux console's F1-F5.
  const key_table::Row* row = key_table::find(Shape::kLinux, final_byte);
  if (row != nullptr) emit(pc_key(row->key, alt()));
}

void KeyDecoder::text_key(char32_t code, int mods, char32_t shift_code) {
  // A key that types a character, as a code point with modifiers, and the
  // code point that Shift makes of it (0 when not known).
  if (code >= 0x20 && code < 0x7F) {
    const int c = static_cast<int>(code);
    if ((mods & kAlt) != 0) {
      emit(alt_code(c));
    } else if ((mods & kCtrl) != 0) {
      // The suspend character may come as the key that types it.
      const std::uint16_t k = ctrl_code(c);
      if (k == 0 || !suspend_on(k & 0xFF)) emit(k);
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
  const int ch = cp437_character(cp);
  if (ch >= 0x80) emit(key(0, ch));
}

void KeyDecoder::kitty_key(char32_t code, int mods, char32_t shift_code) {
  // A kitty key code (Shape::kKitty) with modifiers: the keys that type no
  // character and the keypad by the table, any other a code point.
  if (const key_table::Row* row = key_table::find(Shape::kKitty, static_cast<long>(code))) {
    if (row->key == Pc::kNone) {
      text_key(static_cast<char32_t>(row->text), mods, 0);
    } else {
      emit(pc_key(row->key, mods));
    }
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
  // b;x;y: button bits 0-1 (left, middle, right, none), 4 Shift, 8 Meta,
  // 16 Ctrl, 32 motion, 64 wheel, 128 extra buttons; x, y from 1.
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
  // The first byte of a UTF-8 character, after ESC when alt.
  if (!utf8_) return;  // without UTF-8 the meaning of the byte is not known
  utf8_decoder_.reset();
  if (utf8_decoder_.feed(b) != Utf8Decoder::Step::kMore) return;  // no first byte
  utf8_alt_ = alt;
  state_ = State::kUtf8;
}

void KeyDecoder::utf8(std::uint8_t b) {
  // The rest of a UTF-8 character (see Utf8Decoder): one that is broken is
  // dropped and the byte that broke it read again.
  switch (utf8_decoder_.feed(b)) {
    case Utf8Decoder::Step::kMore:
      return;
    case Utf8Decoder::Step::kBadByte:
    case Utf8Decoder::Step::kBroken:
      to_ground();
      byte(b);
      return;
    case Utf8Decoder::Step::kChar:
      break;
  }
  const char32_t cp = utf8_decoder_.code_point();
  const bool alt = utf8_alt_;
  to_ground();
  if (alt) return;
  const int ch = cp437_character(cp);
  // The glyphs of the control bytes would be taken for control keys.
  if (ch >= 0x80) {
    push_key(key(0, ch));
  } else if (ch >= 0x20 && ch < 0x7F) {
    push_key(typed(ch));
  }
}

}  // namespace kelvaro::platform
