// What --help prints and the options it lists, written out as the user reads
// them, for the tests of the command line, the manual page, the README and
// the completion. They are kept apart from the program's usage and its table
// of options on purpose: a slip in either one shows as a difference.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro::testing {

// An option of the program.
struct KnownOption {
  std::string_view name = {};  // without the "--"
  std::string_view arg = {};   // the value's placeholder in the usage; empty for a flag
  // What Tab offers as its value: file names, or these words.
  bool file_names = false;
  std::vector<std::string> values = {};
  // A number's bounds, where they do not depend on another setting.
  std::optional<std::pair<int, int>> bounds = {};
};

// In the order of the usage.
inline const std::vector<KnownOption> kOptions = {
    {.name = "printer", .arg = "DEST", .file_names = true},
    {.name = "spacing", .arg = "N", .values = {"1", "2", "3"}, .bounds = {{1, 3}}},
    {.name = "bell", .arg = "N", .bounds = {{0, 40}}},
    {.name = "page-length", .arg = "N", .bounds = {{0, 1000}}},
    {.name = "top-margin", .arg = "N"},  // up to the page length less one
    {.name = "auto-return"},
    {.name = "charset", .arg = "SET", .values = {"ascii", "cp437", "latin1", "utf-8"}},
};

// The usage: the options each with its help beside it from column 20 (under
// it, from there, when the option leaves no room, and for every further
// line), between what the program does, its keys, its files and its
// environment.
inline constexpr std::string_view kUsage = R"(Usage: kelvaro [OPTION]...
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
  --page-length=N   N lines to a page (1 to 1000, spacing counted), then a
                    form feed and, with a printer command, the end of its job
                    (0: no pages); a page with lines on it is ended so at exit
                    too, and the row under the typing row shows where the next
                    line goes
  --top-margin=N    N blank lines at the top of every page (counted in it),
                    sent with its first line; 0 (the default) to the page
                    length less one; without pages, once before the first line
  --[no-]auto-return
                    the carriage returns by itself when a line is full: the
                    word that runs past the right margin goes on to the next
                    line, and nothing typed past it is lost
  --charset=SET     what the printer prints: ascii (the default), or also the
                    accented letters and signs of code page 437 that SET has,
                    sent as cp437 (the byte: most dot-matrix printers), latin1
                    (ISO 8859-1) or utf-8 (files, CUPS text queues)
  --config=FILE     read the settings from FILE, not the usual file (below)
  --no-config       read no configuration file

Files, in the current directory:
  DEFAULT.RUL       the ruler to start with (else margins at columns 0 and 78)
  *.RUL             rulers saved and loaded from the ruler menu, 80 bytes each
  KLVO.PRN          the printed lines, appended, unless KLVO_PRINTER is set
  KLVO.HLP          the help file; without one here, the one installed with
                    Kelvaro is used

The configuration file: $XDG_CONFIG_HOME/kelvaro/config, or where that is
unset, empty or relative, ~/.config/kelvaro/config; --config=FILE reads FILE
instead and --no-config none. One setting a line, NAME = VALUE: an option's
name without the dashes, and a value as the option takes it (a flag: yes or
no, in any letter case), such as
  page-length = 66
  printer = |lp -d office -o raw
Blanks around the = and at the ends of a line do not count. A line whose
first non-blank character is # is a comment; any other # is part of the
value. Of a setting given twice the last counts. The command line wins over
KLVO_PRINTER, and both over the file. A wrong line, or a file that cannot be
read, stops Kelvaro before it starts, with one line naming the file and the
line (status 2); but a file of the usual place that you may not read is left
out, with a warning after the exit.

Environment:
  KLVO_PRINTER      where printed lines go: a path (a device or a file,
                    appended to, created if missing) or "|command", run by
                    /bin/sh with the printed lines on its standard input
  KLVO_MOUSE        0: do not use the mouse
  NO_COLOR          set and not empty: no colours, only normal, bold,
                    underlined and reverse video
  XDG_CONFIG_HOME, HOME
                    where the configuration file is looked for (above)

See kelvaro(1) for more.
)";

}  // namespace kelvaro::testing
