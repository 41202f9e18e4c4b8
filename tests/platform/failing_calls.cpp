// Makes calls fail as a failing disk or file system makes them fail, for the
// tests of what the program does then. Loaded into replace_file_tool
// (LD_PRELOAD); each failure is asked for by an environment variable:
//   KELVARO_FAIL_READLINK=E  every readlink fails with the error number E
//   KELVARO_WRITE_NOTHING=1  the first pwrite takes no byte and says so (0)
//   KELVARO_FAIL_CLOSE=E     the first close of a descriptor open for writing
//                            closes it (as Linux does) and fails with E
// Every other call goes on to the system's.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The error number asked for by `name`, or 0.
int asked(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : 0;
}

}  // namespace

extern "C" ssize_t readlink(const char* path, char* buf, size_t size) {
  if (const int error = asked("KELVARO_FAIL_READLINK"); error != 0) {
    errno = error;
    return -1;
  }
  return ::syscall(SYS_readlinkat, AT_FDCWD, path, buf, size);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static bool took_nothing = false;
  if (!took_nothing && asked("KELVARO_WRITE_NOTHING") != 0) {
    took_nothing = true;
    return 0;
  }
  return ::syscall(SYS_pwrite64, fd, buf, count, offset);
}

extern "C" int close(int fd) {
  static bool failed = false;
  const int flags = ::fcntl(fd, F_GETFL);
  const int result = static_cast<int>(::syscall(SYS_close, fd));
  const int error = asked("KELVARO_FAIL_CLOSE");
  if (result == 0 && !failed && error != 0 && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
    failed = true;
    errno = error;
    return -1;
  }
  return result;
}

// The large-file name is the same call here.
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset)
    __attribute__((alias("pwrite")));
