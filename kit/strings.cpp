// In-place helpers on NUL-terminated strings.

#include <cstring>

#include "kit/kit.hpp"

namespace {

bool is_white(char c) {
  // strchr also finds the terminating NUL, so without the first test the end of a string would
  // count as white and strltrim would read past it.
  return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr;
}

int lower(int c) {
  return ascii_lower(static_cast<unsigned char>(c));
}

int length(const char* str) {
  return static_cast<int>(std::strlen(str));
}

}  // namespace

int striocc(const char* str, int ch) {
  int n = 0;
  for (const char* p = str; *p; ++p)
    if (lower(*p) == lower(ch)) ++n;
  return n;
}

char* strsetsz(char* str, int newsize) {
  if (newsize < 0) newsize = 0;
  const int len = length(str);
  // The buffer needs room for newsize + 1 bytes: growing "ab" to 4 writes blanks at 2 and 3 and
  // the NUL at 4.
  if (len < newsize) std::memset(str + len, ' ', static_cast<std::size_t>(newsize - len));
  str[newsize] = '\0';
  return str;
}

bool strblank(const char* str) {
  for (const char* p = str; *p; ++p)
    if (!is_white(*p)) return false;
  return true;
}

char* strshl(char* str, int count) {
  const int len = length(str);
  if (count <= 0) return str;
  // A count past the length blanks the whole string; the length itself stays the same.
  if (count > len) count = len;
  std::memmove(str, str + count, static_cast<std::size_t>(len - count));
  std::memset(str + len - count, ' ', static_cast<std::size_t>(count));
  return str;
}

char* strshr(char* str, int count) {
  const int len = length(str);
  if (count <= 0) return str;
  if (count > len) count = len;
  // Overlapping ranges need memmove; "abcd" by 1 becomes a blank and "abc", the last character
  // being lost.
  std::memmove(str + count, str, static_cast<std::size_t>(len - count));
  std::memset(str, ' ', static_cast<std::size_t>(count));
  return str;
}

char* strltrim(char* str) {
  const char* p = str;
  while (is_white(*p)) ++p;
  if (p != str) std::memmove(str, p, std::strlen(p) + 1);
  return str;
}

char* strrtrim(char* str) {
  int len = length(str);
  while (len > 0 && is_white(str[len - 1])) --len;
  str[len] = '\0';
  return str;
}

char* strtrim(char* str) {
  // Trimming the end first leaves strltrim fewer bytes to move.
  return strltrim(strrtrim(str));
}
