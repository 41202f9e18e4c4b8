// The typing loop: one line at a time in a field laid out by the ruler, the
// line printed on Enter, a word that runs past the right margin carried over
// to the next line, Tab to the next tab stop, Ctrl-R to the ruler menu, F5
// and F6 to centre the line or set it flush right.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "app/carriage.hpp"
#include "app/charset.hpp"
#include "app/typewriter.hpp"
#include "forms/forms.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "platform/keycodes.hpp"

namespace {

using kelvaro::platform::keys::kCtrlU;
using kelvaro::platform::keys::kEnter;
using kelvaro::platform::keys::kIns;
using kelvaro::platform::keys::kLeft;
using kelvaro::platform::keys::kPasteEnd;

// Takes off the line the word that reaches the field's last column (the column
// just right of the right margin) and gives it back to be typed again on the
// next line.
void carry_over(char (&carry)[86]) {
  carry[0] = '\0';
  int k = right_margin + 1;
  if (text_line[k] == ' ') return;
  int p = k;
  while (p > 0 && text_line[p] != ' ') --p;
  if (p == 0 && text_line[0] != ' ') {
    // One word wider than the margins: break it at the margin, so that
    // nothing typed is lost.
    carry[0] = text_line[k];
    carry[1] = '\0';
    text_line[k] = '\0';
    return;
  }
  std::size_t n = static_cast<std::size_t>(k - p);
  std::memcpy(carry, text_line + p + 1, n);
  carry[n] = '\0';
  text_line[p] = '\0';
}

// While a line prints, the field's hot keys are set aside: in a printer box
// Tab would queue keys for the box, Ctrl-R clear the line being printed and
// Ctrl-L print inside the printing. So they are in a printer box that comes
// up while the field waits for a key.
KeysAside box_aside;

void printer_box_opens() {
  box_aside = set_keys_aside();
}

void printer_box_closes() {
  put_keys_back(box_aside);
}

// Sends the finished line to the printer.
void print_line() {
  const KeysAside aside = set_keys_aside();
  carriage_line_begins();
  if (left_margin > 0) lprints(leader);
  charset_print(text_line);
  lprintc(10);
  carriage_line_printed();
  put_keys_back(aside);
}

// A paste flows into lines. Typing on the field's last column overwrites it
// again and again; a pasted character that would do so ends the line instead,
// as Enter would. The carry-over then takes the word that reaches the last
// column to the next line, and the pasted character follows it there, so every
// pasted character is printed once, in order. A pasted line end that ends such
// a line ends the next one too, right after the carried word: every pasted
// line end ends a line of its own.
//
// In insert mode the text right of the cursor goes after the whole paste. When
// a pasted character would push it off the end of the field, or a pasted line
// end would print it, it is taken off the field and kept; once the paste is
// over it is typed back, as pasted, and the cursor goes back to its start.
//
// When the carriage returns by itself, a character typed on the keyboard
// flows the same way, as a paste of its own: on the last column it ends the
// line when one stands there already, and in insert mode the text it would
// push off the end is typed back right after it. Typing goes on in front of
// that text, also when it has flowed onto the next line. A blank typed on
// the last column while that column is blank ends the line there: the line
// is whole, nothing is carried, and the next line starts empty.
std::uint16_t held_key = 0;      // the key that ended the line, typed next
bool wrote_last_column = false;  // the key before was typed on the last column
bool line_end_pasted = false;    // the key handed to the field last was a pasted Enter
std::string kept_text;           // taken off right of the cursor during a paste
std::string typing_back;         // the kept text, to be typed back
std::size_t typed_back = 0;      // how much of it has been handed out
unsigned typed_back_line = 0;    // the line and the position where it began
int typed_back_from = 0;
bool typed_back_follows = false;      // pushed along by a typed key: its start
                                      // follows it onto the next line
unsigned line_number = 0;             // counts the passes of the typing loop
std::deque<std::uint16_t> next_keys;  // keys to be typed next, as pasted

// The typing row's form while its reader waits for a key, or null.
input_form* typing_form() {
  const _wrec* w = _winfo.active;
  if (w == nullptr || w->handle != typing_window || w->form == nullptr) return nullptr;
  input_form* form = w->form;
  const input_field* field = form->current_field;
  if (field == nullptr || field->user_text != text_line || field->length < 1) return nullptr;
  return form;
}

int cursor_index(const input_form* form) {
  return static_cast<int>(form->text_pos - form->current_field->work_text);
}

// The text from the cursor to the end of the field, without its trailing
// blanks; none when the cursor stands on the last column behind a character
// just typed there.
std::string text_right_of_cursor(const input_form* form) {
  if (wrote_last_column) return {};
  const input_field* field = form->current_field;
  std::string right(form->text_pos, field->work_text + field->length);
  right.erase(right.find_last_not_of(' ') + 1);
  return right;
}

std::uint16_t paste_into_lines(std::uint16_t key, bool pasted) {
  if (key == kPasteEnd) {
    typing_back += kept_text;
    kept_text.clear();
    return key;
  }
  const input_form* form = typing_form();
  line_end_pasted = false;
  if (form == nullptr) {
    wrote_last_column = false;
    return key;
  }
  const input_field* field = form->current_field;
  const int c = key & 0xFF;
  const bool character = charset_takes(c);
  const int last = field->length - 1;
  const bool on_last = form->text_pos == field->work_text + last;
  const bool last_taken = wrote_last_column || field->work_text[last] != ' ';
  const bool pushes_off = character && field->work_text[last] != ' ';
  // Typed on the keyboard, not queued by the program nor pasted.
  const bool typed = !pasted && _kbinfo.key_source == 0 && carriage_auto_return();
  if (typed && held_key == 0 && c == ' ' && on_last && field->work_text[last] == ' ') {
    wrote_last_column = false;
    return kEnter;
  }
  if ((pasted || typed) && held_key == 0 && form->insert_mode != 0 &&
      (pushes_off || (pasted && key == kEnter))) {
    // Clear to the end of the field first; the key follows.
    const std::string right = text_right_of_cursor(form);
    if (!right.empty()) {
      // A typed key is a paste of its own: what it pushes along comes back
      // right after it.
      if (typed) {
        typing_back = right;
        typed_back_follows = true;
      } else {
        kept_text.insert(0, right);
      }
      next_keys.push_front(key);
      wrote_last_column = false;
      return kCtrlU;
    }
  }
  if ((pasted || typed) && character && held_key == 0 && on_last && last_taken) {
    held_key = key;
    wrote_last_column = false;
    return kEnter;
  }
  line_end_pasted = pasted && key == kEnter;
  wrote_last_column = character && on_last;
  return key;
}

// Hands the kept text out one character at a time, so that a line it ends
// goes on with the carried word first; then the keys that bring the cursor
// back to its start, when it still stands on the line where it began.
void type_back(const input_form* form) {
  if (typed_back == 0) {
    typed_back_line = line_number;
    typed_back_from = cursor_index(form);
  }
  if (typed_back < typing_back.size()) {
    const int c = static_cast<unsigned char>(typing_back[typed_back++]);
    next_keys.push_back(kelvaro::platform::char_key(c));
    return;
  }
  if (typed_back_line == line_number) {
    for (int i = cursor_index(form); i > typed_back_from; --i) next_keys.push_back(kLeft);
    if (form->insert_mode == 0) next_keys.push_back(kIns);
  }
  typing_back.clear();
  typed_back = 0;
  typed_back_follows = false;
}

// The line ends while text pushed along by a typed key is being typed back:
// where that text begins moves to the next line, behind the part of the
// carried word that comes before it.
void follow_typed_back(const char* carry) {
  if (!typed_back_follows || typed_back == 0) return;
  const int carried = static_cast<int>(std::strlen(carry));
  // The carried word ends in the last column; the text begun at
  // typed_back_from has this much of it.
  const int of_it = std::clamp(right_margin + 2 - typed_back_from, 0, carried);
  typed_back_from = carried - of_it;
  typed_back_line = line_number + 1;
}

// The key source while the typing field reads.
std::uint16_t pasted_keys() {
  const input_form* form = typing_form();
  if (form == nullptr) return 0;
  if (next_keys.empty() && !typing_back.empty()) type_back(form);
  if (next_keys.empty()) return 0;
  const std::uint16_t key = next_keys.front();
  next_keys.pop_front();
  return key;
}

}  // namespace

