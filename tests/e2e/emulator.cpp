/*
 * Wraps libvterm as an in-memory terminal whose screen a test can query. Bytes enter through
 * write, which handles the save and restore of private modes itself and passes the rest to
 * libvterm through feed. libvterm calls back during feed: on_settermprop records cursor, mouse and
 * alternate screen state, and on_output gathers the terminal's answers in replies_. Cells and
 * cursor position are read from libvterm on demand, so they reflect what has been fed so far, but
 * not a sequence still held in pending_.
 */
#include "tests/e2e/emulator.hpp"

#include <cctype>
#include <vector>

#include "platform/cp437.hpp"

namespace kelvaro::testing {

std::string utf8(char32_t cp) {
  char bytes[4];
  // The returned length bounds the string, as the buffer gets no terminator.
  return {bytes, static_cast<std::size_t>(platform::encode_utf8(cp, bytes))};
}

Emulator::Emulator(int rows, int cols, bool alt_screen)
    : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
  vterm_set_utf8(vt_, 1);
  // Both callbacks receive this as their user pointer, so the object must stay at one address for
  // as long as vt_ lives.
  vterm_output_set_callback(vt_, on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to the table and does not copy it.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = on_settermprop;
    return cb;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, alt_screen ? 1 : 0);
  // The reset comes after the callbacks are installed, because it reports the initial cursor
  // properties through on_settermprop.
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() {
  vterm_free(vt_);
}

void Emulator::on_output(const char* bytes, size_t len, void* user) {
  static_cast<Emulator*>(user)->replies_.append(bytes, len);
}

int Emulator::on_settermprop(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<Emulator*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = value->boolean != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      self->cursor_shape_ = value->number;
      break;
    case VTERM_PROP_CURSORBLINK:
      self->cursor_blink_ = value->boolean != 0;
      break;
    case VTERM_PROP_MOUSE:
      self->mouse_mode_ = value->number;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->alt_screen_ = value->boolean != 0;
      // Latched: leaving the alternate screen does not clear it.
      if (self->alt_screen_) self->entered_alt_screen_ = true;
      break;
    default:
      break;
  }
  // Nonzero accepts the change; libvterm does not store a property that the callback refuses.
  return 1;
}

void Emulator::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

// xterm's save and restore of private modes, CSI ? Pm s and CSI ? Pm r, which
// libvterm does not know: they are taken out of the stream where they stand,
// the modes are read from libvterm (DECRQM) when saved and set again when
// restored. The mouse modes are one setting in xterm, so the restore turns
// modes off before it turns any on.
void Emulator::write(std::string_view bytes) {
  // Bytes held back last time go first: "\x1b[?10" followed by "00s" is read as one save of mode
  // 1000.
  std::string data = pending_ + std::string(bytes);
  pending_.clear();
  std::string_view rest = data;
  for (;;) {
    const std::size_t at = rest.find("\x1b[?");
    if (at == std::string_view::npos) {
      // A start of one kept back, in case the read cut it.
      std::size_t keep = 0;
      if (rest.ends_with("\x1b["))
        keep = 2;
      else if (rest.ends_with("\x1b"))
        keep = 1;
      feed(rest.substr(0, rest.size() - keep));
      pending_ = std::string(rest.substr(rest.size() - keep));
      return;
    }
    std::size_t end = at + 3;
    while (end < rest.size() &&
           (std::isdigit(static_cast<unsigned char>(rest[end])) != 0 || rest[end] == ';'))
      ++end;
    if (end == rest.size()) {
      // Perhaps cut in two by the read: wait for the rest.
      feed(rest.substr(0, at));
      pending_ = std::string(rest.substr(at));
      return;
    }
    const char final_byte = rest[end];
    if (final_byte != 's' && final_byte != 'r') {
      // Other sequences pass through unchanged. For a query such as "\x1b[?25$p" this stops after
      // the "$" and the "p" follows in a later feed, which works because libvterm keeps its parser
      // state between writes.
      feed(rest.substr(0, end + 1));
      rest.remove_prefix(end + 1);
      continue;
    }
    // Earlier bytes go in first, so that a save sees the modes they set.
    feed(rest.substr(0, at));
    std::vector<int> modes;
    std::string_view list = rest.substr(at + 3, end - at - 3);
    while (!list.empty()) {
      const std::size_t semi = list.find(';');
      const std::string_view one = list.substr(0, semi);
      if (!one.empty()) modes.push_back(std::stoi(std::string(one)));
      if (semi == std::string_view::npos) break;
      list.remove_prefix(semi + 1);
    }
    if (final_byte == 's') {
      for (int m : modes) saved_modes_[m] = private_mode(m);
    } else {
      for (bool on : {false, true}) {
        for (int m : modes) {
          const auto it = saved_modes_.find(m);
          // Modes never saved, or unknown when saved, are left alone. With 1000 saved as reset and
          // 1002 as set, the first pass sends "\x1b[?1000l" and the second "\x1b[?1002h". Entries
          // stay in the map, so a later restore can use them again.
          if (it == saved_modes_.end() || it->second == 0 || (it->second == 1) != on) continue;
          feed("\x1b[?" + std::to_string(m) + (on ? "h" : "l"));
        }
      }
    }
    rest.remove_prefix(end + 1);
  }
}

