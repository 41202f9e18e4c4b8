// The kelvaro program: takes over the terminal and runs the typewriter.
#include <csignal>
#include <cstdio>

#include "app/cli.hpp"
#include "app/run.hpp"
#include "platform/terminal.hpp"

int main(int argc, char** argv) {
  // --help and --version are answered before the terminal is touched.
  kelvaro::Options options;
  if (const int status = kelvaro::handle_command_line(argc, argv, stdout, stderr, options);
      status >= 0)
    return status;
  // A file size limit makes a printer or ruler write fail (and be reported)
  // instead of ending the program.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  kelvaro::platform::TerminalOpening opening = kelvaro::platform::TerminalBackend::open();
  if (!opening.backend) {
    (void)std::fprintf(stderr, "%s\n", opening.error.c_str());
    return opening.status;
  }
  return kelvaro::run_program(*opening.backend, options);
}