void get_key() {
  int row = 0;
  int col = 0;
  readcur(row, col);
  int n = 0;
  for (int t = col + 1; t <= 80; ++t) {
    if (ruler[t] == 'T') {
      n = t - col;
      break;
    }
  }
  char blanks[86];
  std::memset(blanks, ' ', static_cast<std::size_t>(n));
  blanks[n] = '\0';
  kbputs(blanks);
}

void page_eject() {
  // The printer box may come up. The keys are given back only where they
  // were: Ctrl-L is read in the ruler menu and its dialogs too, whose PgUp
  // and PgDn are their own.
  const KeysAside aside = set_keys_aside();
  if (carriage_eject()) show_page_place();
  put_keys_back(aside);
}

namespace {

// The text of the typing field, its leading and trailing blanks aside, moves
// to stand between the margins from `start` on, where `start` is worked out
// from the room there and the text's length; the cursor goes behind it. An
// empty field stays as it is, and so does a text wider than the margins.
void move_line(int (*start)(int room, int length)) {
  const input_form* form = typing_form();
  if (form == nullptr) return;
  const input_field* field = form->current_field;
  const std::string_view value(field->work_text, static_cast<std::size_t>(field->length));
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return;
  const std::size_t length = value.find_last_not_of(' ') + 1 - first;
  // The margins hold every column of the field but its last.
  const int room = field->length - 1;
  if (static_cast<int>(length) > room) return;
  const int at = start(room, static_cast<int>(length));
  std::string line(static_cast<std::size_t>(field->length), ' ');
  line.replace(static_cast<std::size_t>(at), length, value.substr(first, length));
  winpreplace(line.c_str(), at + static_cast<int>(length) + 1);
}

}  // namespace

