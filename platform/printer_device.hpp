// The printer device: where the typewriter's byte stream goes.
//
// KLVO_PRINTER names it: a path (a device or a file, opened to append and
// created if missing) or "|command" (run through /bin/sh with the stream on
// its standard input). Unset, the stream goes to KLVO.PRN in the current
// directory.
//
// Nothing here blocks without limit. The device is opened without waiting (a
// FIFO that nobody reads is an error at once), and a device or command that
// takes no byte for the stall limit is reported as not responding; so is a
// command that leaves what it was sent unread in its pipe that long (the
// program keeps the pipe's read end, so its writes succeed all the same). A
// command is watched: when it has ended, the bytes it never read are taken
// back out of its pipe and are owed; the next send starts the command again
// and sends them first, so that nothing is lost and nothing is printed twice.
// Lines that were not printed after all (dropped by Ignore, never read) are
// counted for the end of the session.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"

namespace kelvaro::platform {

// How long a device or command may take no byte at all before it counts as
// not responding. A dot-matrix printer at its slowest (near-letter quality,
// about 25 characters a second, with a one-line buffer) is busy some 3.5
// seconds with a full line before it takes the next byte.
inline constexpr int kStallLimitMs = 10000;

// How long the slowest printer takes for one byte (25 characters a second):
// a command may be busy that long with each byte it has taken from its pipe
// before it must take more.
inline constexpr long kSlowestByteMs = 40;

// How often a command's pipe is looked at while bytes that it has not taken
// wait there. The kernel tells nothing when the command takes bytes from its
// pipe: when it took them is known from the look that first sees them gone,
// to within this. The command is told not to respond at most this long after
// the limit, never before.
inline constexpr int kReadingLookMs = 500;

// A job kept for sending again, at most: a few pages of text.
inline constexpr std::size_t kJobKept = 1 << 20;

// Whether the reader of a pipe keeps up with what is written into it. Bytes
// that wait in the pipe give it the stall limit to take more; what it has
// taken gives it, on top, the time the slowest printer needs to print that,
// so that a command that reads in large gulps and prints them slowly (cat to
// a dot-matrix printer, at 25 characters a second) is never taken for one
// that has stopped reading. Times are milliseconds on one clock.
class ReadingWatch {
 public:
  // A new reader, with nothing written to it yet.
  void reset() { *this = ReadingWatch{}; }
  // n bytes were written into the pipe.
  void wrote(std::size_t n, long now);
  // The pipe holds `unread` bytes.
  void saw(std::size_t unread, long now);
  // When the bytes that wait count as not read, given what has been seen;
  // -1 while none wait (or the user was told of those that do).
  [[nodiscard]] long deadline(int stall_ms) const;
  // The bytes that wait get a new stall limit from now; with `told`, none
  // until more bytes are written or the reader takes some.
  void restart(long now, bool told);
  // Since when the reader has taken nothing of the bytes that wait.
  [[nodiscard]] long since() const { return from_; }

 private:
  std::size_t pending_ = 0;  // written and not yet seen taken
  long from_ = 0;            // since when the reader has taken nothing of them
  long busy_until_ = 0;      // until when it may still be printing what it took
  bool told_ = false;
};

// How the end of the stream went (Printer::finish).
struct PrinterFinish {
  bool waited = false;  // the command took longer than the notice's delay
  // The command was not waited for to its end (the user stopped the wait,
  // or there was none): it goes on by itself.
  bool interrupted = false;
  std::size_t unread = 0;      // then: the bytes it had not read by then
  std::size_t lines_lost = 0;  // lines of the session that were not printed
  std::string problem;         // what went wrong, or empty
};

// How the end of the stream waits for a command (Printer::finish): until
// `watch` ends the wait (true), or until the user stops waiting (false).
using CommandWait = std::function<bool(const Watch& watch)>;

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
  // with bytes it did not read makes them owed here; one that has left what
  // it was sent unread for the stall limit is not responding (false), and
  // has the stall limit again from here.
  bool flush();

  // Whether flush() has something to report now: the command has ended with
  // bytes it never read, bytes are owed, or bytes sent to it have waited
  // unread for the stall limit. Otherwise `watch` is what a wait for keys
  // watches meanwhile to learn it: the command's end while bytes are unread
  // or owed, and, while those that wait may yet count as not read, the next
  // look at the pipe (kReadingLookMs, or less when the limit comes first).
  bool due(Watch& watch);

