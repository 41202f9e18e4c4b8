// The printer's character set (--charset): the characters beyond printable
// ASCII that the typing field takes, and the bytes that carry each of them to
// the printer. A character is kept as its code page 437 byte everywhere in
// the program (the field, the paper window, the carried word) and takes one
// column; only the printer stream encodes it.
#pragma once

#include "app/options.hpp"
#include "forms/forms.hpp"

// Takes the character set for a run.
void charset_reset(kelvaro::Charset charset);
// The code page 437 characters that the typing field takes besides printable
// ASCII; null when it takes printable ASCII only.
const char_set* charset_extra();
// Whether the typing field takes the character (a code page 437 byte).
bool charset_takes(int c);
// Sends a line's text to the printer, each character in the set's encoding.
void charset_print(const char* text);
