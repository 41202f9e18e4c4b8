// The help compiler: turns a help source into the binary help file.
//
// Source format, one line at a time (a CR before the LF is dropped):
//
//   @category NUMBER NAME   starts a category; NUMBER is a 16-bit signed
//                           number other than 0, NAME (1 to 29 characters,
//                           trailing blanks dropped) is what cross-references
//                           name. Numbers and names (letter case ignored) are
//                           each used once.
//   @page                   ends a page; the next line starts the next one.
//   @# anything             a comment.
//   @@text                  a text line that begins with "@text".
//   any other line          a text line of the current category.
//
// In a text line ^Name^ is a cross-reference to the category called Name and
// ^^ shows one caret. A text line shows at most 61 characters (carets not
// counted, ^^ counted once), a page at most 16 lines and 30 cross-references.
// Blank lines at the end of a page are dropped; blank lines before the first
// category are ignored. Text is printable ASCII.
//
// The output is the header "*I", the index of 36-byte records in source order
// with a closing record of offset -1, then each category's pages, "*P" lines
// between them and an "*E" line after the last, all lines ended by LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::helpc {

struct Result {
  std::string bytes;                // the help file; empty when there are errors
  std::vector<std::string> errors;  // "file:line: message", in line order
};

Result compile(std::string_view source, const std::string& file_name);

}  // namespace kelvaro::helpc
