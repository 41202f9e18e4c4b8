// Runs the whole program on a backend, in-process.
#pragma once

#include "app/options.hpp"
#include "platform/machine.hpp"

namespace kelvaro {

// Starts the typewriter on the given backend and returns its exit status once
// it has ended. The backend is shut down before returning.
int run_program(platform::Backend& backend, const Options& options = {});

}  // namespace kelvaro
