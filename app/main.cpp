// The kelvaro program: takes over the terminal and runs the typewriter.
#include <cstdio>

#include "app/run.hpp"
#include "platform/terminal.hpp"

int main() {
  kelvaro::platform::TerminalOpening opening = kelvaro::platform::TerminalBackend::open();
  if (!opening.backend) {
    (void)std::fprintf(stderr, "%s\n", opening.error.c_str());
    return opening.status;
  }
  return kelvaro::run_program(*opening.backend);
}
