// The carriage beyond the plain typewriter: line spacing, pages and page
// eject, the margin bell, the automatic return (see app/options.hpp).
#pragma once

#include "app/options.hpp"

// Takes the options for a run and starts at the top of a page.
void carriage_reset(const kelvaro::Options& options);
// After a line's CR LF: the spacing's further line feeds, and the page's end
// when it is full.
void carriage_line_printed();
// Ctrl-L: ends the page now (in the typing field, when the page has lines).
void carriage_eject();
// A new line begins in the typing field (reading) or the field is left.
void carriage_new_line(bool reading);
// Run by the key reader before each key: rings the margin bell once a line.
void carriage_watch();
// Whether the carriage returns by itself: a key typed on a full line ends it.
bool carriage_auto_return();
