// The kelvaro program: takes over the terminal and runs the typewriter.
#include "app/run.hpp"

int main(int argc, char** argv) {
  return kelvaro::run_from_command_line(argc, argv);
}
