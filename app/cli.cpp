#include "app/cli.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

#ifndef KELVARO_RELEASE
#error "KELVARO_RELEASE (the version shown in the welcome box) must be defined by the build"
#endif

namespace kelvaro {
namespace {

constexpr std::string_view kUsage =
    R"(Usage: kelvaro [OPTION]...
       kelvaro --help | --version

Kelvaro is a line-at-a-time electronic typewriter for the terminal. Type a
line into the field under the ruler; Enter sends it to the printer at once,
indented by the left margin, and scrolls it into the paper window above. A
word that runs past the right margin is carried over to the next line. The
ruler's two M marks are the margins and its T marks the tab stops. Kelvaro
needs a terminal of at least 80 x 25 and gives it back as it found it.

Keys in the typing field:
  Enter             print the line and start the next one
  Tab               blanks up to the next tab stop of the ruler
  Ctrl-R            drop the line and open the ruler menu (edit, load, save)
  F1                help for the place you are in, wherever a key is read
  Esc               leave Kelvaro (in a menu or dialog: close it)
  Left, Right       move in the field; Home and End go to its start and end
  Ins               switch between overwrite (the start) and insert mode
  Del, Backspace    delete the character under, left of the cursor
  Ctrl-Left/Right   word left, word right
  Ctrl-Backspace    delete the word left of the cursor; Ctrl-T the word right
  Ctrl-U            clear to the end of the field
  Ctrl-L            end the page: a form feed; a printer command's job ends
  PgUp, PgDn        roll the paper window back and forward over printed lines
  F5, F6            centre the line between the margins, set it flush right
  Ctrl-Z            suspend Kelvaro (the terminal's suspend key); fg resumes it
  pasted text       typed as it stands; each line end in it prints the line

Options:
  --printer=DEST    where printed lines go, as KLVO_PRINTER (wins over it)
  --spacing=N       1, 2 or 3 line feeds per printed line (default 1)
  --bell=N          ring the terminal's bell once a line when the cursor comes
                    N columns before the right margin (1 to 40; 0: no bell)
  --page-length=N   N lines to a page (spacing counted), then a form feed and,
                    with a printer command, the end of its job (0: no pages)
  --auto-return     the carriage returns by itself when a line is full: the
                    word that runs past the right margin goes on to the next
                    line, and nothing typed past it is lost

Files, in the current directory:
  DEFAULT.RUL       the ruler to start with (else margins at columns 0 and 78)
  *.RUL             rulers saved and loaded from the ruler menu, 80 bytes each
  KLVO.PRN          the printed lines, appended, unless KLVO_PRINTER is set
  KLVO.HLP          the help file; without one here, the one installed with
                    Kelvaro is used

Environment:
  KLVO_PRINTER      where printed lines go: a path (a device or a file,
                    appended to, created if missing) or "|command", run by
                    /bin/sh with the printed lines on its standard input
  KLVO_MOUSE        0: do not use the mouse
  NO_COLOR          set and not empty: no colours, only normal, bold,
                    underlined and reverse video

See kelvaro(1) for more.
)";

// An argument as it can be shown on one line: control characters written as
// \xNN, so that nothing typed on the command line can steer the terminal.
std::string shown(std::string_view arg) {
  std::string out;
  for (const char ch : arg) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

// Writes the whole text and flushes it; on failure tells why on `err`.
int write_all(std::string_view text, std::FILE* out, std::FILE* err, const char* what) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (written && std::fflush(out) == 0 && std::ferror(out) == 0) return 0;
  const int error = errno;
  (void)std::fprintf(err, "kelvaro: cannot write the %s: %s\n", what,
                     error != 0 ? std::strerror(error) : "write error");
  return 1;
}

}  // namespace

std::string version_text() {
  return KELVARO_RELEASE;
}

std::string usage_text() {
  return std::string(kUsage);
}

int handle_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                        Options& options) {
  struct Number {
    std::string_view name;
    int* value;
    int low;
    int high;
    const char* what;
  };
  const Number numbers[] = {
      {"--spacing", &options.spacing, 1, 3, "1, 2 or 3"},
      {"--bell", &options.bell, 0, 40, "a number of columns from 0 to 40"},
      {"--page-length", &options.page_length, 0, 1000,
       "a number of lines from 0 (no pages) to 1000"},
  };
  bool help = false;
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "--help") {
      help = true;
      continue;
    }
    if (arg == "--version") {
      version = true;
      continue;
    }
    if (arg == "--auto-return") {
      options.auto_return = true;
      continue;
    }
    // --name=value, or --name value.
    const std::string_view name = arg.substr(0, arg.find('='));
    const bool known =
        name == "--printer" || std::any_of(std::begin(numbers), std::end(numbers),
                                           [&](const Number& n) { return n.name == name; });
    if (!known) {
      (void)std::fprintf(err,
                         "kelvaro: unknown argument '%s'\n"
                         "Try 'kelvaro --help' for more information.\n",
                         shown(arg).c_str());
      return 2;
    }
    std::string_view value;
    if (name.size() < arg.size()) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < argc && argv[i + 1] != nullptr) {
      value = argv[++i];
    } else {
      (void)std::fprintf(err, "kelvaro: %s needs a value\n", shown(name).c_str());
      return 2;
    }
    if (name == "--printer") {
      if (value.empty()) {
        (void)std::fputs("kelvaro: --printer needs a destination: a path or |command\n", err);
        return 2;
      }
      options.printer = std::string(value);
      continue;
    }
    for (const Number& n : numbers) {
      if (n.name != name) continue;
      int parsed = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
          parsed < n.low || parsed > n.high) {
        (void)std::fprintf(err, "kelvaro: %s takes %s, not '%s'\n", shown(name).c_str(), n.what,
                           shown(value).c_str());
        return 2;
      }
      *n.value = parsed;
    }
  }
  if (help) return write_all(kUsage, out, err, "usage");
  if (version) return write_all("kelvaro " + version_text() + "\n", out, err, "version");
  return -1;
}

}  // namespace kelvaro
