// Runs the whole program: on a backend, in-process, or from its command line
// on the terminal.
#pragma once

#include "app/options.hpp"
#include "platform/machine.hpp"

namespace kelvaro {

// Starts the typewriter on the given backend and returns its exit status once
// it has ended. The backend is shut down before returning.
int run_program(platform::Backend& backend, const Options& options = {});

// The program as its main runs it: --help and --version answered before the
// terminal is touched, then the terminal of standard input and output taken
// over and the typewriter run on it. Returns the exit status.
int run_from_command_line(int argc, char** argv);

}  // namespace kelvaro
