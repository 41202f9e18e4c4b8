// The reader's editing commands: deleting characters and words, clearing,
// restoring, insert mode, moving by words and the point key of numeric
// fields. Each works on the current field of the form being read.
#include <cstring>

#include "forms/reader.hpp"

namespace forms_detail {

namespace {

bool on_blank(const input_form* form) {
  return *form->text_pos == ' ';
}

// Redraws the current field from the cursor on.
void show_from_cursor(input_form* form) {
  show_field(form, cursor_position(form), true);
}

// Takes the character under the cursor out: in insert mode the rest of the
// field closes up, in overwrite mode a blank takes its place.
void erase_at_cursor(input_form* form) {
  if (form->insert_mode) {
    strshl(form->text_pos, 1);
    show_from_cursor(form);
  } else {
    *form->text_pos = ' ';
    wprintc(form->cursor_row, form->cursor_col, form->edit_attr, ' ');
  }
}

// Rubs out the character left of the cursor; from position 1 that is the end
// of the text of the previous field, reached through its check.
void erase_left(input_form* form) {
  if (on_first_position(form)) {
    if (change_field(form, direction::previous) == 0) go_text_end(form);
  } else {
    step_left(form);
  }
  erase_at_cursor(form);
}

}  // namespace

void rub_out(input_form* form) {
  if (on_first_position(form) && form->current_field->prev == nullptr) return;
  erase_left(form);
}

void delete_char(input_form* form) {
  strshl(form->text_pos, 1);
  show_from_cursor(form);
}

void toggle_insert(input_form* form) {
  form->insert_mode = form->insert_mode ? 0 : 1;
  if (form->insert_mode)
    lgcursor();
  else
    smcursor();
}

void delete_word_left(input_form* form) {
  if (on_first_position(form)) {
    erase_left(form);
    return;
  }
  const int start = cursor_position(form);
  step_left(form);
  while (on_blank(form) && !on_first_position(form)) step_left(form);
  while (!on_blank(form) && !on_first_position(form)) {
    *form->text_pos = ' ';
    step_left(form);
  }
  if (on_first_position(form))
    *form->text_pos = ' ';
  else
    step_right(form);
  while (on_blank(form) && !on_first_position(form)) step_left(form);
  if (!on_blank(form)) step_right(form);
  if (form->insert_mode) strshl(form->text_pos, start - cursor_position(form));
  show_from_cursor(form);
}

void delete_word_right(input_form* form) {
  const input_field* field = form->current_field;
  const char* end = field->work_text + field->length;
  const char* p = form->text_pos;
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
  strshl(form->text_pos, static_cast<int>(p - form->text_pos));
  show_from_cursor(form);
}

void clear_field_end(input_form* form) {
  const input_field* field = form->current_field;
  const char* end = field->work_text + field->length;
  std::memset(form->text_pos, ' ', static_cast<std::size_t>(end - form->text_pos));
  show_from_cursor(form);
}

void clear_form_end(input_form* form) {
  clear_field_end(form);
  input_field* current = form->current_field;
  for (input_field* f = current->next; f; f = f->next) {
    std::memset(f->work_text, ' ', static_cast<std::size_t>(f->length));
    form->current_field = f;
    show_field(form, 0, false);
  }
  form->current_field = current;
}

void restore_field(input_form* form) {
  reload_field(form->current_field);
  show_field(form, 0, true);
}

void word_left(input_form* form) {
  step_left(form);
  while (on_blank(form) && !on_first_position(form)) step_left(form);
  while (!on_blank(form) && !on_first_position(form)) step_left(form);
  if (!on_first_position(form)) step_right(form);
}

void word_right(input_form* form) {
  step_right(form);
  while (!on_blank(form) && !on_last_position(form)) step_right(form);
  while (on_blank(form) && !on_last_position(form)) step_right(form);
  if (on_last_position(form)) step_right(form);
}

void point_key(input_form* form) {
  input_field* field = form->current_field;
  normalise_integer(field->work_text, cursor_position(form), field->point_pos);
  show_field(form, 0, true);
  // Step right until the point is crossed or another field is current. A
  // field without a fraction part has no point to cross: the walk ends past
  // its last position, which in a form of one field is position 1 again (so
  // Enter keeps every digit). It also ends where a departure is refused, on
  // the refused position. Two passes over the field reach the point from
  // anywhere.
  for (int steps = 0; !form->passed_point && form->current_field == field &&
                      steps <= 2 * static_cast<int>(field->length);
       ++steps) {
    if (!on_last_position(form)) {
      step_right(form);
      continue;
    }
    if (change_field(form, direction::next) != 0) break;
    go_first(form);
    if (field->point_pos > field->length) break;
  }
}

}  // namespace forms_detail
