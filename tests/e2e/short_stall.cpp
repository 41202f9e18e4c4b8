// The program as the end-to-end tests run it where a printer must be seen to
// stop: the printer's stall limit shortened to 200 ms, so that a printer that
// has stopped is told without waiting the program's own ten seconds out.
// Only the tests' build makes it; the program itself has no such hook.
#include "app/run.hpp"
#include "platform/printer_device.hpp"

int main(int argc, char** argv) {
  kelvaro::platform::printer().set_stall_limit_ms(200);
  return kelvaro::run_from_command_line(argc, argv);
}
