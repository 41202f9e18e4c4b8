// The scan code of the US-keyboard key that types each character 0 to 127,
// written out by hand in the keyboard table's own layout (a row per sixteen
// characters, named by its first; the columns are the last hexadecimal
// digit), for the tests to check the program's table against. It is kept
// apart from the program's table on purpose: a slip in either one shows as a
// difference.
#pragma once

#include <array>
#include <cstdlib>
#include <string>

namespace kelvaro::test {

struct ScanCodeRow {
  int first;          // the character of the first column
  const char* codes;  // sixteen scan codes, hexadecimal, one blank between
};

inline constexpr ScanCodeRow kUsScanCodeRows[] = {
    //      x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    {0x00, "03 1E 30 2E 20 12 21 22 23 17 24 25 26 32 31 18"},
    {0x10, "19 10 13 1F 14 16 2F 11 2D 15 2C 01 2B 1B 07 0C"},
    {0x20, "39 02 28 04 05 06 08 28 0A 0B 09 0D 33 0C 34 35"},
    {0x30, "0B 02 03 04 05 06 07 08 09 0A 27 27 33 0D 34 35"},
    {0x40, "03 1E 30 2E 20 12 21 22 23 17 24 25 26 32 31 18"},
    {0x50, "19 10 13 1F 14 16 2F 11 2D 15 2C 1A 2B 1B 07 0C"},
    {0x60, "29 1E 30 2E 20 12 21 22 23 17 24 25 26 32 31 18"},
    {0x70, "19 10 13 1F 14 16 2F 11 2D 15 2C 1A 2B 1B 29 0E"},
};

// The rows above as one entry per character; -1 for the characters of a row
// that does not hold sixteen codes (which the tests then report).
inline std::array<int, 128> us_scan_codes() {
  std::array<int, 128> codes{};
  codes.fill(-1);
  for (const ScanCodeRow& row : kUsScanCodeRows) {
    if (std::string(row.codes).size() != 16 * 3 - 1) continue;
    const char* p = row.codes;
    for (int col = 0; col < 16 && *p != '\0'; ++col) {
      char* end = nullptr;
      const long code = std::strtol(p, &end, 16);
      if (end == p) break;
      codes.at(static_cast<std::size_t>(row.first + col)) = static_cast<int>(code);
      p = end;
    }
  }
  return codes;
}

// The US keyboard as its user sees it, for a second check drawn from the
// keys rather than from the table: each row of keys from the scan code of its
// first key on, with what each key types without and with Shift.
struct KeyboardRow {
  int first;            // the scan code of the row's first key
  const char* plain;    // what the keys type
  const char* shifted;  // and with Shift
};

inline constexpr KeyboardRow kUsKeyboardRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// The scan code of the key that types a printable character, with or
// without Shift; -1 for a character that no key types.
inline int key_that_types(char c) {
  for (const KeyboardRow& row : kUsKeyboardRows)
    for (const char* keys : {row.plain, row.shifted})
      for (int i = 0; keys[i] != '\0'; ++i)
        if (keys[i] == c) return row.first + i;
  return -1;
}

}  // namespace kelvaro::test
