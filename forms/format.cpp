// The field format language: character classes, case conversion, the format
// scan, the whole-value check and the normalisation of numeric values.
#include <cstring>

#include "forms/format_walk.hpp"
#include "forms/forms.hpp"

namespace {

bool is_letter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The zero test is needed because strchr also finds the terminator of the set, so a zero byte
// would count as a member.
bool is_one_of(int c, const char* set) {
  return c != 0 && std::strchr(set, c) != nullptr;
}

// Characters that no file-name position ("F") admits.
constexpr const char* kNotInFileName = "*?;,=+<>|/[]\"";

}  // namespace

// Returns 1 or 0 for a known class and -1 for an unknown one. As -1 is true in a condition,
// callers compare the result instead of testing it bare. The mask brings negative char values into
// 128 to 255.
int cvaltype(int character, int class_letter) {
  const int c = character & 0xFF;
  switch (class_letter) {
    case '#':
      return is_digit(c);
    case '9':
      return is_digit(c) || c == '+' || c == '-' || c == '.';
    case '%':
      return is_digit(c) || c == ' ';
    case '*':
      return c >= ' ' && c <= '~';
    case '?':
      return 1;
    case 'A':
    case 'L':
    case 'M':
    case 'U':
      return is_letter(c) || c == ' ';
    case 'P':
    case 'X':
      return is_letter(c) || is_digit(c) || c == ' ';
    case 'D':
      return is_digit(c) || c == '-' || c == '/';
    case 'T':
      return is_digit(c) || is_one_of(c, " ()-");
    case 'H':
      return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    case 'Y':
      return is_one_of(c, "YNyn");
    case 'F':
      return !is_one_of(c, kNotInFileName);
    case 'W':
      return c == '*' || c == '?' || !is_one_of(c, kNotInFileName);
    default:
      return -1;
  }
}

// Positions count from 1, so text[position - 2] is the character before the one typed: after "new
// " position 5 looks at the blank and gives a capital.
int touplow(const char* text, int position, int character) {
  const bool upper = position <= 1 || is_one_of(text[position - 2], " ,-./_");
  const int c = static_cast<unsigned char>(character);
  return upper ? ascii_upper(c) : ascii_lower(c);
}

// Counts width over everything shown and length over input positions only. Two inputs, a point and
// two inputs give width 5, length 4 and point_pos 3.
format_scan scan_format(const char* format) {
  using forms_detail::piece_kind;
  format_scan scan;
  bool point = false;
  bool valid = true;
  forms_detail::walk_format(format, [&](const forms_detail::format_piece& piece) {
    const char c = *piece.begin;
    switch (piece.kind) {
      case piece_kind::literal:
        scan.width += static_cast<int>(piece.end - piece.begin);
        return true;
      case piece_kind::point:
        valid = !point;
        point = true;
        scan.point_pos = scan.length + 1;
        ++scan.width;
        return valid;
      case piece_kind::input:
        // A group must end in the bracket that matches its opener; any other input character must
        // be a class that cvaltype knows, probed with character 0.
        valid = forms_detail::is_group(c) ? piece.end[-1] == (c == '<' ? '>' : ']')
                                          : cvaltype(0, static_cast<unsigned char>(c)) >= 0;
        ++scan.width;
        ++scan.length;
        return valid;
      case piece_kind::unclosed:
        valid = false;
        return false;
    }
    return false;
  });
  if (!valid) return {};
  // Without a point the whole value is integer part, so point_pos lies one past the last position.
  if (!point) scan.point_pos = scan.length + 1;
  return scan;
}

// Returns 0 when the value fits, else the position, from 1, of the first misfit. The value holds
// input positions only, and the check stops at the shorter of value and format.
int format_check(const char* value, const char* format, bool numeric, const char_set* extra) {
  if (strblank(value)) return 0;
  int position = 1;
  for (const char* p = forms_detail::next_input(format, nullptr); p && value[position - 1];
       p = forms_detail::next_input(forms_detail::element_end(p), nullptr), ++position) {
    const int c = static_cast<unsigned char>(value[position - 1]);
    bool fits = false;
    if (forms_detail::extra_admits(extra, c)) {
      fits = true;
    } else if (*p == '<' || *p == '[') {
      fits = forms_detail::group_admits(p, c);
    } else {
      // Numeric values may hold blanks in any class, since normalise_integer pads with them on the
      // left.
      fits = cvaltype(c, static_cast<unsigned char>(*p)) == 1 || (numeric && c == ' ');
    }
    if (!fits) return position;
  }
  return 0;
}

// Blanks the integer part from position from on, then right-aligns what is left: "1200" with from
// 3 and point_pos 5 becomes "  12".
void normalise_integer(char* value, int from, int point_pos) {
  const int length = static_cast<int>(std::strlen(value));
  int last = point_pos - 1;  // last integer position
  if (last > length) last = length;
  if (last < 1) return;
  if (from < 1) from = 1;
  for (int i = from; i <= last; ++i) value[i - 1] = ' ';

  // Non-blanks to the right end, in their order.
  int to = last;
  // Going from right to left is what makes this work in place: the write index never falls below
  // the read index, so no unread character is lost.
  for (int i = last; i >= 1; --i)
    if (value[i - 1] != ' ') value[--to] = value[i - 1];
  for (int i = to; i >= 1; --i) value[i - 1] = ' ';

  // Leading zeros become blanks; the last integer position keeps its digit.
  for (int i = to + 1; i < last && value[i - 1] == '0'; ++i) value[i - 1] = ' ';
  // An integer part left empty becomes a single 0.
  if (value[last - 1] == ' ') value[last - 1] = '0';
}

// The value stores no point; the fraction simply starts at point_pos. "12345" with from 3 and
// point_pos 4 is cut to "12", aligned to " 12" and filled up to " 1200".
void normalise_number(char* value, int from, int point_pos) {
  const int length = static_cast<int>(std::strlen(value));
  if (from < 1) from = 1;
  for (int i = from; i <= length; ++i) value[i - 1] = ' ';
  normalise_integer(value, from, point_pos);

  int first = point_pos < 1 ? 1 : point_pos;  // first fraction position
  int to = first;
  // Fraction digits close up to the left, towards the point, and zeros fill the rest.
  for (int i = first; i <= length; ++i)
    if (value[i - 1] != ' ') value[to++ - 1] = value[i - 1];
  for (int i = to; i <= length; ++i) value[i - 1] = '0';
}
