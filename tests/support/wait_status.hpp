// How a child process ended, in words, for tests to compare and to show when
// they fail.
#pragma once

#include <sys/wait.h>

#include <string>

namespace kelvaro::test {

// "exit 0", "signal 9", "stopped by signal 19", or the raw wait status.
inline std::string ending_of(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "signal " + std::to_string(WTERMSIG(wait_status));
  if (WIFSTOPPED(wait_status)) return "stopped by signal " + std::to_string(WSTOPSIG(wait_status));
  return "wait status " + std::to_string(wait_status);
}

}  // namespace kelvaro::test
