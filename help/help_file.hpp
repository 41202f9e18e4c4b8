// The help file reader and the help window's page state.
//
// A help file is a header line ("*I"), an index of 36-byte records (number,
// name, text offset; an offset of -1 ends it) and the categories' texts,
// lines divided into pages by "*P" lines and ended by an "*E" line or the end
// of the file. Text lines may hold cross-references between single carets.
//
// One instance of the state below exists; the help window sets it up anew
// each time it opens and the reader works on it while the window is open.
// Everything is shown in the active window, which is the help window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct _menu;

inline constexpr int kHelpRecordSize = 36;
inline constexpr int kHelpNameSize = 30;   // name field, NUL included
inline constexpr int kHelpLineMax = 79;    // bytes read at a time
inline constexpr int kHelpRefMax = 30;     // reference table entries
inline constexpr int kHelpRefTag = 12345;  // menu tag of reference 0

struct help_state {
  std::FILE* file = nullptr;
  unsigned char record[kHelpRecordSize] = {};  // the index record read last
  char line[kHelpLineMax + 1] = {};            // the line read last, NUL after it
  int length = 0;                              // bytes in `line` (it may hold NULs)
  char* refs[kHelpRefMax] = {};                // the page's reference texts
  int nrefs = 0;
  bool xref_open = false;   // a single caret has opened a cross-reference
  long start = 0;           // first line of the category on show
  int page = 0;             // page on show, from 0
  int lines = 0;            // text lines shown on it
  bool last = false;        // the page ended its category
  bool menu_begun = false;  // the page's reference menu has been begun
};

extern help_state help_now;

// Opening and closing the help file. help_open looks for the file under the
// name as stored and, for a bare name that is not there, for the copy that
// ships with the program. help_use_stream takes a stream already open (the
// reader closes it). Both start the state afresh.
bool help_open(const char* name);
void help_use_stream(std::FILE* file);
void help_close();

// Where help_open looks after the current directory, in order. Tests put
// their own list in place with help_set_data_dirs; a null pointer goes back
// to the program's own (the installed data directory, then share/kelvaro
// beside the directory of the executable, which is also the build tree's).
std::vector<std::string> help_data_dirs();
void help_set_data_dirs(const std::vector<std::string>* dirs);

// Look-ups: true with the file at the category's first line, or false after
// "Help category not found:  " and a key.
bool whelpfind(int category);
bool whelpfindn(const char* name);

// Positions the file at the first line of page `page` of the category that
// starts at `start`, or of its last page when it has fewer; returns the page
// reached, from 0.
int whelpskip(long start, int page);

// Shows the lines from the file position to the end of the page, filling the
// reference table and the page's reference menu; sets help_now.last when the
// page ended the category, and returns it.
bool help_show_page();

// Frees the page's reference copies and empties the table.
void help_free_refs();

// Writes a message (its parts in order: the fixed text, the variable part
// shown as glyphs, the fixed end) and waits for a key.
void help_message(const char* head, const char* name, const char* tail);

// The page loop, run while the help window is open and a category was found.
void whelpdisp();
