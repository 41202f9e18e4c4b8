#include "platform/printer_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/clock.hpp"

namespace kelvaro::platform {

namespace {

std::string device_name(const std::string& destination) {
  if (!destination.empty()) return destination;
  const char* env = std::getenv("KLVO_PRINTER");
  if (env == nullptr || *env == '\0') return "KLVO.PRN";
  return env;
}

// A wait as the box tells it, in whole seconds.
std::string seconds(int ms) {
  return std::to_string((std::max(ms, 1000) + 500) / 1000) + " seconds";
}

// A descriptor that becomes readable when the process ends, or -1 where the
// kernel has none (the waits then look every 100 ms).
int open_pid_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// The command's process: default signal dispositions and an empty mask (the
// program ignores SIGPIPE and SIGXFSZ and blocks some signals while it draws),
// its own process group (a Ctrl-C aimed at the program does not hit a spooler
// mid-job), the pipe on standard input, /dev/null for its output (it must not
// write over the screen) and no other descriptor.
[[noreturn]] void run_command(int pipe_read, const char* command) {
  ::setpgid(0, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) (void)::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (pipe_read == STDIN_FILENO) {
    ::fcntl(STDIN_FILENO, F_SETFD, 0);
  } else {
    ::dup2(pipe_read, STDIN_FILENO);
  }
  const int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
  }
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
  {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  }
  ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  ::_exit(127);
}

// Whether a byte puts something on paper (blanks and control bytes do not).
bool carries_text(unsigned char c) {
  return c > ' ' && c != 0x7F;
}

std::string write_error(int err) {
  if (err == EPIPE) return "Nothing reads from it any more (broken pipe)";
  return std::strerror(err);
}

}  // namespace

void ReadingWatch::wrote(std::size_t n, long now) {
  if (n == 0) return;
  if (pending_ == 0 || told_) from_ = now;
  told_ = false;
  pending_ += n;
}

void ReadingWatch::saw(std::size_t unread, long now) {
  if (unread < pending_) {
    const auto taken = static_cast<long>(pending_ - unread);
    busy_until_ = std::max(busy_until_, now) + taken * kSlowestByteMs;
    from_ = now;
    told_ = false;
  }
  pending_ = unread;
}

long ReadingWatch::deadline(int stall_ms) const {
  if (pending_ == 0 || told_) return -1;
  return std::max(from_, busy_until_) + stall_ms;
}

void ReadingWatch::restart(long now, bool told) {
  from_ = now;
  told_ = told;
}

Printer& printer() {
  static Printer the_printer;
  return the_printer;
}

std::string describe_command_end(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 127) return "command not found";
    if (code == 126) return "command not executable";
    return "exited with status " + std::to_string(code);
  }
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

