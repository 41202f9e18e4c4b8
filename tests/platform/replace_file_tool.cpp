// Replaces a file as the user who runs it (the tests run it as an
// unprivileged user): replace_file_tool PATH BYTES. Prints the step that
// failed (0: none) and the error number, and ends with status 0 when the file
// was replaced, 1 when not, 2 on a wrong call.
#include <cstdio>
#include <string_view>

#include "platform/files.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)std::fputs("usage: replace_file_tool PATH BYTES\n", stderr);
    return 2;
  }
  const kelvaro::platform::Replaced r = kelvaro::platform::replace_file(argv[1], argv[2]);
  (void)std::printf("%d %d\n", static_cast<int>(r.failed), r.error);
  return r ? 0 : 1;
}
