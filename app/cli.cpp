/*
 * Turns the program's arguments and configuration file into a filled-in Options, or into an exit
 * status when the program is not to run. One constexpr table of option rows drives everything: the
 * parser, the Options section of the usage and the settling of values all take it from
 * option_table. handle_command_line reads the arguments first, answers a refusal, the usage or the
 * version, and only then looks for a configuration file. Its lines and the parsed arguments meet
 * in settle_options, which runs even when no file was read. Nothing here keeps state between
 * calls.
 */
#include "app/cli.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/config_file.hpp"

#ifndef KELVARO_RELEASE
#error "KELVARO_RELEASE (the version shown in the welcome box) must be defined by the build"
#endif

namespace kelvaro {
namespace {

// The usage around its Options section, which the option table makes.
constexpr std::string_view kUsageHead =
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
)";

// The text opens with a line break, which sets it off from the option rows that usage_text puts
// before it. The order of precedence told here has to agree with what settle_options does and with
// the printer row's file_yields_to.
constexpr std::string_view kUsageTail =
    R"(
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

// Writes the whole text and flushes it; on failure tells why on `err`.
int write_all(std::string_view text, std::FILE* out, std::FILE* err, const char* what) {
  // Cleared first because a short write need not set errno: a value left by an earlier call would
  // otherwise be reported as the reason.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The flush is part of the test: the stream may only buffer the text, so that a full disk shows
  // up here and not in fwrite. After a short write the flush is not tried.
  if (written && std::fflush(out) == 0 && std::ferror(out) == 0) return 0;
  // Kept before fprintf, which may change errno itself. When it is still 0, the message falls back
  // to a plain "write error".
  const int error = errno;
  (void)std::fprintf(err, "kelvaro: cannot write the %s: %s\n", what,
                     error != 0 ? std::strerror(error) : "write error");
  return 1;
}

// In the order of Charset.
constexpr std::string_view kCharsetNames[] = {"ascii", "cp437", "latin1", "utf-8"};

// Each row ties a name to a member of Options through a pointer to member, so a new option needs a
// field there and a row here. Both low and high are allowed values, and the wording in takes has
// to match them by hand. The top margin's real limit hangs on another option: with page_length 66
// high_once_all_read gives 65, with 1 it gives 0, and without pages it gives 999, the same as the
// fixed high.
constexpr OptionRow kOptionRows[] = {
    {.name = "printer",
     .kind = OptionKind::text,
     .field = &Options::printer,
     .arg = "DEST",
     .takes = "a destination: a path or |command",
     .file_yields_to = "KLVO_PRINTER",
     .help = "where printed lines go, as KLVO_PRINTER (wins over it)"},
    {.name = "spacing",
     .kind = OptionKind::number,
     .field = &Options::spacing,
     .arg = "N",
     .takes = "1, 2 or 3",
     .low = 1,
     .high = 3,
     .help = "1, 2 or 3 line feeds per printed line (default 1)"},
    {.name = "bell",
     .kind = OptionKind::number,
     .field = &Options::bell,
     .arg = "N",
     .takes = "a number of columns from 0 to 40",
     .low = 0,
     .high = 40,
     .help = "ring the terminal's bell once a line when the cursor comes\n"
             "N columns before the right margin (1 to 40; 0: no bell)"},
    {.name = "page-length",
     .kind = OptionKind::number,
     .field = &Options::page_length,
     .arg = "N",
     .takes = "a number of lines from 0 (no pages) to 1000",
     .low = 0,
     .high = 1000,
     .help = "N lines to a page (1 to 1000, spacing counted), then a\n"
             "form feed and, with a printer command, the end of its job\n"
             "(0: no pages); a page with lines on it is ended so at exit\n"
             "too, and the row under the typing row shows where the next\n"
             "line goes"},
    {.name = "top-margin",
     .kind = OptionKind::number,
     .field = &Options::top_margin,
     .arg = "N",
     .takes = "a number of lines from 0 to the page length less one",
     .low = 0,
     .high = 999,
     // A page holds its top margin and at least one line.
     .high_once_all_read =
         [](const Options& o) { return o.page_length > 0 ? o.page_length - 1 : 999; },
     .help = "N blank lines at the top of every page (counted in it),\n"
             "sent with its first line; 0 (the default) to the page\n"
             "length less one; without pages, once before the first line"},
    {.name = "auto-return",
     .kind = OptionKind::flag,
     .field = &Options::auto_return,
     .help = "the carriage returns by itself when a line is full: the\n"
             "word that runs past the right margin goes on to the next\n"
             "line, and nothing typed past it is lost"},
    {.name = "charset",
     .kind = OptionKind::choice,
     .field = &Options::charset,
     .arg = "SET",
     .choices = kCharsetNames,
     .help = "what the printer prints: ascii (the default), or also the\n"
             "accented letters and signs of code page 437 that SET has,\n"
             "sent as cp437 (the byte: most dot-matrix printers), latin1\n"
             "(ISO 8859-1) or utf-8 (files, CUPS text queues)"},
};

}  // namespace