  // Bytes that a command which ended did not read, to be sent before
  // anything else.
  [[nodiscard]] std::size_t owed() const { return owed_.size(); }
  // The user gave up on what was not printed: the owed bytes are dropped,
  // and bytes that wait unread in a running command's pipe are left to it
  // without asking again.
  void ignore();
  // A byte handed over for the printer that is dropped before it was sent
  // (the rest of a line given up on): its line counts as not printed when
  // it carries text.
  void discard(unsigned char byte);
  // The end of a line whose rest was dropped: the paper still goes to the
  // start of the next line, without waiting for a busy device. False when
  // the device does not take the line end now: then, if the paper stands in
  // the middle of the line (mid_line), the next line sends it first.
  bool end_discarded_line();
  // Lines of this session not printed so far.
  [[nodiscard]] std::size_t lines_lost() const { return lines_lost_; }

  // Whether a printer command is running.
  [[nodiscard]] bool running() const { return child_ > 0; }

  // Whether the paper stands in the middle of a line: the last byte taken
  // was not a line feed. A command started anew begins a fresh job, at the
  // left edge.
  [[nodiscard]] bool mid_line() const { return mid_line_; }

  // Ends the stream: closes the device, or closes the command's input and
  // waits until the command has ended. `notice` is called once when the
  // command takes longer than about a second. The wait goes through
  // `wait_for` (the backend's, which Ctrl-C ends); when that gives up, the
  // command goes on by itself, keeping what is in its pipe. Without
  // `wait_for` only the command's end ends the wait; without `wait` the
  // command is left to finish by itself at once. The count of lines not
  // printed starts again from none.
  PrinterFinish finish(const std::function<void()>& notice = {}, bool wait = true,
                       const CommandWait& wait_for = {});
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

  // For the tests alone: how long a silent device is waited for (those that
  // must not wait a whole printer's time lengthen it, and the end-to-end
  // tests' own build of the program shortens it), and how much of a job is
  // kept to be sent again whole (a test shortens it rather than send a
  // megabyte).
  void set_stall_limit_ms(int ms) { stall_limit_ms_ = ms; }
  void set_job_kept(std::size_t bytes) { job_kept_ = bytes; }

 private:
  // What waits unread in the command's pipe.
  [[nodiscard]] std::size_t unread() const;
  // Whether the command has ended (without reaping it).
  [[nodiscard]] bool command_exited() const;
  // Whether the bytes that wait in the command's pipe have done so for the
  // stall limit (error_ then says so, and they have it again from now).
  bool reading_stalled();
  // The lines of bytes that will never be printed, which end at stream
  // position `end`, count as lost.
  void lose(std::string_view bytes, std::uint64_t end);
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
  // Whether the command has ended, reaping it: then its wait status.
  bool reaped(int& status);
  // Waits at most timeout_ms (-1: no limit) for the command to end, or until
  // a signal comes; true, with its wait status, once it has ended.
  bool await_end(int timeout_ms, int& status);
  // The three steps of finish(). The wait at the end of the stream, through
  // `wait_for`: the command's wait status once it has ended, nothing when
  // the user stopped waiting; `waited` once the notice has come.
  std::optional<int> wait_for_command(const std::function<void()>& notice,
                                      const CommandWait& wait_for, bool& waited);
  // What the end of the stream left unprinted, into `out`: the bytes never
  // sent, and those a command that ended (`status`) did not read, or those
  // it has yet to read when it goes on by itself.
  void account_end(const std::string& never_sent, std::optional<int> status, PrinterFinish& out);
  // The session's state given up, its count of lines not printed handed out
  // and started again from none.
  std::size_t end_session();
  void close_descriptors();

  std::string destination_;
  std::string device_;
  std::string error_;
  std::string owed_;
  // What the running command has been sent since it started, to be sent
  // again whole when it fails at the end of the job; up to job_kept_ bytes.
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
  std::size_t job_kept_ = kJobKept;
  ReadingWatch reading_;  // whether the running command reads what it is sent
  // Lines not printed. Each line is counted once: the line not yet ended in
  // the stream when it counted (open_lost_), and later the stream position
  // of the line feed that ended it, in case its bytes are lost again.
  std::uint64_t accepted_ = 0;  // bytes taken into the stream, each counted once
  std::size_t lines_lost_ = 0;
  bool open_lost_ = false;
  std::vector<std::uint64_t> lost_ends_;
};

// The one printer of the machine.
Printer& printer();

// The words for how a command ended, from its wait status: "command not
// found", "exited with status 3", "killed by signal 9".
std::string describe_command_end(int status);

}  // namespace kelvaro::platform
