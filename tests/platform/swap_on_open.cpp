// Puts another file in a file's place at the moment a program opens it to
// write it, as another process could between the program's look at the name
// and its open. Loaded into replace_file_tool (LD_PRELOAD) with
// KELVARO_SWAP_ON_OPEN=NAME: the first open of NAME for writing first renames
// NAME.swap to NAME; every open goes on to the system's.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int open_swapping(const char* path, int flags, mode_t mode) {
  static bool swapped = false;
  const char* name = std::getenv("KELVARO_SWAP_ON_OPEN");
  if (!swapped && name != nullptr && std::strcmp(path, name) == 0 &&
      (flags & O_ACCMODE) != O_RDONLY) {
    swapped = true;
    (void)std::rename((std::string(name) + ".swap").c_str(), name);
  }
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

}  // namespace

// NOLINTBEGIN(cert-dcl50-cpp, cppcoreguidelines-pro-type-vararg): the C
// library's own signatures.
extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_swapping(path, flags, mode);
}

extern "C" int __open_2(const char* path, int flags) {
  return open_swapping(path, flags, 0);
}

// The large-file names are the same calls here.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
extern "C" int __open64_2(const char* path, int flags) __attribute__((alias("__open_2")));
// NOLINTEND(cert-dcl50-cpp, cppcoreguidelines-pro-type-vararg)
