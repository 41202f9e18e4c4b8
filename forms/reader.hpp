// The form reader's cursor operations and editing commands, shared between
// the reader's key loop and the commands it dispatches to.
#pragma once

#include "forms/forms.hpp"

namespace forms_detail {

// Set while the current field has just been entered by the entry rule and no
// key has been handled in it since; the first typed character then replaces
// the field's text. Kept for one call of the reader.
extern bool fresh_field;

enum class direction { first, last, previous, next, above, below };

// The cursor's input position in the current field, 1-based.
int cursor_position(const input_form* form);
bool on_first_position(const input_form* form);
bool on_last_position(const input_form* form);
input_field* first_field(const input_form* form);

void go_first(input_form* form);
void go_last(input_form* form);
void go_text_end(input_form* form);
void step_right(input_form* form);
void step_left(input_form* form);
// Checks the current field and moves to another; the result is the check's,
// and the field stays current unless it is 0. For the directions first, last,
// previous and next the cursor stands on the new field's first position, put
// there without a skip (passed_point stays as it was): the caller then goes to
// first, to last or to the text's end.
int change_field(input_form* form, direction to);
int check_field(input_form* form);
void entry_rule(input_form* form);
// Draws the current field in normal_attr and goes back to overwrite mode.
void leave_field(input_form* form);
// Copies the caller's string into the field's value, blank-padded or cut to
// the field's length, and normalises a numeric field.
void reload_field(input_field* field);

// Editing commands on the current field.
void rub_out(input_form* form);  // Backspace
void delete_word_left(input_form* form);
void restore_field(input_form* form);
void delete_word_right(input_form* form);
void clear_form_end(input_form* form);
void clear_field_end(input_form* form);
void point_key(input_form* form);
void toggle_insert(input_form* form);
void delete_char(input_form* form);
void word_left(input_form* form);
void word_right(input_form* form);

}  // namespace forms_detail
