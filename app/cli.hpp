// The command line and the configuration file: the options of
// app/options.hpp, and --help and --version answered without touching the
// terminal.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "app/option_table.hpp"
#include "app/options.hpp"

namespace kelvaro {

// The version that the welcome box shows.
std::string version_text();

// What --help prints: what the program does, its keys, files and environment.
std::string usage_text();

// The program's options, one row each.
std::span<const OptionRow> option_table();

// Looks at the arguments, and then at the configuration file, before the
// terminal is opened. Returns -1 when the program is to run, with `options`
// filled in; otherwise the exit status, after printing the usage or the
// version on `out` (0), or a one-line error (and a hint, for an unknown
// argument) on `err` (2). A failed write of the usage or the version gives 1.
// --help and --version do not read the file. The file is the one --config
// names, or the one in the usual place (default_config_path, from
// XDG_CONFIG_HOME and HOME) when there is one, or none with --no-config.
// A file of the usual place that may not be read is left out with a warning
// (one line): when the program is to run and `warnings` is given, the
// warning is put there, for the caller to write to standard error once the
// terminal is taken, so that it is seen after the exit with the rest of
// standard error; otherwise it is written to `err` at once.
int handle_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                        Options& options, std::string* warnings = nullptr);

}  // namespace kelvaro
