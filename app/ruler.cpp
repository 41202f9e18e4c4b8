// The ruler: its program-wide state, the rule that derives the margins, the
// field format and the leader from it, and ruler files.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/typewriter.hpp"
#include "platform/files.hpp"

// Holds the current ruler and turns its two M marks into the numbers and strings derived from
// them. A ruler from a file is read into a local buffer, checked, and copied over the current one
// only if usable, so a failed load changes nothing. Whoever replaces the ruler must then call
// derive_margins, or the margins, field and leader still describe the old one.
char ruler[81];
std::int16_t left_margin;
std::int16_t right_margin;
char ruler_field[82];
char leader[81];
char text_line[82];
std::int16_t edit_key;

const char builtin_ruler[81] =
    "M--------1---------2---------3---------4---------5---------6---------7--------M8";
const char builtin_ruler_field[82] =
    "********************************************************************************";

namespace {

constexpr int kRulerColumns = 80;
constexpr std::size_t kRulerBytes = 80;

}  // namespace

// right_margin is a distance from left_margin, not a column: marks at 10 and 70 give 10 and 60, a
// field of 62 stars and a leader of 10 blanks. A mark that is not found leaves its margin at the
// previous value.
void derive_margins() {
  for (int i = 0; i <= kRulerColumns; ++i) {
    if (ruler[i] == 'M') {
      left_margin = static_cast<std::int16_t>(i);
      break;
    }
  }
  std::strcpy(ruler_field, "*");
  for (int j = left_margin + 1; j <= kRulerColumns; ++j) {
    if (ruler[j] == 'M') {
      right_margin = static_cast<std::int16_t>(j - left_margin);
      std::size_t stars = static_cast<std::size_t>(right_margin) + 1;
      std::memset(ruler_field + 1, '*', stars);
      ruler_field[stars + 1] = '\0';
      break;
    }
  }
  std::memset(leader, ' ', static_cast<std::size_t>(left_margin));
  leader[left_margin] = '\0';
}

bool ruler_usable(const char* candidate) {
  if (std::strlen(candidate) != kRulerBytes) return false;
  int margins = 0;
  int second = -1;
  for (int i = 0; i < kRulerColumns; ++i) {
    char c = candidate[i];
    if (c == '\n' || c == '\r') return false;
    if (c == 'M' && ++margins == 2) second = i;
  }
  // A second mark at 78 with the first at 0 already gives a field of 80 stars, the full row.
  return margins == 2 && second <= 78;
}

bool read_ruler_line(const char* path, char (&into)[81]) {
  std::FILE* f = kelvaro::platform::open_regular_file(path, "r");
  if (f == nullptr) return false;
  // Takes at most 80 characters of the first line. A shorter line keeps its newline and an empty
  // file gives an empty string; ruler_usable refuses both.
  if (std::fgets(into, sizeof into, f) == nullptr) into[0] = '\0';
  (void)std::fclose(f);
  return true;
}

bool read_ruler_file(const char* path) {
  char line[81] = {};
  if (!read_ruler_line(path, line) || !ruler_usable(line)) return false;
  std::memcpy(ruler, line, sizeof ruler);
  return true;
}

bool write_ruler_file(const char* path) {
  return static_cast<bool>(
      kelvaro::platform::replace_file(path, std::string_view(ruler, std::strlen(ruler))));
}

void get_default_ruler() {
  if (::access("DEFAULT.RUL", F_OK) == 0 && read_ruler_file("DEFAULT.RUL")) {
    derive_margins();
    return;
  }
  // Sets by hand what derive_margins would find for marks at 0 and 78. The leader is left alone:
  // app_reset has emptied it, which suits a left margin of 0.
  std::memcpy(ruler, builtin_ruler, sizeof ruler);
  std::memcpy(ruler_field, builtin_ruler_field, sizeof ruler_field);
  left_margin = 0;
  right_margin = 78;
}
