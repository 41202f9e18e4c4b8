// Walking a format element by element; shared by the format check, the
// drawing of fields and the reader's cursor movement.
#pragma once

#include <cstring>

namespace forms_detail {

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

// From p on, passes blanks, quoted texts and the point up to the next input
// element, which it returns; nullptr when the format ends first. The screen
// columns passed are added to `columns`; `point` is set when the point is
// among them.
inline const char* next_input(const char* p, int* columns, bool* point = nullptr) {
  for (;;) {
    if (*p == '\0') return nullptr;
    if (*p == ' ') {
      ++p;
    } else if (is_quote(*p)) {
      const char* end = std::strchr(p + 1, *p);
      if (!end) return nullptr;
      if (columns) *columns += static_cast<int>(end - p - 1);
      p = end + 1;
    } else if (*p == '.') {
      if (columns) ++*columns;
      if (point) *point = true;
      ++p;
    } else {
      return p;
    }
  }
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
