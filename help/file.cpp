// The help file: its lines, the look-ups by number and name, one page shown
// with its cross-references, and the move to another page.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "help/help.hpp"
#include "help/help_file.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "platform/machine.hpp"

help_state help_now;

namespace {

enum class line_kind { text, page_break, category_end };

// Reads the next line, at most kHelpLineMax bytes and up to its line feed.
// The end of the file met while reading, or a read error, ends the category:
// the bytes read then are not a line to show.
line_kind read_line() {
  help_state& h = help_now;
  h.length = 0;
  h.line[0] = '\0';
  if (h.file == nullptr) return line_kind::category_end;
  while (h.length < kHelpLineMax) {
    const int c = std::getc(h.file);
    if (c == EOF) {
      h.line[h.length] = '\0';
      return line_kind::category_end;
    }
    h.line[h.length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  h.line[h.length] = '\0';
  if (h.length >= 2 && h.line[0] == '*') {
    const int kind = ascii_upper(static_cast<unsigned char>(h.line[1]));
    if (kind == 'P') return line_kind::page_break;
    if (kind == 'E') return line_kind::category_end;
  }
  return line_kind::text;
}

bool seek(long offset) {
  if (help_now.file == nullptr || offset < 0) return false;
  std::clearerr(help_now.file);
  return std::fseek(help_now.file, offset, SEEK_SET) == 0;
}

std::int16_t record_number() {
  const unsigned char* r = help_now.record;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(r[0] | (r[1] << 8)));
}

std::int32_t record_offset() {
  const unsigned char* r = help_now.record + 2 + kHelpNameSize;
  const std::uint32_t v = static_cast<std::uint32_t>(r[0]) | static_cast<std::uint32_t>(r[1]) << 8 |
                          static_cast<std::uint32_t>(r[2]) << 16 |
                          static_cast<std::uint32_t>(r[3]) << 24;
  return static_cast<std::int32_t>(v);
}

// The record's name equals `name` as a whole string, letter case ignored. The
// name ends at its NUL, or at the end of its field in a damaged record.
bool record_name_is(const char* name) {
  const unsigned char* field = help_now.record + 2;
  int i = 0;
  for (; i < kHelpNameSize && field[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '\0' || ascii_upper(c) != ascii_upper(field[i])) return false;
  }
  return name[i] == '\0';
}

// Walks the index from the start of the file; stops at the first record that
// `matches` and moves to its text. False when the header is not "*I", the
// index ends first, or the record's text cannot be reached.
template <typename Match>
bool find(Match matches) {
  help_state& h = help_now;
  if (!seek(0)) return false;
  read_line();
  if (h.length < 2 || h.line[0] != '*' || ascii_upper(static_cast<unsigned char>(h.line[1])) != 'I')
    return false;
  if (h.length == kHelpLineMax && h.line[h.length - 1] != '\n') {
    // A header longer than a line: the index follows its line feed.
    int c = 0;
    while ((c = std::getc(h.file)) != EOF && c != '\n') {
    }
    if (c == EOF) return false;
  }
  for (;;) {
    if (std::fread(h.record, 1, kHelpRecordSize, h.file) != kHelpRecordSize) return false;
    const std::int32_t offset = record_offset();
    if (offset == -1) return false;
    if (matches()) return seek(offset);
  }
}

void not_found(const char* what) {
  help_message("Help category not found:  ", what, "\nPress a key to continue.");
}

void add_ref(const char* text, int length, int row, int col) {
  help_state& h = help_now;
  if (h.nrefs >= kHelpRefMax) return;  // the table is full: plain text
  char* copy = new (std::nothrow) char[static_cast<std::size_t>(length) + 1];
  if (copy == nullptr) return;
  std::memcpy(copy, text, static_cast<std::size_t>(length));
  copy[length] = '\0';
  const int index = h.nrefs;
  h.refs[h.nrefs++] = copy;
  if (!h.menu_begun) h.menu_begun = wmenubegc() == W_NOERROR;
  if (h.menu_begun)
    wmenuitem(row, col, copy, static_cast<unsigned char>(copy[0]), kHelpRefTag + index, 0, nullptr,
              0, 0);
}

// Shows one text line, its carets taken as marks.
void show_line() {
  help_state& h = help_now;
  const char* line = h.line;
  const int n = h.length;
  int piece = 0;  // start of the text not yet written
  int col = 0;    // characters written on this line
  for (int i = 0; i < n; ++i) {
    if (line[i] != '^') continue;
    if (i + 1 < n && line[i + 1] == '^') {
      // Two carets show as one.
      wputtext(line + piece, i + 1 - piece);
      col += i + 1 - piece;
      piece = i + 2;
      ++i;
      continue;
    }
    const int len = i - piece;
    wputtext(line + piece, len);
    h.xref_open = !h.xref_open;
    if (!h.xref_open) add_ref(line + piece, len, h.lines, col);
    col += len;
    piece = i + 1;
  }
  wputtext(line + piece, n - piece);
  ++h.lines;
}

}  // namespace

void help_message(const char* head, const char* name, const char* tail) {
  wputs(head);
  if (name != nullptr) wputtext(name, static_cast<int>(std::strlen(name)));
  wputs(tail);
  waitkey();
}

void help_use_stream(std::FILE* file) {
  help_close();
  help_now.file = file;
}

void help_close() {
  help_free_refs();
  if (help_now.file != nullptr) (void)std::fclose(help_now.file);
  help_now = help_state{};
}

bool whelpfind(int category) {
  const auto number = static_cast<std::int16_t>(category);
  if (find([number] { return record_number() == number; })) return true;
  not_found(std::to_string(number).c_str());
  return false;
}

bool whelpfindn(const char* name) {
  const char* wanted = name != nullptr ? name : "";
  if (find([wanted] { return record_name_is(wanted); })) return true;
  not_found(wanted);
  return false;
}

int whelpskip(long start, int page) {
  help_state& h = help_now;
  seek(start);
  int reached = 0;
  long first_line = start;
  while (reached < page) {
    const line_kind kind = read_line();
    const long after = h.file != nullptr ? std::ftell(h.file) : -1;
    if (kind == line_kind::category_end || after < 0) {
      seek(first_line);
      break;
    }
    if (kind == line_kind::page_break) {
      ++reached;
      first_line = after;
    }
  }
  return reached;
}

bool help_show_page() {
  help_state& h = help_now;
  h.last = false;
  for (;;) {
    const line_kind kind = read_line();
    if (kind == line_kind::category_end) {
      h.last = true;
      break;
    }
    if (kind == line_kind::page_break) break;
    show_line();
  }
  return h.last;
}

void help_free_refs() {
  help_state& h = help_now;
  for (int i = 0; i < h.nrefs; ++i) {
    delete[] h.refs[i];
    h.refs[i] = nullptr;
  }
  h.nrefs = 0;
}
