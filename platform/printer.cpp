/*
 * Writes a byte stream to a path or to a shell command's standard input, opened by the first
 * send() rather than in advance. fd_ is the write end in both cases, while child_ is set only for
 * a command. A failed write closes everything, so the next send() reads the environment again and
 * opens the destination anew.
 */
#include "platform/printer.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvaro::platform {

namespace {

std::string device_name() {
  const char* env = std::getenv("KLVO_PRINTER");
  if (env == nullptr || *env == '\0') return "KLVO.PRN";
  return env;
}

}  // namespace

Printer& printer() {
  static Printer the_printer;
  return the_printer;
}

bool Printer::open() {
  device_ = device_name();
  if (device_[0] != '|') {
    fd_ = ::open(device_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      return false;
    }
    return true;
  }

  int pipe_fds[2];
  // Close-on-exec keeps the write end out of the command, which would otherwise never see end of
  // input; the copy dup2 makes on standard input stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  std::string command = device_.substr(1);
  pid_t pid = ::fork();
  if (pid < 0) {
    error_ = std::strerror(errno);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) {
    ::dup2(pipe_fds[0], STDIN_FILENO);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      // The command must not write over the screen.
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[0]);
  fd_ = pipe_fds[1];
  child_ = pid;
  return true;
}

bool Printer::send(unsigned char byte) {
  if (fd_ < 0 && !open()) return false;
  for (;;) {
    ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    error_ = n < 0 ? std::strerror(errno) : "nothing written";
    close();
    return false;
  }
}

void Printer::close() {
  // The write end is closed before the wait, because a command that reads to end of input would
  // otherwise never exit.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (child_ > 0) {
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child_ = -1;
}

}  // namespace kelvaro::platform
