// What the command line asks of the typewriter beyond the plain machine: where
// the printer stream goes, line spacing, pages, the margin bell and the
// carriage's own return. The defaults are the plain typewriter, byte for
// byte.
#pragma once

#include <string>

namespace kelvaro {

struct Options {
  std::string printer;  // --printer: a path or "|command"; empty: KLVO_PRINTER or KLVO.PRN
  int spacing = 1;      // --spacing: 1, 2 or 3 line feeds per printed line
  int bell = 0;  // --bell: the bell rings this many columns before the right margin; 0: never
  int page_length = 0;  // --page-length: lines per page; 0: continuous paper
  // --auto-return: a key typed on a full line ends it, as Enter would
  bool auto_return = false;
};

}  // namespace kelvaro
