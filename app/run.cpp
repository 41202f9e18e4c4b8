// One run of the typewriter on a backend, and its one teardown.
#include "app/run.hpp"

#include <csignal>
#include <cstdio>
#include <string>

#include "app/carriage.hpp"
#include "app/charset.hpp"
#include "app/cli.hpp"
#include "app/typewriter.hpp"
#include "help/help.hpp"
#include "platform/machine.hpp"
#include "platform/printer_device.hpp"
#include "platform/terminal.hpp"

namespace kelvaro {

namespace {

// Owns a run from its start to its end. The run ends through end(), or, on
// an exception on its way out, through the destructor: either way the
// terminal is given back first (its mouse reports with it), then the printer
// command is waited for and the printer's device closed (a printer command
// may take its time to finish), then every layer is put back.
//
// What the layers under the typewriter hold is given back and put as it is at
// process start, from the top layer down (help_layer_reset): the same at the
// start of a run and at its end, so that runs in one process do not see each
// other. The key layer's reset closes the printer device. At the start the
// layers are then linked: the kit's menus get the key reader and the help
// stack (help_layer_link). (The typewriter's own state is cleared only at the
// start: after a run it is what the run left.)
class Run {
 public:
  Run(platform::Backend& backend, const Options& options) : backend_(backend) {
    platform::set_backend(&backend);
    platform::printer().set_destination(options.printer);
    carriage_reset(options);
    charset_reset(options.charset);
    help_layer_reset();
    help_layer_link();
    app_reset();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    if (!ended_) (void)end(1);
  }

  // Returns the exit status, 1 when the printer lost what it was sent.
  int end(int status) {
    ended_ = true;
    backend_.shutdown();
    // After a failed run (the terminal gone) nobody could stop a wait.
    const bool wait = status == 0;
    // Keys typed while the program waits for the printer command are not
    // echoed: they are not the shell's. Ctrl-C stops the wait.
    const bool hold = wait && platform::printer().running();
    if (hold) backend_.hold_input();
    const platform::PrinterFinish printed = platform::printer().finish(
        [] {
          (void)std::fputs(
              "kelvaro: waiting for the printer command to finish (Ctrl-C stops waiting)\n",
              stderr);
        },
        wait, [this](const platform::Watch& watch) { return backend_.wait_held(watch); });
    // Those typed during a wait that showed are thrown away.
    if (hold) backend_.release_input(printed.waited || printed.interrupted);
    bool lost = false;
    if (printed.interrupted && wait) {
      if (printed.unread > 0) {
        (void)std::fprintf(stderr,
                           "kelvaro: stopped waiting; the printer command goes on by itself with "
                           "%zu bytes it has not read\n",
                           printed.unread);
        lost = true;
      } else {
        (void)std::fputs("kelvaro: stopped waiting; the printer command goes on by itself\n",
                         stderr);
      }
    }
    if (!printed.problem.empty()) {
      (void)std::fprintf(stderr, "kelvaro: %s\n", printed.problem.c_str());
      lost = true;
    }
    if (printed.lines_lost > 0) {
      (void)std::fprintf(stderr, "kelvaro: %zu %s of this session %s not printed\n",
                         printed.lines_lost, printed.lines_lost == 1 ? "line" : "lines",
                         printed.lines_lost == 1 ? "was" : "were");
      lost = true;
    }
    if (lost && status == 0) status = 1;
    platform::set_backend(nullptr);
    help_layer_reset();
    return status;
  }

 private:
  platform::Backend& backend_;
  bool ended_ = false;
};

}  // namespace

int run_program(platform::Backend& backend, const Options& options) {
  Run run(backend, options);
  int status = 0;
  try {
    kelvaro_main();
  } catch (const platform::ProgramExit& e) {
    status = e.status;
  }
  return run.end(status);
}

int run_from_command_line(int argc, char** argv) {
  Options options;
  std::string warnings;
  if (const int status = handle_command_line(argc, argv, stdout, stderr, options, &warnings);
      status >= 0)
    return status;
  // A file size limit makes a printer or ruler write fail (and be reported)
  // instead of ending the program.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  platform::TerminalOpening opening = platform::TerminalBackend::open();
  // Written now, the warnings are held with the rest of standard error while
  // the screen is up and shown when the terminal is given back, where the
  // typist sees them; written before, the program's screen would cover them.
  (void)std::fputs(warnings.c_str(), stderr);
  if (!opening.backend) {
    (void)std::fprintf(stderr, "%s\n", opening.error.c_str());
    return opening.status;
  }
  return run_program(*opening.backend, options);
}

}  // namespace kelvaro
