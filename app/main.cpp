// The kelvaro program: takes over the terminal and runs the typewriter.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cli.hpp"
#include "app/run.hpp"
#include "platform/printer_device.hpp"
#include "platform/terminal.hpp"

int main(int argc, char** argv) {
  // --help and --version are answered before the terminal is touched.
  kelvaro::Options options;
  std::string warnings;
  if (const int status =
          kelvaro::handle_command_line(argc, argv, stdout, stderr, options, &warnings);
      status >= 0)
    return status;
  // A file size limit makes a printer or ruler write fail (and be reported)
  // instead of ending the program.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  // The end-to-end tests shorten the printer's stall limit (never lengthen
  // it), so that they see a printer that has stopped told without waiting
  // the whole limit out.
  if (const char* ms = std::getenv("KELVARO_TEST_STALL_LIMIT_MS"); ms != nullptr) {
    const long limit = std::strtol(ms, nullptr, 10);
    if (limit > 0 && limit < kelvaro::platform::kStallLimitMs)
      kelvaro::platform::printer().set_stall_limit_ms(static_cast<int>(limit));
  }
  kelvaro::platform::TerminalOpening opening = kelvaro::platform::TerminalBackend::open();
  // Written now, the warnings are held with the rest of standard error while
  // the screen is up and shown when the terminal is given back, where the
  // typist sees them; written before, the program's screen would cover them.
  (void)std::fputs(warnings.c_str(), stderr);
  if (!opening.backend) {
    (void)std::fprintf(stderr, "%s\n", opening.error.c_str());
    return opening.status;
  }
  return kelvaro::run_program(*opening.backend, options);
}
