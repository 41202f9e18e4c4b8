// The configuration file: where it is, how it is read without ever blocking
// or taking more than a small file's worth of memory, and how its text is cut
// into settings. What a setting's name and value must be is the option
// table's business (app/option_table.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

// A larger file is refused, not read.
inline constexpr std::size_t kConfigLimit = 64 * 1024;

// One line of the file that is neither blank nor a comment.
struct ConfigLine {
  int number = 0;     // counted from 1
  std::string name;   // before the first '=', blanks around it dropped
  std::string value;  // after it, likewise
  std::string fault;  // what is wrong with the line as a line; empty: nothing
};

// The file's text as its lines: one setting a line, `name = value`. A
// byte-order mark (EF BB BF) that begins the text is no part of it. Blanks
// (spaces and tabs) at either end of a line and around the '=' do not count.
// A line whose first non-blank character is '#' is a comment, and a blank
// line is nothing; a '#' anywhere else belongs to the value, so that a
// printer command can hold one. A CR that ends a line is dropped (CR LF
// files); any other control character makes the line faulty, and so does a
// line without '=' or with nothing before it.
std::vector<ConfigLine> config_lines(std::string_view text);

// Where the file is looked for: $XDG_CONFIG_HOME/kelvaro/config when that is
// an absolute path, else $HOME/.config/kelvaro/config when HOME is set and
// not empty; else nowhere (empty). Either argument may be null (unset).
std::string default_config_path(const char* xdg_config_home, const char* home);

struct ConfigText {
  enum class State {
    read,      // `text` holds the file
    absent,    // there is no such file, and it was not named
    left_out,  // it was not named, and may not be read: `fault` says so
    failed,    // `fault` says why it cannot be read
  };
  State state = State::absent;
  std::string text;
  std::string fault;
};

// Reads the file at `path`: only a regular file (a FIFO, a device or a
// directory is refused without being waited on), and at most kConfigLimit
// bytes. For the file of the usual place (`usual`, not named with --config)
// one that does not exist is `absent`, and one that the user may not read
// (the file, or a directory on the way to it, such as another user's home)
// is `left_out`, as other programs leave out their own files there; for a
// named file both are failures.
ConfigText read_config_text(const std::string& path, bool usual);

// `text` as it can be shown on one line: printable UTF-8 as it stands, and
// every other byte as \xNN (control characters, bytes of no well-formed
// character, characters that print as nothing or steer the text, such as the
// byte-order mark and the bidirectional controls), so that nothing in an
// argument or a file can steer the terminal or hide in a message.
std::string shown(std::string_view text);

}  // namespace kelvaro
