// Data-entry forms: one-line input fields laid over the active window, each
// guarded by a format string, edited by the form reader.
//
// A form is begun with winpbeg, receives its fields with winpdef and is read
// once with winpread, which releases it. Every operation returns a result code
// (W_NOERROR etc., kit/kit.hpp) and stores it in _winfo.errno_.
//
// Layer forms/: calls keyboard/, kit/ and platform/.
#pragma once

#include <bitset>
#include <cstdint>

#include "kit/kit.hpp"

// A set of character codes, one bit each.
using char_set = std::bitset<256>;

// A field's validation function: gets the field's value (exactly `length`
// characters, blank-padded) and returns 0 to accept it, or the 1-based input
// position to put the cursor on (anything outside 1..length means position 1).
using validate_func = int (*)(const char* value);

// Where an input position stands: its element's offset in the format and its
// screen column counted from the field's first column.
struct input_slot {
  std::int16_t format_offset = 0;
  std::int16_t column = 0;
};

// One input field, owned by its form.
struct input_field {
  input_field* prev = nullptr;   // field defined just before this one
  input_field* next = nullptr;   // field defined just after this one
  char* user_text = nullptr;     // the caller's buffer (length + 1 bytes), not owned
  char* work_text = nullptr;     // the value being edited, length characters and a NUL
  const char* format = nullptr;  // the caller's format, not owned, unchanged until read
  // Every input position's place, found by one walk of the format when the
  // field is defined: length entries, owned.
  input_slot* slots = nullptr;
  validate_func validate = nullptr;
  // Characters taken at every input position besides those the format
  // admits: the caller's set, not owned; null for none.
  const char_set* extra = nullptr;
  std::int16_t help_category = 0;
  std::int16_t length = 0;         // input positions
  std::int16_t width = 0;          // screen columns
  std::int16_t format_length = 0;  // string length of the format
  std::uint8_t row = 0;            // window row
  std::uint8_t col = 0;            // window column of the first column
  std::uint8_t mode = 0;           // 0 blank, 2 replace on entry, else keep
  // 1 + the input positions before the point; length + 1 without a point.
  // As wide as `length`, so that a field of 255 or more positions keeps it.
  std::int16_t point_pos = 0;
  char conversion = 0;  // 'U', 'L', 'M', 'P', '9' or none
};

// One begun form, owned by this subsystem from winpbeg until it is released.
struct input_form {
  input_form* prev_form = nullptr;  // the window's innermost form before this one
  input_form* next_form = nullptr;  // the form begun on the same window after this one
  input_field* last_field = nullptr;
  input_field* current_field = nullptr;
  const char* format_pos = nullptr;  // element under the cursor (class letter or '<' / '[')
  char* text_pos = nullptr;          // value character under the cursor
  std::uint8_t cursor_row = 0;
  // Any column of the field: a field may run far past the window's right edge.
  int cursor_col = 0;
  std::uint8_t passed_point = 0;  // the last forward skip stepped over the point
  std::uint8_t insert_mode = 0;   // 1 insert, 0 overwrite
  // Where winpread starts (winpstart): the input position, from 1 (0: at
  // the first, or where the entry rule puts the cursor), and the mode.
  std::int16_t start_position = 0;
  std::uint8_t start_insert = 0;
  std::uint8_t normal_attr = 0;  // fields not being edited
  std::uint8_t edit_attr = 0;    // the field being edited
};

// What a scan of a format finds; all 0 for an invalid format.
struct format_scan {
  int length = 0;
  int width = 0;
  int point_pos = 0;
};

// The format language.
//
// 1 when `character` is admissible for the class letter, 0 when it is not,
// -1 when the letter names no class.
int cvaltype(int character, int class_letter);
// `character` in mixed case for input position `position` (1-based) of `text`:
// upper case first in the text or after a blank , - . / or _, else lower case.
int touplow(const char* text, int position, int character);
format_scan scan_format(const char* format);
// 0 when the value fits the format, else the 1-based input position of the
// first character that does not. A character of `extra` fits every position,
// a control character never.
int format_check(const char* value, const char* format, bool numeric,
                 const char_set* extra = nullptr);
// Numeric values: the integer part is positions 1..point_pos-1, the fraction
// part point_pos..strlen(value). `from` (1-based) is where the value is cut
// off; strlen(value) + 1 cuts nothing.
void normalise_integer(char* value, int from, int point_pos);
void normalise_number(char* value, int from, int point_pos);

// Definition.
int winpbeg(int normal, int edit);
int winpdef(int row, int col, char* text, const char* format, int conversion, int mode,
            validate_func validate, int help);
// Lets the field defined last take the characters of `extra` too, typed at
// any of its input positions and in its check, beyond the printable ASCII
// that a typed character must otherwise be; null takes that back. A control
// character (0 to 31, 127) is never taken through it, whatever it holds. The
// set stays the caller's and must outlive the reading of the form.
int winpextra(const char_set* extra);
// Draws the form's current field from value position `from` (1-based) on; 0
// or 1 draws all of it. `editing` picks edit_attr over normal_attr.
void show_field(input_form* form, int from, bool editing);
// Frees the form with its fields and takes it off its window.
void release_form(input_form* form);

// Reading.
int winpread();
// For a hot key that runs while the reader waits: gives the current field of
// the active window's innermost form the value `value` (blank-padded or cut to
// the field's length), draws it, and puts the cursor on the field's input
// position `position` (1-based, held within the field). Insert mode stays as
// it is. The reader places the cursor there once it takes its next key: a
// hot key that calls this passes a key on (its return key) that the reader
// ignores, such as a function key.
int winpreplace(const char* value, int position);
// For a key filter (keyboard/keyboard.hpp) while the reader waits: puts the
// current field of the active window's innermost form in insert mode (1) or
// overwrite mode (0), with that mode's cursor shape. (Around a hot key the
// key reader puts the cursor back as it was, its shape too.)
int winpinsert(int insert);
// Before winpread: the reading of the active window's innermost form starts
// with the cursor on input position `position` (1-based, held within the
// field) of its first field, in insert mode when `insert` is 1, instead of on
// its first position (or where the entry rule puts it) in overwrite mode. For
// a caller that gives a field back as it was left.
int winpstart(int position, int insert);
