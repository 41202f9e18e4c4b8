// The printer device: where the typewriter's byte stream goes.
//
// KLVO_PRINTER names it: a path (a device or a file, opened to append and
// created if missing) or "|command" (run through /bin/sh with the stream on
// its standard input). Unset, the stream goes to KLVO.PRN in the current
// directory.
#pragma once

#include <sys/types.h>

#include <string>

namespace kelvaro::platform {

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() { close(); }

  // Sends one byte at once. False when the device cannot be opened or the
  // write fails; error() then says why.
  bool send(unsigned char byte);

  // Closes the device; a command's input is closed and the command waited for.
  void close();

  // The device as the user named it, and the last error.
  [[nodiscard]] const std::string& device() const { return device_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool open();

  std::string device_;
  std::string error_;
  int fd_ = -1;
  pid_t child_ = -1;
};

// The one printer of the machine.
Printer& printer();

}  // namespace kelvaro::platform