void centre_line() {
  // An odd blank goes to the right.
  move_line([](int room, int length) { return (room - length) / 2; });
}

void flush_right() {
  move_line([](int room, int length) { return room - length; });
}

void edit_key_hit() {
  edit_key = 1;
  text_line[0] = '\0';
  kbput(kEnter);
}

namespace {

// The typing loop's state between passes starts afresh.
void start_typing() {
  setkeyfilter(paste_into_lines);
  setkeysource(pasted_keys);
  held_key = 0;
  wrote_last_column = false;
  line_end_pasted = false;
  kept_text.clear();
  typing_back.clear();
  typed_back = 0;
  typed_back_follows = false;
  next_keys.clear();
}

// The typing row's form, read with the field's hot keys on. Returns the
// reader's result; `ended_by_paste` tells whether a pasted line end finished
// it.
int read_line(bool& ended_by_paste) {
  wactiv(typing_window);
  winpbeg(0x1F, 0x1F);
  winpdef(0, left_margin, text_line, ruler_field, 0, 1, nullptr, 1);
  winpextra(charset_extra());
  carriage_new_line(true);
  attach_keys(HotKeys::roll);
  lpwatch(true, printer_box_opens, printer_box_closes);
  attach_keys(HotKeys::line);
  const int result = winpread();
  lpwatch(false, nullptr, nullptr);
  ended_by_paste = line_end_pasted;
  line_end_pasted = false;
  detach_keys(HotKeys::line);
  detach_keys(HotKeys::roll);
  carriage_new_line(false);
  show_newest_paper();
  return result;
}

// The paper step: the line (printed or not) scrolls into the paper window.
void paper_step(bool printed) {
  wactiv(paper_window);
  wscroll(1, SUP);
  wprints(kPaperRows - 1, left_margin, kPaperAttr, text_line);
  hidecur();
  if (printed) keep_paper_line(left_margin, text_line);
}

// What the next pass reads first: the carried word, then the key that ended
// the line, or the pasted line end that the carried word still owes.
void queue_next_line(const char* carry, bool ended_by_paste) {
  kbputs(carry);
  if (held_key != 0) {
    kbput(held_key);
  } else if (ended_by_paste && carry[0] != '\0') {
    // The carried word is the end of the pasted line.
    kbput(kEnter);
  }
  held_key = 0;
}

}  // namespace

void get_line_of_text() {
  start_typing();
  for (;;) {
    ++line_number;
    show_page_place();
    edit_key = 0;
    bool ended_by_paste = false;
    const int result = read_line(ended_by_paste);

    if (edit_key == 1) {
      change_ruler();
      text_line[0] = '\0';
      continue;
    }

    char carry[86] = {};
    const bool finished = result != 1;
    if (finished) {
      carry_over(carry);
      follow_typed_back(carry);
      print_line();
    }
    paper_step(finished);

    text_line[0] = '\0';
    if (!finished) {
      // The last page goes out as every page does.
      const KeysAside aside = set_keys_aside();
      carriage_last_page();
      put_keys_back(aside);
      return;
    }
    queue_next_line(carry, ended_by_paste);
  }
}
