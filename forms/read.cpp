// The form reader: the key loop of winpread and the table of its keys, cursor
// movement within and between fields, the field check, finishing and
// abandoning a form.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "forms/format_walk.hpp"
#include "forms/reader.hpp"
#include "keyboard/keyboard.hpp"
#include "platform/keycodes.hpp"

namespace forms_detail {

bool fresh_field = false;

namespace {

using namespace kelvaro::platform::keys;

bool numeric(const input_field* field) {
  return field->conversion == '9';
}

void set_cursor_col(input_form* form, int column) {
  form->cursor_col = column;
}

// From format_pos on, passes literals, blanks and the point up to the next
// input element.
void forward_skip(input_form* form) {
  int columns = 0;
  bool point = false;
  form->format_pos = next_input(form->format_pos, &columns, &point);
  set_cursor_col(form, form->cursor_col + columns);
  form->passed_point = point ? 1 : 0;
}

// Puts the cursor on input position `position` of the current field.
void place(input_form* form, int position) {
  const input_field* field = form->current_field;
  const input_slot& slot = field->slots[position - 1];
  form->format_pos = field->format + slot.format_offset;
  form->text_pos = field->work_text + position - 1;
  form->cursor_row = field->row;
  set_cursor_col(form, field->col + slot.column);
}

// Puts the cursor on the current field's first input position at or right of
// window column `target`, or on its last one.
void place_at_column(input_form* form, int target) {
  const input_field* field = form->current_field;
  int position = 1;
  while (field->col + field->slots[position - 1].column < target && position < field->length)
    ++position;
  place(form, position);
}

// The field above or below the cursor nearest to it, or none.
input_field* field_beside(const input_form* form, bool above, int& clamped_col) {
  input_field* best = nullptr;
  int best_rows = 0;
  int best_cols = 0;
  const int row = form->cursor_row;
  const int col = form->cursor_col;
  for (input_field* f = first_field(form); f; f = f->next) {
    if (above ? f->row >= row : f->row <= row) continue;
    const int rows = std::abs(f->row - row);
    int clamped = col;
    if (clamped > f->col + f->width - 1) clamped = f->col + f->width - 1;
    if (clamped < f->col) clamped = f->col;
    const int cols = std::abs(clamped - col);
    // Later fields win ties.
    if (!best || rows < best_rows || (rows == best_rows && cols <= best_cols)) {
      best = f;
      best_rows = rows;
      best_cols = cols;
      clamped_col = clamped;
    }
  }
  return best;
}

// Enter on the last field and Ctrl-Enter. False when the check keeps the form
// open; otherwise the values are handed over and the form is gone.
bool finish(input_form* form) {
  if (check_field(form) != 0) return false;
  leave_field(form);
  for (input_field* f = form->last_field; f; f = f->prev)
    std::memcpy(f->user_text, f->work_text, static_cast<std::size_t>(f->length) + 1);
  release_form(form);
  return true;
}

void abandon(input_form* form) {
  leave_field(form);
  for (input_field* f = form->last_field; f; f = f->prev) {
    form->current_field = f;
    reload_field(f);
    show_field(form, 0, false);
  }
  release_form(form);
}

void next_with_entry(input_form* form, direction to) {
  if (change_field(form, to) != 0) return;
  go_first(form);
  entry_rule(form);
}

// A key that is no command: a character to type at the cursor.
void typed_character(input_form* form, std::uint16_t key, bool was_fresh) {
  input_field* field = form->current_field;
  if (field->mode == 2 && was_fresh) {
    go_first(form);
    std::memset(field->work_text, ' ', static_cast<std::size_t>(field->length));
    show_field(form, 0, true);
  }
  int c = key & 0xFF;
  auto extra = [&](int ch) { return extra_admits(field->extra, ch); };
  if ((c < ' ' || c > '~') && !extra(c)) return;

  const char cls = *form->format_pos;
  const bool group = is_group(cls);
  const char conversion = field->conversion;
  auto either = [&](char code) { return conversion == code || (!group && cls == code); };
  if (either('M'))
    c = touplow(field->work_text, cursor_position(form), c);
  else if (either('U'))
    c = ascii_upper(c);
  else if (either('L'))
    c = ascii_lower(c);
  const bool admitted =
      extra(c) || (group ? group_admits(form->format_pos, c) : cvaltype(c, cls) == 1);
  if (!admitted && c != ' ') return;

  const bool stays = on_last_position(form) && field->next == nullptr;
  if (form->insert_mode) {
    strshr(form->text_pos, 1);
    show_field(form, cursor_position(form), true);
  }
  wprintc(form->cursor_row, form->cursor_col, form->edit_attr, either('P') ? ' ' : c);
  *form->text_pos = static_cast<char>(c);
  if (!stays) step_right(form);
  if (numeric(field) && stays) go_first(form);

  if (form->current_field != field) {
    entry_rule(form);
    if (fresh_field) return;
  }
  input_field* now = form->current_field;
  if (numeric(now) && !stays && form->passed_point) {
    normalise_integer(now->work_text, now->point_pos, now->point_pos);
    show_field(form, 0, true);
  }
}

// Keeps the reader's flag of an enclosing call (a form read from a hot key
// or a validation function) apart from this call's.
struct fresh_guard {
  bool saved = fresh_field;
  ~fresh_guard() { fresh_field = saved; }
};

// The form is freed when the reader ends, also when the run ends under it
// (the terminal gone while a key was awaited).
struct release_on_unwind {
  input_form* form;
  int exceptions = std::uncaught_exceptions();
  ~release_on_unwind() {
    if (std::uncaught_exceptions() > exceptions) release_form(form);
  }
};

// The start of reading: the first field current, the cursor on its first
// position (or behind its text, by the entry rule), overwrite mode.
void begin_reading(input_form* form) {
  form->current_field = first_field(form);
  go_first(form);
  _winfo.help = form->current_field->help_category;
  entry_rule(form);
  form->insert_mode = 0;
  if (form->start_position > 0) {
    place(form, std::min<int>(form->start_position, form->current_field->length));
    form->insert_mode = form->start_insert;
    fresh_field = false;
  }
  if (form->insert_mode)
    lgcursor();
  else
    smcursor();
  show_field(form, 0, true);
}

// A key as its action sees it: the code, and whether the field was fresh
// before it. The flag itself is cleared for the action, which may set it
// again by entering a field.
struct key_press {
  std::uint16_t code;
  bool was_fresh;
};

key_press read_key_press() {
  const std::uint16_t code = getxch();
  const key_press key{code, fresh_field};
  fresh_field = false;
  return key;
}

// What the reader does after a key's action.
enum class after_key { read_on, finished, abandoned };

using key_action = after_key (*)(input_form*, key_press);

// A command that keeps the form open, as a key's action.
template <void (*command)(input_form*)>
after_key keeps_open(input_form* form, key_press /*key*/) {
  command(form);
  return after_key::read_on;
}

after_key typed(input_form* form, key_press key) {
  typed_character(form, key.code, key.was_fresh);
  return after_key::read_on;
}

// Esc does nothing while the kit's Esc key is off.
after_key escape(input_form* form, key_press /*key*/) {
  if (!_winfo.esc) return after_key::read_on;
  abandon(form);
  return after_key::abandoned;
}

after_key finish_form(input_form* form, key_press /*key*/) {
  return finish(form) ? after_key::finished : after_key::read_on;
}

// A numeric field is normalised first, from the cursor (past its end when the
// cursor is on position 1); then Enter finishes on the last field and acts as
// Tab on any other.
after_key enter(input_form* form, key_press key) {
  input_field* field = form->current_field;
  if (numeric(field)) {
    const int from = on_first_position(form) ? field->length + 1 : cursor_position(form);
    normalise_number(field->work_text, from, field->point_pos);
  }
  if (field->next == nullptr) return finish_form(form, key);
  next_with_entry(form, direction::next);
  return after_key::read_on;
}

// The point key of a numeric field; a typed "." in any other.
after_key point(input_form* form, key_press key) {
  if (!numeric(form->current_field)) return typed(form, key);
  point_key(form);
  return after_key::read_on;
}

void previous_field(input_form* form) {
  next_with_entry(form, direction::previous);
}

void next_field(input_form* form) {
  next_with_entry(form, direction::next);
}

void field_above(input_form* form) {
  change_field(form, direction::above);
}

void field_below(input_form* form) {
  change_field(form, direction::below);
}

void last_field_end(input_form* form) {
  if (change_field(form, direction::last) == 0) go_last(form);
}

void first_field_start(input_form* form) {
  if (change_field(form, direction::first) == 0) go_first(form);
}

struct key_binding {
  std::uint16_t code;
  key_action action;
};

// The reader's keys; a key acts only when its whole code matches, and every
// other key is a typed character.
constexpr key_binding kKeys[] = {
    {kEsc, escape},
    {kBackspace, keeps_open<rub_out>},
    {kCtrlBackspace, keeps_open<delete_word_left>},
    {kShiftTab, keeps_open<previous_field>},
    {kTab, keeps_open<next_field>},
    {kCtrlR, keeps_open<restore_field>},
    {kCtrlT, keeps_open<delete_word_right>},
    {kCtrlY, keeps_open<clear_form_end>},
    {kCtrlU, keeps_open<clear_field_end>},
    {kCtrlEnter, finish_form},
    {kEnter, enter},
    {kDot, point},
    {kPadDot, point},
    {kHome, keeps_open<go_first>},
    {kUp, keeps_open<field_above>},
    {kLeft, keeps_open<step_left>},
    {kRight, keeps_open<step_right>},
    {kEnd, keeps_open<go_text_end>},
    {kDown, keeps_open<field_below>},
    {kIns, keeps_open<toggle_insert>},
    {kDel, keeps_open<delete_char>},
    {kCtrlLeft, keeps_open<word_left>},
    {kCtrlRight, keeps_open<word_right>},
    {kCtrlEnd, keeps_open<last_field_end>},
    {kCtrlHome, keeps_open<first_field_start>},
};

key_action action_for(std::uint16_t code) {
  for (const key_binding& binding : kKeys) {
    if (binding.code == code) return binding.action;
  }
  return typed;
}

}  // namespace

int cursor_position(const input_form* form) {
  return static_cast<int>(form->text_pos - form->current_field->work_text) + 1;
}

bool on_first_position(const input_form* form) {
  return cursor_position(form) == 1;
}

bool on_last_position(const input_form* form) {
  return cursor_position(form) == form->current_field->length;
}

input_field* first_field(const input_form* form) {
  input_field* f = form->last_field;
  while (f && f->prev) f = f->prev;
  return f;
}

void go_first(input_form* form) {
  const input_field* field = form->current_field;
  form->cursor_row = field->row;
  form->cursor_col = field->col;
  form->text_pos = field->work_text;
  form->format_pos = field->format;
  forward_skip(form);
}

void go_last(input_form* form) {
  place(form, form->current_field->length);
}

void go_text_end(input_form* form) {
  const int remembered = cursor_position(form);
  go_last(form);
  if (strblank(form->current_field->work_text) || *form->text_pos != ' ') return;
  while (*form->text_pos == ' ' && !on_first_position(form)) step_left(form);
  step_right(form);
  if (cursor_position(form) == remembered) go_last(form);
}

void step_right(input_form* form) {
  if (on_last_position(form)) {
    if (change_field(form, direction::next) == 0) go_first(form);
    return;
  }
  ++form->text_pos;
  set_cursor_col(form, form->cursor_col + 1);
  form->format_pos = element_end(form->format_pos);
  forward_skip(form);
}

void step_left(input_form* form) {
  if (on_first_position(form)) {
    if (change_field(form, direction::previous) == 0) go_last(form);
    return;
  }
  place(form, cursor_position(form) - 1);
}

int check_field(input_form* form) {
  input_field* field = form->current_field;
  if (numeric(field)) {
    normalise_number(field->work_text, field->length + 1, field->point_pos);
    show_field(form, 0, true);
  }
  int r = format_check(field->work_text, field->format, numeric(field), field->extra);
  if (r == 0) {
    if (!field->validate) return 0;
    r = field->validate(field->work_text);
    if (r == 0) return 0;
    if (r > field->length) r = 1;
  }
  go_first(form);
  for (int i = 1; i < r; ++i) step_right(form);
  return r;
}

void leave_field(input_form* form) {
  show_field(form, 0, false);
  form->insert_mode = 0;
  smcursor();
}

int change_field(input_form* form, direction to) {
  if (const int r = check_field(form); r != 0) return r;
  leave_field(form);
  input_field* current = form->current_field;
  switch (to) {
    case direction::first:
      form->current_field = first_field(form);
      break;
    case direction::last:
      form->current_field = form->last_field;
      break;
    case direction::previous:
      form->current_field = current->prev ? current->prev : form->last_field;
      break;
    case direction::next:
      form->current_field = current->next ? current->next : first_field(form);
      break;
    case direction::above:
    case direction::below: {
      int column = 0;
      if (input_field* beside = field_beside(form, to == direction::above, column)) {
        form->current_field = beside;
        place_at_column(form, column);
      }
      break;
    }
  }
  // The key's own move places the cursor in the new field (go to first, to
  // last, to the text's end); until then it stands on the first position,
  // put there without a skip, so that passed_point still tells what the last
  // forward skip passed: a move back into a field that begins with its point
  // crosses no point.
  if (to != direction::above && to != direction::below) place(form, 1);
  _winfo.help = form->current_field->help_category;
  show_field(form, 0, true);
  return 0;
}

void entry_rule(input_form* form) {
  fresh_field = false;
  if (form->current_field->mode != 2) return;
  if (!strblank(form->text_pos)) go_text_end(form);
  fresh_field = true;
}

void reload_field(input_field* field) {
  const auto length = static_cast<std::size_t>(field->length);
  const void* nul = std::memchr(field->user_text, '\0', length);
  const std::size_t n =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field->user_text) : length;
  std::memcpy(field->work_text, field->user_text, n);
  std::memset(field->work_text + n, ' ', length - n);
  field->work_text[length] = '\0';
  if (numeric(field)) normalise_number(field->work_text, field->length + 1, field->point_pos);
}

}  // namespace forms_detail

