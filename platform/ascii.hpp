// ASCII letter case: letters folded to upper or lower case, every other byte
// as it is (whatever the locale says).
#pragma once

namespace kelvaro::platform {

constexpr int ascii_upper(int ch) {
  return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch;
}

constexpr int ascii_lower(int ch) {
  return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch;
}

}  // namespace kelvaro::platform
