// What the command line asks of the typewriter beyond the plain machine: where
// the printer stream goes, line spacing, pages, the margin bell, the
// printer's character set and the carriage's own return. The defaults are the
// plain typewriter, byte for byte.
#pragma once

#include <string>

namespace kelvaro {

// The characters the printer prints, and how they are sent: printable ASCII
// only, or also the code page 437 characters that the set can encode, sent
// as code page 437 bytes, ISO 8859-1 bytes or UTF-8.
enum class Charset { ascii, cp437, latin1, utf8 };

struct Options {
  std::string printer;  // --printer: a path or "|command"; empty: KLVO_PRINTER or KLVO.PRN
  int spacing = 1;      // --spacing: 1, 2 or 3 line feeds per printed line
  int bell = 0;  // --bell: the bell rings this many columns before the right margin; 0: never
  int page_length = 0;  // --page-length: lines per page; 0: continuous paper
  // --top-margin: blank lines before the first line of each page (without
  // pages, of the session), counted in the page length
  int top_margin = 0;
  Charset charset = Charset::ascii;  // --charset: what the printer prints
  // --auto-return: a key typed on a full line ends it, as Enter would
  bool auto_return = false;
};

}  // namespace kelvaro
