// Beginning forms, defining their fields, drawing a field and releasing a
// form.
#include <cstdint>
#include <cstring>
#include <new>

#include "forms/format_walk.hpp"
#include "forms/forms.hpp"

namespace {

// The window whose stack of forms holds `form`: the active window as a rule,
// but a form may also be released while its window is covered or hidden.
_wrec* owner(const input_form* form) {
  // The test is against w->form, a window's innermost form, so a form with a later one begun above
  // it on the same window is not found. release_form therefore asks only about a form whose
  // next_form is null.
  for (_wrec* w = _winfo.active; w; w = w->prev)
    if (w->form == form) return w;
  for (_wrec* w = _winfo.hidden; w; w = w->prev)
    if (w->form == form) return w;
  return nullptr;
}

// Where each input position of a valid format stands.
void find_slots(const char* format, input_slot* slots) {
  // Offsets count format characters while columns count screen cells, and the two drift apart at
  // quotes, blanks and groups: for 99'-'9 the slots get offsets 0, 1, 5 and columns 0, 1, 3.
  // Nothing here bounds the writes, so the array must have one slot per input element.
  int column = 0;
  forms_detail::walk_format(format, [&](const forms_detail::format_piece& piece) {
    switch (piece.kind) {
      case forms_detail::piece_kind::literal:
        column += static_cast<int>(piece.end - piece.begin);
        return true;
      case forms_detail::piece_kind::point:
        ++column;
        return true;
      case forms_detail::piece_kind::input:
        *slots++ = {static_cast<std::int16_t>(piece.begin - format),
                    static_cast<std::int16_t>(column++)};
        return true;
      case forms_detail::piece_kind::unclosed:
        return false;
    }
    return false;
  });
}

}  // namespace

int winpbeg(int normal, int edit) {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  auto* form = new (std::nothrow) input_form{};
  if (!form) return wresult(W_ALLOCERR);
  form->edit_attr = static_cast<std::uint8_t>(mapattr(edit));
  // With _vinfo.mapattr set, the normal argument is ignored and revsattr derives the attribute
  // from edit_attr, which must therefore be assigned first.
  form->normal_attr =
      static_cast<std::uint8_t>(_vinfo.mapattr ? revsattr(form->edit_attr) : normal & 0xFF);
  form->prev_form = w->form;
  // Linking both ways lets release_form take a form out of the middle of the stack as well as off
  // its top.
  if (w->form) w->form->next_form = form;
  w->form = form;
  return wresult(W_NOERROR);
}

