// Measures the program's first frame on an 80 x 25 terminal: the bytes sent
// until the start-up screen is complete (welcome box and status line shown),
// and the time from starting the program until then. Prints the figures; it
// fails only when the frame never comes.
//
//   kelvaro_first_frame [--runs N] [--program PATH [ARG]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.hpp"

namespace {

using kelvaro::testing::Emulator;
using kelvaro::testing::PtySession;

bool startup_shown(const Emulator& s) {
  return s.alt_screen() &&
         s.row_text(24).find(
             "Press [F1] for Help -- Press [Ctrl-R] to Edit Ruler -- Press [ESC] "
             "to Exit") != std::string::npos &&
         s.contains("Welcome to the Kelvaro(tm)");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string program = KELVARO_PROGRAM;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
      program = argv[++i];
      if (i + 1 < argc) args.emplace_back(argv[++i]);
    }
  }

  std::vector<double> times;
  std::vector<std::size_t> sizes;
  for (int run = 0; run < runs; ++run) {
    PtySession t;
    const auto start = std::chrono::steady_clock::now();
    t.start(program, args);
    if (!t.wait_for([&] { return startup_shown(t.screen()); })) {
      (void)std::fprintf(stderr, "run %d: the start-up screen did not appear\n", run + 1);
      return 1;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    times.push_back(ms);
    sizes.push_back(t.output().size());
    std::printf("run %d: %zu bytes, %.1f ms\n", run + 1, t.output().size(), ms);
    t.send("\x1b");
    t.wait_exit();
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf(
      "first frame: %zu to %zu bytes; time to first frame: median %.1f ms (min %.1f, max %.1f)\n",
      *std::min_element(sizes.begin(), sizes.end()), *std::max_element(sizes.begin(), sizes.end()),
      sorted[sorted.size() / 2], sorted.front(), sorted.back());
  return 0;
}