int winpreplace(const char* value, int position) {
  using namespace forms_detail;
  if (!_winfo.active) return wresult(W_NOACTIVE);
  input_form* form = _winfo.active->form;
  if (!form) return wresult(W_NOFRMBEG);
  input_field* field = form->current_field;
  if (!field) return wresult(W_NOFLDS);
  const auto length = static_cast<std::size_t>(field->length);
  const void* nul = std::memchr(value, '\0', length);
  const std::size_t n =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - value) : length;
  std::memcpy(field->work_text, value, n);
  std::memset(field->work_text + n, ' ', length - n);
  place(form, position < 1 ? 1 : position > field->length ? field->length : position);
  // The key passed on after the hot key is not the first of a fresh field:
  // it would blank the value just given.
  fresh_field = false;
  show_field(form, 0, true);
  return wresult(W_NOERROR);
}

int winpinsert(int insert) {
  if (!_winfo.active) return wresult(W_NOACTIVE);
  input_form* form = _winfo.active->form;
  if (!form) return wresult(W_NOFRMBEG);
  if (!form->current_field) return wresult(W_NOFLDS);
  if ((form->insert_mode != 0) != (insert != 0)) forms_detail::toggle_insert(form);
  return wresult(W_NOERROR);
}

int winpstart(int position, int insert) {
  if (!_winfo.active) return wresult(W_NOACTIVE);
  input_form* form = _winfo.active->form;
  if (!form) return wresult(W_NOFRMBEG);
  if (!form->last_field) return wresult(W_NOFLDS);
  form->start_position = static_cast<std::int16_t>(std::max(position, 1));
  form->start_insert = insert != 0 ? 1 : 0;
  return wresult(W_NOERROR);
}

int winpread() {
  using namespace forms_detail;
  if (!_winfo.active) return wresult(W_NOACTIVE);
  input_form* form = _winfo.active->form;
  if (!form) return wresult(W_NOFRMBEG);
  if (!form->last_field) return wresult(W_NOFLDS);

  const fresh_guard guard;
  const release_on_unwind release{form};
  begin_reading(form);
  for (;;) {
    wgotoxy(form->cursor_row, form->cursor_col);
    const key_press key = read_key_press();
    const after_key after = action_for(key.code)(form, key);
    if (after == after_key::read_on) continue;
    return wresult(after == after_key::finished ? W_NOERROR : W_ESCPRESS);
  }
}
