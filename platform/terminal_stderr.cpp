// Standard error captured in a file in memory while the alternate screen is
// up.
#include "platform/terminal_stderr.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/terminal_output.hpp"

namespace kelvaro::platform::terminal_detail {

namespace {

// Initialised at compile time, so a signal handler can reach it without running a constructor or a
// guard.
constinit StderrCapture g_capture;

}  // namespace

StderrCapture& stderr_capture() {
  return g_capture;
}

void StderrCapture::prepare() {
  if (capture_ >= 0 || ::isatty(STDERR_FILENO) == 0) return;
  // The copy takes the lowest free descriptor from 3 up, so it never lands on a standard stream's
  // number.
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  capture_ = saved_ >= 0 ? ::memfd_create("kelvaro-stderr", MFD_CLOEXEC) : -1;
  // Both descriptors are kept or neither, since capture and release need the pair.
  if (capture_ < 0 && saved_ >= 0) {
    ::close(saved_);
    saved_ = -1;
  }
}

void StderrCapture::capture() const {
  if (saved_ >= 0 && capture_ >= 0) (void)::dup2(capture_, STDERR_FILENO);
}

void StderrCapture::release() const {
  if (saved_ < 0 || capture_ < 0) return;
  (void)::dup2(saved_, STDERR_FILENO);
  // Comes after the dup2, or the text would go back into the file it is read from.
  show();
}

void StderrCapture::show() const {
  if (capture_ < 0 || ::lseek(capture_, 0, SEEK_SET) != 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(capture_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    write_fully(STDERR_FILENO, buf, static_cast<std::size_t>(n));
  }
  (void)::ftruncate(capture_, 0);
  (void)::lseek(capture_, 0, SEEK_SET);
}

}  // namespace kelvaro::platform::terminal_detail
