// The command line: the program takes no arguments, and answers --help and
// --version without touching the terminal.
#pragma once

#include <cstdio>
#include <string>

namespace kelvaro {

// The version that the welcome box shows.
std::string version_text();

// What --help prints: what the program does, its keys, files and environment.
std::string usage_text();

// Looks at the arguments before the terminal is opened. Returns -1 when the
// program is to run; otherwise the exit status, after printing the usage or
// the version on `out` (0), or a one-line error and a hint on `err` (2).
// A failed write of the usage or the version gives 1.
int handle_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace kelvaro