std::span<const OptionRow> option_table() {
  // The span owns nothing, but the table has static storage, so callers may keep the span and its
  // rows for the whole run.
  return kOptionRows;
}

std::string version_text() {
  return KELVARO_RELEASE;
}

std::string usage_text() {
  std::string usage(kUsageHead);
  // Made from the same rows that the parser takes, so an option cannot be accepted and yet be
  // absent from the table behind the usage.
  usage += options_usage(option_table());
  usage += kUsageTail;
  return usage;
}

int handle_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                        Options& options, std::string* warnings) {
  const CommandLine cli = read_command_line(option_table(), argc, argv);
  // Looked at before help and version, so a refused command line gives status 2 even if one of
  // those is set too.
  if (!cli.refusal.empty()) {
    (void)std::fputs(cli.refusal.c_str(), err);
    return 2;
  }
  // Answered before the configuration file is looked for, so a faulty file cannot keep the usage
  // from being shown. With both flags set, the usage wins.
  if (cli.help) return write_all(usage_text(), out, err, "usage");
  if (cli.version) return write_all("kelvaro " + version_text() + "\n", out, err, "version");

  // Stays empty when no file is wanted, or when neither environment variable gives a usual place.
  // The reading is then skipped and the options are settled from no lines at all.
  std::string path;
  if (cli.config == ConfigChoice::named) path = cli.config_path;
  if (cli.config == ConfigChoice::usual)
    path = default_config_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  std::vector<ConfigLine> lines;
  std::string warning;
  if (!path.empty()) {
    // The second argument makes the reading lenient: only a file of the usual place can come back
    // as absent or left_out. The same missing file named with --config comes back as failed.
    const ConfigText text = read_config_text(path, cli.config == ConfigChoice::usual);
    // The path goes through shown, so that a line feed in it appears as \x0a and the message keeps
    // to one line.
    if (text.state == ConfigText::State::failed) {
      (void)std::fprintf(err, "kelvaro: %s: %s\n", shown(path).c_str(), text.fault.c_str());
      return 2;
    }
    // No return here: the run goes on without the file's settings, and the warning waits until it
    // is known whether the program will run.
    if (text.state == ConfigText::State::left_out) {
      warning =
          "kelvaro: warning: " + shown(path) + ": " + text.fault + "; its settings were left out\n";
    }
    // An absent or left-out file has empty text and so gives no lines. The names and values are
    // copied into strings, so the lines outlive the text, which ends with this block.
    lines = config_lines(text.text);
  }
  const std::string refusal = settle_options(option_table(), cli, shown(path), lines, options);
  // The warning goes out at once when the run is refused or the caller gave no place for it, and
  // it comes before the refusal. An empty warning writes nothing.
  if (!refusal.empty() || warnings == nullptr) (void)std::fputs(warning.c_str(), err);
  if (!refusal.empty()) {
    (void)std::fputs(refusal.c_str(), err);
    return 2;
  }
  // Appended, so that what the caller has already gathered there is kept.
  if (warnings != nullptr) *warnings += warning;
  // Cannot be mistaken for an exit status, as those returned above are 0, 1 and 2.
  return -1;
}

}  // namespace kelvaro
