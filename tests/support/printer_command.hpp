// Printer commands for whole-program tests that end when the test lets them,
// with what was sent to them in their pipe by then, so that no verdict
// depends on how fast a command starts or ends.
#pragma once

#include <sys/wait.h>

#include <fstream>
#include <string>

#include "platform/headless.hpp"

namespace kelvaro::test {

// A command that reads nothing and ends with status 3 once the file "die" is
// in the working directory; with the file "ok" there it runs `ok_then`
// instead.
inline std::string ends_when_let(const std::string& ok_then) {
  return "|if [ -e ok ]; then " + ok_then + "; fi; while [ ! -e die ]; do sleep 0.01; done; exit 3";
}

// When the program next waits: lets the printer command end, and waits
// until it has (it is not reaped here).
inline void end_command(platform::HeadlessBackend& b) {
  b.at_wait([](const platform::Screen&) {
    std::ofstream("die").put('\n');
    siginfo_t info{};
    (void)::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
  });
}

}  // namespace kelvaro::test
