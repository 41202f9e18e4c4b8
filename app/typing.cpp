// The typing loop: one line at a time in a field laid out by the ruler, the
// line printed on Enter, a word that runs past the right margin carried over
// to the next line, Tab to the next tab stop, Ctrl-R to the ruler menu, F5
// and F6 to centre the line or set it flush right.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/carriage.hpp"
#include "app/charset.hpp"
#include "app/line_flow.hpp"
#include "app/typewriter.hpp"
#include "forms/forms.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "platform/keycodes.hpp"

namespace {

using kelvaro::platform::keys::kEnter;
using kelvaro::platform::keys::kPasteEnd;

// A code that no keyboard sends and that the field takes for no character:
// handed to the field after its text has been set, so that the reader puts
// the cursor where the text has put it and reads on.
constexpr std::uint16_t kFieldSet = 0xF400;

// Takes off the line the word that reaches the field's last column (the column
// just right of the right margin) and gives it back to be typed again on the
// next line.
void carry_over(char (&carry)[86]) {
  const auto width = static_cast<std::size_t>(right_margin) + 2;
  const LineCut cut = cut_line(std::string(text_line, width));
  std::memcpy(carry, cut.carried.c_str(), cut.carried.size() + 1);
  std::memcpy(text_line, cut.line.c_str(), cut.line.size() + 1);
}

// Sends the finished line to the printer. While a line prints, the field's
// hot keys are set aside: in a printer box Tab would queue keys for the box,
// Ctrl-R clear the line being printed and Ctrl-L print inside the printing.
// So they are in a printer box that comes up while the field waits for a key
// (printer_box_opens).
void print_line() {
  const KeysAside aside = set_keys_aside();
  carriage_line_begins();
  if (left_margin > 0) lprints(leader);
  charset_print(text_line);
  lprintc(10);
  carriage_line_printed();
  put_keys_back(aside);
}

// The typing loop's state between keys and between lines. Pasted keys, and
// typed ones when the carriage returns by itself, flow into lines (see
// app/line_flow.hpp): the key filter hands each to flow_step with the field as
// it stands and sets the field from the result; when the result prints lines,
// it ends the field's reading with Enter, the loop prints them, and the next
// line's field starts as the result left it.
struct Typing {
  FlowState flow;
  std::vector<std::string> owed;          // lines the flow ended, printed once the field has closed
  std::optional<FlowField> next;          // the next line's field as the flow left it
  std::optional<std::uint16_t> held_key;  // a typed key that goes on to that field
  KeyFrom held_from = KeyFrom::keyboard;
  bool handing_on = false;  // the key handed out last is the held one
  int tab_blanks = 0;       // blanks that Tab has queued and the field has not read
  KeysAside box_aside;      // the hot keys set aside while a printer box is up
};

Typing typing;

void printer_box_opens() {
  typing.box_aside = set_keys_aside();
}

void printer_box_closes() {
  put_keys_back(typing.box_aside);
}

// The typing row's form while its reader waits for a key, or null.
input_form* typing_form() {
  const _wrec* w = _winfo.active;
  if (w == nullptr || w->handle != typing_window || w->form == nullptr) return nullptr;
  input_form* form = w->form;
  const input_field* field = form->current_field;
  if (field == nullptr || field->user_text != text_line || field->length < 1) return nullptr;
  return form;
}

FlowField field_of(const input_form* form) {
  const input_field* field = form->current_field;
  FlowField f;
  f.text.assign(field->work_text, static_cast<std::size_t>(field->length));
  f.cursor = static_cast<int>(form->text_pos - field->work_text);
  f.insert = form->insert_mode != 0;
  return f;
}

// Gives the field the text, the cursor and the mode of `f`, where `was` is
// the field as it stands.
void set_field(const FlowField& was, const FlowField& f) {
  if (f.text != was.text || f.cursor != was.cursor) winpreplace(f.text.c_str(), f.cursor + 1);
  if (f.insert != was.insert) winpinsert(f.insert ? 1 : 0);
}

// Where the key that the filter sees comes from.
KeyFrom key_from(std::uint16_t key, bool pasted) {
  if (typing.handing_on) {
    typing.handing_on = false;
    return typing.held_from;
  }
  if (pasted || key == kPasteEnd) return KeyFrom::paste;
  if (_kbinfo.key_source != 1) return KeyFrom::keyboard;
  if ((key & 0xFF) == ' ' && typing.tab_blanks > 0) {
    --typing.tab_blanks;
    return KeyFrom::tab;
  }
  return KeyFrom::program;
}

// The key filter while the typing field reads.
std::uint16_t paste_into_lines(std::uint16_t key, bool pasted) {
  const input_form* form = typing_form();
  if (form == nullptr) return key;
  const KeyFrom from = key_from(key, pasted);
  const FlowField field = field_of(form);
  FlowStep step =
      flow_step(field, typing.flow, key, charset_takes(key & 0xFF), from, carriage_auto_return());
  typing.flow = std::move(step.state);
  switch (step.then) {
    case FlowThen::field:
      set_field(field, step.field);
      return key;
    case FlowThen::done:
      set_field(field, step.field);
      return kFieldSet;
    case FlowThen::line_then_field:
      typing.held_key = key;
      typing.held_from = from;
      [[fallthrough]];
    case FlowThen::line:
      typing.owed = std::move(step.lines);
      typing.next = std::move(step.field);
      return kEnter;
  }
  return key;
}

// The key source while the typing field reads: the key that goes on to the
// field of the line that the flow began.
std::uint16_t pasted_keys() {
  if (!typing.held_key || typing_form() == nullptr) return 0;
  const std::uint16_t key = *typing.held_key;
  typing.held_key.reset();
  typing.handing_on = true;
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
  // In the typing field they are typed as Tab's: see flow_step.
  if (typing_form() != nullptr) typing.tab_blanks = n;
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
  // A line whose typing has pushed words past the margin is wider than the
  // margins.
  if (form == nullptr || !typing.flow.held.empty()) return;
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
  typing = Typing{};
}

// The typing row's form, read with the field's hot keys on; the field starts
// as the flow left it, if it did. Returns the reader's result.
int read_line() {
  if (typing.next) {
    std::memcpy(text_line, typing.next->text.c_str(), typing.next->text.size() + 1);
  }
  wactiv(typing_window);
  winpbeg(0x1F, 0x1F);
  winpdef(0, left_margin, text_line, ruler_field, 0, 1, nullptr, 1);
  winpextra(charset_extra());
  if (typing.next) {
    winpstart(typing.next->cursor + 1, typing.next->insert ? 1 : 0);
    typing.next.reset();
  }
  carriage_new_line(true);
  lpwatch(true, printer_box_opens, printer_box_closes);
  const int result = read_form(HotKeys::typing_field);
  lpwatch(false, nullptr, nullptr);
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

// Prints the line in text_line and shows it on the paper.
void print_and_show() {
  print_line();
  paper_step(true);
}

}  // namespace

void get_line_of_text() {
  start_typing();
  for (;;) {
    show_page_place();
    edit_key = 0;
    const int result = read_line();

    if (edit_key == 1) {
      change_ruler();
      text_line[0] = '\0';
      // The line is dropped with all the flow held of it.
      typing = Typing{};
      continue;
    }

    const bool finished = result != 1;
    char carry[86] = {};
    if (!finished) {
      paper_step(false);
    } else if (!typing.owed.empty()) {
      // Lines that the flow ended: cut already, the next line laid out.
      for (const std::string& line : typing.owed) {
        std::memcpy(text_line, line.c_str(), line.size() + 1);
        print_and_show();
      }
      typing.owed.clear();
    } else {
      carry_over(carry);
      print_and_show();
    }

    text_line[0] = '\0';
    if (!finished) {
      // The last page goes out as every page does.
      const KeysAside aside = set_keys_aside();
      carriage_last_page();
      put_keys_back(aside);
      return;
    }
    // The next pass's form reader reads the carried word first, as if typed.
    kbputs(carry);
  }
}
