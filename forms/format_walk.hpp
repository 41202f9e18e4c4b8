// Walking a format element by element; shared by the format check, the
// drawing of fields and the reader's cursor movement.
#pragma once

#include <cstring>

#include "forms/forms.hpp"

namespace forms_detail {

// Whether a field's extra set takes character c: never a control character
// (0 to 31 and 127), whatever the set holds, so that no NUL ends a value early
// and no key without a character (low byte 0) types one.
inline bool extra_admits(const char_set* extra, int c) {
  const bool control = c < 0x20 || c == 0x7F;
  return extra != nullptr && !control && c < 256 && extra->test(static_cast<std::size_t>(c));
}

inline bool is_quote(char c) {
  return c == '\'' || c == '"';
}

inline bool is_group(char c) {
  return c == '<' || c == '[';
}

// Just past the input element at p (a class letter, or a group from its
// opening bracket to its closing one).
inline const char* element_end(const char* p) {
  if (!is_group(*p)) return p + 1;
  const char* end = std::strchr(p + 1, *p == '<' ? '>' : ']');
  return end ? end + 1 : p + std::strlen(p);
}

// Every step walk_format has taken, over all walks: the work a format costs,
// counted the same on any machine.
inline unsigned long walk_steps = 0;

// One piece of a format, as walk_format meets it.
enum class piece_kind {
  literal,   // a quoted text: [begin, end) is what stands between the quotes
  point,     // the decimal point
  input,     // an input element: [begin, end) is the class letter or the group
  unclosed,  // a quote without its closing quote, from begin to the format's end
};

struct format_piece {
  piece_kind kind;
  const char* begin;
  const char* end;
};

// Walks the format from p on, piece by piece, passing blanks, and hands each
// piece to visit, which returns false to stop there. An unclosed quote ends
// the walk (after it is handed over). Returns the piece visit stopped at, or
// nullptr when the format ended first. A group without its closing bracket
// runs to the format's end.
template <class Visit>
const char* walk_format(const char* p, Visit visit) {
  while (*p != '\0') {
    ++walk_steps;
    if (*p == ' ') {
      ++p;
      continue;
    }
    format_piece piece{piece_kind::input, p, element_end(p)};
    const char* next = piece.end;
    if (is_quote(*p)) {
      const char* close = std::strchr(p + 1, *p);
      if (!close) {
        visit(format_piece{piece_kind::unclosed, p, p + std::strlen(p)});
        return nullptr;
      }
      piece = {piece_kind::literal, p + 1, close};
      next = close + 1;
    } else if (*p == '.') {
      piece.kind = piece_kind::point;
    }
    if (!visit(piece)) return p;
    p = next;
  }
  return nullptr;
}

// From p on, passes blanks, quoted texts and the point up to the next input
// element, which it returns; nullptr when the format ends first. The screen
// columns passed are added to `columns`; `point` is set when the point is
// among them.
inline const char* next_input(const char* p, int* columns, bool* point = nullptr) {
  return walk_format(p, [&](const format_piece& piece) {
    if (piece.kind == piece_kind::literal && columns)
      *columns += static_cast<int>(piece.end - piece.begin);
    if (piece.kind == piece_kind::point) {
      if (columns) ++*columns;
      if (point) *point = true;
    }
    return piece.kind == piece_kind::literal || piece.kind == piece_kind::point;
  });
}

// Whether the group opening at p admits character c: "<...>" its members,
// "[...]" everything else.
inline bool group_admits(const char* p, int c) {
  const char close = *p == '<' ? '>' : ']';
  bool member = false;
  for (const char* m = p + 1; *m && *m != close; ++m)
    if (static_cast<unsigned char>(*m) == c) member = true;
  return *p == '<' ? member : !member;
}

}  // namespace forms_detail
