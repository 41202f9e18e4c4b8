// The printer device: where the typewriter's byte stream goes.
//
// KLVO_PRINTER names it: a path (a device or a file, opened to append and
// created if missing) or "|command" (run through /bin/sh with the stream on
// its standard input). Unset, the stream goes to KLVO.PRN in the current
// directory.
//
// Nothing here blocks without limit. The device is opened without waiting (a
// FIFO that nobody reads is an error at once), and a device or command that
// takes no byte for stall_limit_ms() is reported as not responding. A
// command is watched: when it has ended, the bytes it never read are taken
// back out of its pipe (the program keeps the pipe's read end for that) and
// are owed; the next send starts the command again and sends them first, so
// that nothing is lost and nothing is printed twice.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvaro::platform {

// How long a device or command may take no byte at all before it counts as
// not responding. A dot-matrix printer at its slowest (near-letter quality,
// about 25 characters a second, with a one-line buffer) is busy some 3.5
// seconds with a full line before it takes the next byte.
inline constexpr int kStallLimitMs = 10000;

// How the end of the stream went (Printer::finish).
struct PrinterFinish {
  bool waited = false;       // the command took longer than the notice's delay
  bool interrupted = false;  // SIGINT ended the wait; the command goes on by itself
  std::string problem;       // what went wrong, or empty
};

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() { close(); }

  // Sends the owed bytes, then one byte. False when the device cannot be
  // opened, takes nothing within the stall limit, fails the write, or the
  // command has ended; error() then says why. What was not sent of the owed
  // bytes stays owed; the byte itself is the caller's to send again.
  bool send(unsigned char byte) { return send(byte, stall_limit_ms_); }
  // The same without waiting for a device or command that is busy.
  bool try_send(unsigned char byte) { return send(byte, 0); }

  // Sends the owed bytes alone (starting the command anew when it has
  // ended); true when nothing is owed any more. A command that has ended
  // with bytes it did not read makes them owed here.
  bool flush();

  // Bytes that a command which ended did not read, to be sent before
  // anything else; drop_owed forgets them.
  [[nodiscard]] std::size_t owed() const { return owed_.size(); }
  void drop_owed() { owed_.clear(); }

  // Whether a printer command is running.
  [[nodiscard]] bool running() const { return child_ > 0; }

  // Whether the paper stands in the middle of a line: the last byte taken
  // was not a line feed. A command started anew begins a fresh job, at the
  // left edge.
  [[nodiscard]] bool mid_line() const { return mid_line_; }

  // Ends the stream: closes the device, or closes the command's input and
  // waits until the command has ended. `notice` is called once when the
  // command takes longer than about a second. SIGINT ends the wait; the
  // command then goes on by itself, keeping what is in its pipe. Without
  // `wait` the command is left to finish by itself at once.
  PrinterFinish finish(const std::function<void()>& notice = {}, bool wait = true);
  // finish() without a notice, for the end of a run in tests and at exit.
  void close() { (void)finish(); }

  // Ends the current print job: a printer command's input is closed and the
  // command waited for (at most the stall limit), so that a spooler prints
  // what it was sent now; the next byte starts the command again. False when
  // the command failed: then the whole job is owed (and sent again to a new
  // command by the next send or end_job), or, when it does not end, it goes
  // on being waited for. A file or device has no jobs: always true.
  bool end_job();

  // Where the stream goes instead of KLVO_PRINTER; empty: the variable.
  void set_destination(std::string destination) { destination_ = std::move(destination); }

  // The device as the user named it, and the last error.
  [[nodiscard]] const std::string& device() const { return device_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  // How long a silent device is waited for (tests shorten it).
  [[nodiscard]] int stall_limit_ms() const { return stall_limit_ms_; }
  void set_stall_limit_ms(int ms) { stall_limit_ms_ = ms; }

 private:
  bool send(unsigned char byte, int wait_ms);
  bool send_owed(int wait_ms);
  bool open();
  bool start_command(const std::string& command);
  // Writes one byte, waiting at most wait_ms for room.
  bool write_byte(unsigned char byte, int wait_ms);
  // Whether the command has ended (reaped, its unread bytes taken back and
  // owed, error_ set); false while it runs.
  bool command_ended();
  // What is still in the command's pipe: the bytes it never read.
  std::string take_back_unread();
  // error_ for a command that ended with the wait status.
  void note_end(int status);
  // Waits at most timeout_ms (-1: no limit) for the command to end, or until
  // a signal comes; true, with its wait status, once it has ended.
  bool await_end(int timeout_ms, int& status);
  void close_descriptors();

  std::string destination_;
  std::string device_;
  std::string error_;
  std::string owed_;
  // What the running command has been sent since it started, to be sent
  // again whole when it fails at the end of the job; up to kJobKept bytes.
  std::string job_;
  bool job_whole_ = true;
  bool ending_ = false;  // the command's input is closed and it is waited for
  int fd_ = -1;
  int read_fd_ = -1;  // the command's pipe, read end, kept to count and take back unread bytes
  int pid_fd_ = -1;   // readable once the command has ended
  pid_t child_ = -1;
  std::vector<pid_t> detached_;  // commands left to finish a job by themselves
  bool mid_line_ = false;
  bool stalled_ = false;  // the last write gave up waiting
  int stall_limit_ms_ = kStallLimitMs;
};

// The one printer of the machine.
Printer& printer();

// The words for how a command ended, from its wait status: "command not
// found", "exited with status 3", "killed by signal 9".
std::string describe_command_end(int status);

}  // namespace kelvaro::platform
