// The command line: the options of app/options.hpp, and --help and --version
// answered without touching the terminal.
#pragma once

#include <cstdio>
#include <string>

#include "app/options.hpp"

namespace kelvaro {

// The version that the welcome box shows.
std::string version_text();

// What --help prints: what the program does, its keys, files and environment.
std::string usage_text();

// Looks at the arguments before the terminal is opened. Returns -1 when the
// program is to run, with `options` filled in; otherwise the exit status,
// after printing the usage or the version on `out` (0), or a one-line error
// (and a hint, for an unknown argument) on `err` (2). A failed write of the
// usage or the version gives 1.
int handle_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                        Options& options);

}  // namespace kelvaro