int Emulator::private_mode(int mode) {
  std::string replies;
  // Earlier replies are set aside so that answer holds only this query's reply, then put back for
  // take_replies.
  replies.swap(replies_);
  feed("\x1b[?" + std::to_string(mode) + "$p");
  std::string answer;
  answer.swap(replies_);
  replies_.swap(replies);
  // CSI ? mode ; value $ y: 1 set, 2 reset, 0 unknown.
  const std::string head = "\x1b[?" + std::to_string(mode) + ";";
  if (answer.rfind(head, 0) != 0 || answer.size() < head.size() + 1) return 0;
  // For mode 25 the reply "\x1b[?25;1$y" has a six-character head, so the value is the character
  // at index 6.
  const char value = answer[head.size()];
  // 3 and 4 mean permanently set and permanently reset, and are folded into 1 and 2.
  return value == '1' || value == '3' ? 1 : value == '2' || value == '4' ? 2 : 0;
}

void Emulator::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

EmulatedCell Emulator::cell(int row, int col) const {
  EmulatedCell out;
  VTermScreenCell c{};
  // A position outside the screen gives a default blank cell.
  if (vterm_screen_get_cell(screen_, VTermPos{row, col}, &c) == 0) return out;
  out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  // -2 marks a colour given directly as RGB, which has no palette index.
  out.fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? -1
           : VTERM_COLOR_IS_INDEXED(&c.fg)  ? c.fg.indexed.idx
                                            : -2;
  out.bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? -1
           : VTERM_COLOR_IS_INDEXED(&c.bg)  ? c.bg.indexed.idx
                                            : -2;
  VTermColor fg = c.fg;
  VTermColor bg = c.bg;
  // Palette and default colours must be converted before their rgb members are read.
  vterm_screen_convert_color_to_rgb(screen_, &fg);
  vterm_screen_convert_color_to_rgb(screen_, &bg);
  out.fg_rgb = static_cast<std::uint32_t>(fg.rgb.red << 16 | fg.rgb.green << 8 | fg.rgb.blue);
  out.bg_rgb = static_cast<std::uint32_t>(bg.rgb.red << 16 | bg.rgb.green << 8 | bg.rgb.blue);
  out.bold = c.attrs.bold != 0;
  out.blink = c.attrs.blink != 0;
  out.reverse = c.attrs.reverse != 0;
  out.underline = c.attrs.underline != 0;
  return out;
}

std::string Emulator::row_text(int row, int col, int width) const {
  std::string s;
  // Counts columns, not bytes, and stops at the right edge if width reaches past it.
  for (int c = col; c < col + width && c < cols_; ++c) s += utf8(cell(row, c).ch);
  return s;
}

std::string Emulator::row_text(int row) const {
  return row_text(row, 0, cols_);
}

std::vector<std::string> Emulator::all_rows() const {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(rows_));
  for (int r = 0; r < rows_; ++r) rows.push_back(row_text(r));
  return rows;
}

bool Emulator::contains(std::string_view text) const {
  for (int r = 0; r < rows_; ++r) {
    // Rows are searched one at a time, so text wrapped onto the next row is not found.
    if (row_text(r).find(text) != std::string::npos) return true;
  }
  return false;
}

int Emulator::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int Emulator::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

std::string Emulator::take_replies() {
  std::string r;
  r.swap(replies_);
  return r;
}

}  // namespace kelvaro::testing
