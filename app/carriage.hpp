// The carriage beyond the plain typewriter: line spacing, pages and page
// eject, the margin bell, the automatic return (see app/options.hpp).
#pragma once

#include "app/options.hpp"

// Takes the options for a run and starts at the top of a page.
void carriage_reset(const kelvaro::Options& options);
// Before a line's first byte: the top margin, when the line is the first of
// its page (on continuous paper, of the session).
void carriage_line_begins();
// After a line's CR LF: the spacing's further line feeds, and the page's end
// when it is full.
void carriage_line_printed();
// Ctrl-L: ends the page now (in the typing field, when the page has lines).
// True when it did.
bool carriage_eject();
// The program ends: with pages, a page that has lines on it ends as every
// page does.
void carriage_last_page();

// Where the next printed line goes: its page and its line on it, both counted
// from 1, and the page length; a length of 0 is continuous paper.
struct PagePlace {
  int page = 1;
  int line = 1;
  int length = 0;
};
PagePlace carriage_place();
// A new line begins in the typing field (reading) or the field is left.
void carriage_new_line(bool reading);
// Run by the key reader before each key: rings the margin bell once a line.
void carriage_watch();
// Whether the carriage returns by itself: a key typed on a full line ends it.
bool carriage_auto_return();
