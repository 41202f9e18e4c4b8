// Standard error captured in a file in memory while the alternate screen is
// up.
#include "platform/terminal_stderr.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/terminal_output.hpp"

namespace kelvaro::platform::terminal_detail {

namespace {

// Initialised at compile time, so a signal handler can reach it without running a constructor or a
// guard.
constinit StderrCapture g_capture;

// Whether two descriptors are open on the same file. Async-signal-safe.
bool same_file(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The number in decimal, written backwards from `end`; returns where it
// starts. Async-signal-safe.
char* decimal(std::uint64_t n, char* end) {
  do {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return end;
}

}  // namespace

StderrCapture& stderr_capture() {
  return g_capture;
}

void StderrCapture::prepare() {
  if (::isatty(STDERR_FILENO) == 0) return;
  if (capture_ < 0) capture_ = ::memfd_create("kelvaro-stderr", MFD_CLOEXEC);
  if (capture_ < 0) return;
  // Standard error as this backend finds it, even on the last backend's
  // terminal: it is given back as the caller has it now (its own flags, its
  // own open file), not as it was then. Without a copy nothing is captured.
  if (saved_ >= 0) ::close(saved_);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
}

void StderrCapture::capture() const {
  if (saved_ >= 0 && capture_ >= 0 && same_file(STDERR_FILENO, saved_))
    (void)::dup2(capture_, STDERR_FILENO);
}

void StderrCapture::trim() const {
  struct stat st {};
  if (capture_ < 0 || ::fstat(capture_, &st) != 0 || st.st_size <= off_t{kStderrKept}) return;
  // The file keeps its size, which counts what was written; only the part
  // past the bound is given back to the system.
  (void)::fallocate(capture_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t{kStderrKept},
                    st.st_size - off_t{kStderrKept});
}

void StderrCapture::release() const {
  if (saved_ < 0 || capture_ < 0) return;
  if (same_file(STDERR_FILENO, capture_)) (void)::dup2(saved_, STDERR_FILENO);
  show();
}

void StderrCapture::show() const {
  struct stat st {};
  if (::fstat(capture_, &st) != 0 || st.st_size <= 0 || ::lseek(capture_, 0, SEEK_SET) != 0) return;
  const auto written = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t kept = std::min<std::uint64_t>(written, kStderrKept);
  std::uint64_t shown = 0;
  char last = '\n';
  char buf[4096];
  while (shown < kept) {
    const ssize_t n = ::read(capture_, buf, std::min<std::uint64_t>(sizeof buf, kept - shown));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    write_fully(saved_, buf, static_cast<std::size_t>(n));
    shown += static_cast<std::uint64_t>(n);
    last = buf[n - 1];
  }
  if (written > shown) {
    // On a line of its own, after whatever was cut.
    char count[24];
    char* end = count + sizeof count;
    const std::uint64_t lost = written - shown;
    const char* digits = decimal(lost, end);
    if (last != '\n') write_fully(saved_, "\n");
    write_fully(saved_, "kelvaro: ");
    write_fully(saved_, digits, static_cast<std::size_t>(end - digits));
    write_fully(saved_, lost == 1 ? " more byte" : " more bytes");
    write_fully(saved_, " written to standard error while the screen was up ");
    write_fully(saved_, lost == 1 ? "was not kept\n" : "were not kept\n");
  }
  (void)::ftruncate(capture_, 0);
  (void)::lseek(capture_, 0, SEEK_SET);
}

}  // namespace kelvaro::platform::terminal_detail