bool Printer::open() {
  device_ = device_name(destination_);
  if (device_[0] == '|') return start_command(device_.substr(1));
  // Without waiting: a FIFO that nobody reads, or a serial line without
  // carrier, would otherwise block the open for good.
  fd_ = ::open(device_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
               0666);
  if (fd_ >= 0) return true;
  const int err = errno;
  struct stat st {};
  if (err == ENXIO && ::stat(device_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    error_ = "Not responding: nothing reads from this pipe";
  } else {
    error_ = std::strerror(err);
  }
  return false;
}

bool Printer::start_command(const std::string& command) {
  // A command still finishing a job that was given up on goes on by itself.
  if (child_ > 0) {
    detached_.push_back(child_);
    child_ = -1;
    close_descriptors();
  }
  std::erase_if(detached_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    error_ = std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) run_command(fds[0], command.c_str());
  (void)::setpgid(pid, pid);  // also here, so that it holds before the first byte
  fd_ = fds[1];
  // Only the write end is the program's alone: the read end's flags are
  // shared with the command's standard input and stay as they are.
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  read_fd_ = fds[0];
  pid_fd_ = open_pid_fd(pid);
  child_ = pid;
  reading_.reset();
  mid_line_ = false;  // a new job starts at the left edge
  job_.clear();
  job_whole_ = true;
  ending_ = false;
  return true;
}

bool Printer::command_ended() {
  if (child_ <= 0) return false;
  int status = 0;
  if (!await_end(0, status)) return false;
  // Whatever is still in the pipe never reached the command: it is sent again
  // before anything newer.
  owed_.insert(0, take_back_unread());
  note_end(status);
  child_ = -1;
  close_descriptors();
  mid_line_ = false;
  return true;
}

std::size_t Printer::unread() const {
  int n = 0;
  if (read_fd_ < 0 || ::ioctl(read_fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

bool Printer::command_exited() const {
  siginfo_t info{};
  // Reaped elsewhere counts as ended too: it cannot be waited for any more.
  if (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD;
  return info.si_pid == child_;
}

bool Printer::reading_stalled() {
  if (child_ <= 0 || ending_ || read_fd_ < 0) return false;
  if (const long deadline = reading_.deadline(stall_limit_ms_); deadline < 0 || now_ms() < deadline)
    return false;
  // Looked at again: what the command took since the last look counts.
  const long now = now_ms();
  reading_.saw(unread(), now);
  const long deadline = reading_.deadline(stall_limit_ms_);
  if (deadline < 0 || now < deadline) return false;
  error_ = "Not responding: it has read nothing for " +
           seconds(static_cast<int>(std::min<long>(now - reading_.since(), INT_MAX)));
  reading_.restart(now, false);
  return true;
}

bool Printer::due(Watch& watch) {
  watch = Watch{};
  if (child_ <= 0) return !owed_.empty();
  if (ending_) return false;
  const std::size_t waiting = unread();
  const long now = now_ms();
  reading_.saw(waiting, now);
  if (waiting == 0 && owed_.empty()) return false;
  if (command_exited()) return true;
  const long deadline = reading_.deadline(stall_limit_ms_);
  if (deadline >= 0 && now >= deadline) return true;
  watch.fd = pid_fd_;
  // Looked at again soon, to learn when the command takes some of them.
  if (deadline >= 0)
    watch.timeout_ms = static_cast<int>(std::min<long>(deadline - now, kReadingLookMs));
  // Without a descriptor for the command's end, it is looked at every second.
  if (pid_fd_ < 0 && (watch.timeout_ms < 0 || watch.timeout_ms > 1000)) watch.timeout_ms = 1000;
  return false;
}

void Printer::ignore() {
  lose(owed_, accepted_);
  owed_.clear();
  if (child_ > 0) reading_.restart(now_ms(), true);
}

void Printer::discard(unsigned char byte) {
  // Its line end is the one that end_discarded_line sends in its place.
  if (byte == '\n') return;
  if (carries_text(byte) && !open_lost_) {
    ++lines_lost_;
    open_lost_ = true;
  }
}

bool Printer::end_discarded_line() {
  // The line end that stands in for the one dropped belongs to the line: once
  // taken, its loss does not count the line again (send notes it).
  if (try_send('\r') && try_send('\n')) return true;
  // Nothing of the line is in the stream (not even a line end to come): the
  // next line's bytes are no part of it.
  if (!mid_line_) open_lost_ = false;
  return false;
}

void Printer::lose(std::string_view bytes, std::uint64_t end) {
  std::uint64_t at = end >= bytes.size() ? end - bytes.size() : 0;
  bool text = false;
  for (const char c : bytes) {
    if (c == '\n') {
      // A line whose end never reaches the printer is not printed, whatever
      // of it did: the next line starts where it stopped (an empty line is
      // missing from the page). A line counted already, while it was not yet
      // ended, is not counted again.
      const auto counted = std::find(lost_ends_.begin(), lost_ends_.end(), at);
      if (counted != lost_ends_.end()) {
        lost_ends_.erase(counted);
      } else {
        ++lines_lost_;
      }
      text = false;
    } else if (carries_text(static_cast<unsigned char>(c))) {
      text = true;
    }
    ++at;
  }
  // The last line, not ended yet: once only.
  if (text && !open_lost_) {
    ++lines_lost_;
    open_lost_ = true;
  }
}

std::string Printer::take_back_unread() {
  std::string back;
  const std::size_t waiting = unread();
  if (waiting == 0) return back;
  back.resize(waiting);
  std::size_t got = 0;
  while (got < back.size()) {
    const ssize_t n = ::read(read_fd_, back.data() + got, back.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  back.resize(got);
  return back;
}

void Printer::note_end(int status) {
  const bool never_started =
      WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126);
  error_ = std::string(never_started ? "The command could not start: " : "The command ended: ") +
           describe_command_end(status);
}

bool Printer::reaped(int& status) {
  pid_t r = 0;
  do {
    r = ::waitpid(child_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) status = 0;  // reaped elsewhere: how it ended is not known
  return r != 0;
}

bool Printer::await_end(int timeout_ms, int& status) {
  if (reaped(status)) return true;
  if (timeout_ms == 0) return false;
  if (pid_fd_ >= 0) {
    pollfd pfd{pid_fd_, POLLIN, 0};
    (void)poll_fds(&pfd, 1, timeout_ms);  // a signal ends it early
  } else {
    pause_ms(timeout_ms < 0 ? 100 : std::min(timeout_ms, 100));
  }
  return reaped(status);
}

bool Printer::write_byte(unsigned char byte, int wait_ms) {
  const long deadline = now_ms() + wait_ms;
  bool said_ready = false;
  stalled_ = false;
  for (;;) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) {
      mid_line_ = byte != '\n';
      if (child_ > 0) reading_.wrote(1, now_ms());
      if (child_ > 0 && job_whole_) {
        if (job_.size() < job_kept_) {
          job_.push_back(static_cast<char>(byte));
        } else {
          job_whole_ = false;
          job_.clear();
        }
      }
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (command_ended()) return false;
      // A driver whose poll says "ready" while its write says "busy" must not
      // make this loop spin.
      if (said_ready) pause_ms(20);
      const long left = deadline - now_ms();
      if (left <= 0) {
        stalled_ = true;
        error_ = "Not responding: it has taken nothing for " + seconds(wait_ms);
        // The same fault as bytes left unread: told once, the stall limit anew.
        if (child_ > 0) reading_.restart(now_ms(), false);
        return false;
      }
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {pid_fd_, POLLIN, 0}};
      const nfds_t count = pid_fd_ >= 0 ? 2 : 1;
      int timeout = static_cast<int>(left);
      if (child_ > 0 && pid_fd_ < 0) timeout = std::min(timeout, 100);
      const int ready = poll_fds(fds, count, timeout);
      said_ready = ready > 0 && (fds[0].revents & POLLOUT) != 0;
      continue;
    }
    error_ = n < 0 ? write_error(errno) : "Nothing written";
    return false;
  }
}

bool Printer::send_owed(int wait_ms) {
  // Taken out first: a command that ends meanwhile puts the bytes it did not
  // read in front of what is still owed.
  std::string pending;
  pending.swap(owed_);
  std::size_t sent = 0;
  while (sent < pending.size()) {
    if (!write_byte(static_cast<unsigned char>(pending[sent]), wait_ms)) {
      owed_.append(pending, sent);
      return false;
    }
    ++sent;
  }
  return true;
}

bool Printer::send(unsigned char byte, int wait_ms) {
  if (fd_ < 0 && !open()) return false;
  if (command_ended()) return false;
  // Bytes that wait unread as long as a full pipe may: not responding either.
  if (wait_ms > 0 && reading_stalled()) return false;
  if (send_owed(wait_ms) && write_byte(byte, wait_ms)) {
    ++accepted_;
    if (byte == '\n' && open_lost_) {
      lost_ends_.push_back(accepted_ - 1);
      open_lost_ = false;
    }
    return true;
  }
  // A file or device that failed is opened anew next time; a command that
  // ended has been closed already; one that is alive but silent is kept.
  if (fd_ >= 0 && child_ <= 0 && !stalled_) close_descriptors();
  return false;
}

bool Printer::flush() {
  if (child_ > 0) {
    // Only a command that ended with bytes in its pipe owes anything; one that
    // read everything is left for finish() to tell how it ended.
    if (command_exited() && unread() > 0 && command_ended()) return false;
    if (reading_stalled()) return false;
  }
  if (owed_.empty()) return true;
  if (fd_ < 0 && !open()) return false;
  if (send_owed(stall_limit_ms_)) return true;
  if (fd_ >= 0 && child_ <= 0 && !stalled_) close_descriptors();
  return false;
}

bool Printer::end_job() {
  if (child_ <= 0) {
    // A job that failed at its end is owed whole to a new command.
    if (owed_.empty()) return true;
    if (fd_ < 0 && !open()) return false;
    // Not a command any more (the destination is a file or device).
    if (child_ <= 0) return send_owed(stall_limit_ms_);
  }
  if (!ending_) {
    if (command_ended()) return false;
    if (!send_owed(stall_limit_ms_)) return false;
    ::close(fd_);  // end of input: the spooler takes the job now
    fd_ = -1;
    ending_ = true;
  }
  const long deadline = now_ms() + stall_limit_ms_;
  int status = 0;
  while (!await_end(static_cast<int>(std::max(deadline - now_ms(), 1L)), status)) {
    if (now_ms() >= deadline) {
      error_ = "Not responding: the command has not ended " + seconds(stall_limit_ms_) +
               " after its page";
      return false;
    }
  }
  const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  std::string unread = take_back_unread();
  child_ = -1;
  ending_ = false;
  mid_line_ = false;
  if (!failed && unread.empty()) {
    close_descriptors();
    job_.clear();
    return true;
  }
  note_end(status);
  // A spooler that failed did not take the job: all of it again. Otherwise
  // what it never read, as when a command ends in the middle of a job.
  owed_ = (failed && job_whole_ ? job_ : unread) + owed_;
  job_.clear();
  close_descriptors();
  return false;
}

void Printer::close_descriptors() {
  if (fd_ >= 0) ::close(fd_);
  if (read_fd_ >= 0) ::close(read_fd_);
  if (pid_fd_ >= 0) ::close(pid_fd_);
  fd_ = read_fd_ = pid_fd_ = -1;
}

PrinterFinish Printer::finish(const std::function<void()>& notice, bool wait,
                              const CommandWait& wait_for) {
  PrinterFinish out;
  const std::string never_sent = std::exchange(owed_, {});
  std::optional<int> status;  // the command's wait status, once it has ended
  if (child_ > 0) {
    if (fd_ >= 0) ::close(fd_);  // end of input for the command
    fd_ = -1;
    if (wait) status = wait_for_command(notice, wait_for, out.waited);
    out.interrupted = !status;
  }
  account_end(never_sent, status, out);
  out.lines_lost = end_session();
  return out;
}

std::optional<int> Printer::wait_for_command(const std::function<void()>& notice,
                                             const CommandWait& wait_for, bool& waited) {
  constexpr long kNoticeMs = 1000;
  const long start = now_ms();
  for (;;) {
    int status = 0;
    if (reaped(status)) return status;
    const long elapsed = now_ms() - start;
    if (!waited && elapsed >= kNoticeMs) {
      waited = true;
      if (notice) notice();
    }
    // Until the notice is due, then until the command ends; without a
    // descriptor for its end, it is looked at every 100 ms.
    Watch watch{pid_fd_, waited ? -1 : static_cast<int>(kNoticeMs - elapsed)};
    if (pid_fd_ < 0 && (watch.timeout_ms < 0 || watch.timeout_ms > 100)) watch.timeout_ms = 100;
    if (wait_for) {
      if (!wait_for(watch)) return std::nullopt;
    } else {
      pollfd pfd{watch.fd, POLLIN, 0};
      (void)poll_fds(&pfd, 1, watch.timeout_ms);
    }
  }
}

void Printer::account_end(const std::string& never_sent, std::optional<int> status,
                          PrinterFinish& out) {
  if (child_ <= 0) {
    if (!never_sent.empty())
      out.problem =
          std::to_string(never_sent.size()) + " bytes to " + device_ + " were not printed";
    lose(never_sent, accepted_);
  } else if (!status) {
    // Left to go on by itself: the command keeps its end of the pipe and what
    // is in it.
    out.unread = unread();
    lose(never_sent, accepted_);
  } else {
    // Nobody reads them any more: they were not printed.
    const std::string back = take_back_unread();
    lose(back + never_sent, accepted_);
    const std::size_t lost = back.size() + never_sent.size();
    const bool failed = !WIFEXITED(*status) || WEXITSTATUS(*status) != 0;
    if (lost > 0) {
      out.problem = "the printer command " + describe_command_end(*status) + " before reading " +
                    std::to_string(lost) + " bytes; they were not printed";
    } else if (failed) {
      out.problem = "the printer command " + describe_command_end(*status);
    }
  }
}

std::size_t Printer::end_session() {
  child_ = -1;
  close_descriptors();
  mid_line_ = false;
  reading_.reset();
  open_lost_ = false;
  lost_ends_.clear();
  accepted_ = 0;
  return std::exchange(lines_lost_, 0);
}

}  // namespace kelvaro::platform