int winpdef(int row, int col, char* text, const char* format, int conversion, int mode,
            validate_func validate, int help) {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  input_form* form = w->form;
  if (!form) return wresult(W_NOFRMBEG);
  if (const int placed = wgotoxy(row, col); placed != W_NOERROR) return wresult(placed);

  // The field record keeps its sizes in 16 bits: a format too long for them is
  // refused like an invalid one.
  const format_scan scan = scan_format(format);
  // A length of 0 also catches a valid format without an input position, such as a lone quoted
  // text.
  if (scan.length == 0 || scan.width > INT16_MAX || std::strlen(format) > INT16_MAX)
    return wresult(W_INVFORMT);
  if (mode != 0) strsetsz(text, scan.length);

  const auto size = static_cast<std::size_t>(scan.length);
  char* work = new (std::nothrow) char[size + 1];
  // Each allocation is tried only if the one before it succeeded, so a null field stands for a
  // failure at any step. Deleting a null pointer does nothing, which lets one branch undo them
  // all.
  auto* slots = work ? new (std::nothrow) input_slot[size] : nullptr;
  auto* field = slots ? new (std::nothrow) input_field{} : nullptr;
  if (!field) {
    delete[] slots;
    delete[] work;
    return wresult(W_ALLOCERR);
  }
  // scan_format counted the input elements of this same format, so the walk fills exactly the
  // slots allocated.
  find_slots(format, slots);

  // The field joins the list only after every allocation has succeeded, so a failed call leaves
  // the form's fields as they were.
  field->prev = form->last_field;
  if (form->last_field) form->last_field->next = field;
  form->last_field = field;

  // The caller's buffer must hold length + 1 bytes: mode 0 overwrites them all, and the copy into
  // work takes the closing NUL along.
  if (mode == 0) {
    std::memset(text, ' ', size);
    text[size] = '\0';
  }
  std::memcpy(work, text, size + 1);

  field->row = static_cast<std::uint8_t>(row);
  field->col = static_cast<std::uint8_t>(col);
  field->user_text = text;
  field->work_text = work;
  field->slots = slots;
  field->format = format;
  field->conversion = static_cast<char>(conversion);
  field->mode = static_cast<std::uint8_t>(mode);
  field->validate = validate;
  field->width = static_cast<std::int16_t>(scan.width);
  field->format_length = static_cast<std::int16_t>(std::strlen(format));
  field->length = static_cast<std::int16_t>(scan.length);
  field->point_pos = static_cast<std::int16_t>(scan.point_pos);
  field->help_category = static_cast<std::int16_t>(help);
  // show_field draws whatever field is current, so this has to be set before the call below.
  form->current_field = field;

  // A cut at length + 1 removes nothing. Only the working copy is normalised: blanks under 999.99
  // become two blanks and 000, drawn as 0.00, while the caller's buffer keeps its blanks.
  if (field->conversion == '9') normalise_number(work, scan.length + 1, scan.point_pos);
  show_field(form, 0, false);
  return wresult(W_NOERROR);
}

int winpextra(const char_set* extra) {
  _wrec* w = _winfo.active;
  if (!w) return wresult(W_NOACTIVE);
  input_form* form = w->form;
  if (!form) return wresult(W_NOFRMBEG);
  if (!form->last_field) return wresult(W_NOFLDS);
  form->last_field->extra = extra;
  return wresult(W_NOERROR);
}

void show_field(input_form* form, int from, bool editing) {
  const input_field* field = form->current_field;
  const int attr = editing ? form->edit_attr : form->normal_attr;
  const bool hidden = field->conversion == 'P';
  int column = field->col;
  int position = 1;
  auto put = [&](char c) {
    // The column advances even when nothing is drawn, so later cells land in place. Fixed text
    // counts with the input position after it: for 99'-'99 and from 3, drawing starts at the
    // hyphen.
    if (position >= from) wprintc(field->row, column, attr, static_cast<unsigned char>(c));
    ++column;
  };
  forms_detail::walk_format(field->format, [&](const forms_detail::format_piece& piece) {
    switch (piece.kind) {
      case forms_detail::piece_kind::literal:
        for (const char* t = piece.begin; t < piece.end; ++t) put(*t);
        return true;
      case forms_detail::piece_kind::point:
        put('.');
        return true;
      case forms_detail::piece_kind::input:
        // A blank hides the whole field under conversion P, or a single position of class P;
        // work_text keeps the real character.
        put(hidden || *piece.begin == 'P' ? ' ' : field->work_text[position - 1]);
        ++position;
        return true;
      case forms_detail::piece_kind::unclosed:
        return false;
    }
    return false;
  });
}

void release_form(input_form* form) {
  if (!form) return;
  for (input_field* field = form->last_field; field;) {
    // The link must be read before the field is deleted. user_text, format and extra belong to the
    // caller and are not freed.
    input_field* prev = field->prev;
    delete[] field->work_text;
    delete[] field->slots;
    delete field;
    field = prev;
  }
  // The window points only at its innermost form, so a form with a later one above it changes that
  // neighbour's link instead.
  if (form->next_form) {
    form->next_form->prev_form = form->prev_form;
  } else if (_wrec* w = owner(form)) {
    w->form = form->prev_form;
  }
  if (form->prev_form) form->prev_form->next_form = form->next_form;
  delete form;
}
