/*
 * Runs one program on the far side of a pseudo-terminal and plays the terminal to it: start()
 * forks and executes it, and pump() moves what it writes into both the raw log and the emulator.
 * The waits are loops around pump(), so output is read only while a wait, a paced send or a
 * blocked write is in progress. Two facts steer them: eof_, set when the terminal can give nothing
 * more, and status_, set once when the child is reaped. With job control a small parent process
 * sits between, so pid_ is then that parent and the program is found through the terminal's
 * foreground group.
 */
#include "tests/e2e/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/machine.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_status.hpp"

extern char** environ;

namespace kelvaro::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The size test comes first, so the index of '=' is in range. "TERM" matches "TERM=xterm" but not
// "TERMINFO=/x" or a bare "TERM".
bool name_is(const std::string& entry, std::string_view name) {
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}

std::string name_of(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// An empty directory, made once for the test process and removed at its end:
// the programs run here find their configuration there, never in the user's.
const std::string& empty_config_home() {
  static const test::TempDir dir("kelvaro-config");
  static const std::string path = [] {
    // Open to every user, so that a program run as another one (nobody)
    // finds no file there rather than a directory it may not enter.
    (void)::chmod(dir.path().c_str(), 0755);
    return dir.path().string();
  }();
  return path;
}

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    const std::string name = name_of(entry);
    // Inherited values of these would make the program's output depend on the machine and terminal
    // the tests run from.
    if (name == "TERM" || name == "COLORTERM" || name == "NO_COLOR" || name == "STY" ||
        name == "TMUX" || name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0 ||
        name == "COLUMNS" || name == "LINES" || name == "XDG_CONFIG_HOME") {
      continue;
    }
    env.push_back(std::move(entry));
  }
  env.emplace_back("TERM=xterm-256color");
  env.emplace_back("LC_ALL=C.UTF-8");
  env.emplace_back("XDG_CONFIG_HOME=" + empty_config_home());
  for (const std::string& entry : extra) {
    const std::string name = name_of(entry);
    // Removing before adding leaves one entry per name, so "TERM=dumb" replaces the default, and
    // the last of two equal names in extra wins.
    std::erase_if(env, [&](const std::string& e) { return name_is(e, name); });
    env.push_back(entry);
  }
  return env;
}

// The pointers lead into the strings' own buffers, so the strings must stay alive and unchanged
// until exec. The closing null is what execve takes as the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  p.reserve(strings.size() + 1);
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The program's side, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_program(char* const* argv, char* const* envp, bool stdin_null,
                               bool ignore_hangup) {
  sigset_t none;
  sigemptyset(&none);
  // The signal mask and ignored signals survive exec, so whatever the test runner had set would
  // otherwise reach the program.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) (void)signal(sig, SIG_DFL);
  // This has to follow the loop, which would set SIGHUP back to its default.
  if (ignore_hangup) (void)signal(SIGHUP, SIG_IGN);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (stdin_null) {
    int fd = open("/dev/null", O_RDONLY);
    if (fd >= 0) {
      dup2(fd, STDIN_FILENO);
      close(fd);
    }
  }
  // execve returns only on failure. _exit then skips the exit handlers copied from the test
  // process, which would remove the shared configuration directory; 127 is the shell's status for
  // a command not found.
  execve(argv[0], argv, envp);
  _exit(127);
}

// A parent that does what a job-control shell does: the program runs in a
// foreground process group of its own, and its end is passed on.
[[noreturn]] void run_under_job_control(char* const* argv, char* const* envp, bool stdin_null,
                                        bool ignore_hangup) {
  (void)signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    // The child is in a background group here, where this call would raise SIGTTOU and stop it. It
    // inherits the parent's ignoring of that signal, which exec_program resets only afterwards.
    tcsetpgrp(STDIN_FILENO, getpid());
    exec_program(argv, envp, stdin_null, ignore_hangup);
  }
  if (job < 0) _exit(127);
  // Both sides set the group and the foreground, so it is done whichever runs first; the call that
  // comes late changes nothing.
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  // Without WUNTRACED this returns only when the job ends, so a stopped job keeps the parent
  // waiting until it is continued.
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) _exit(127);
  }
  // The parent dies of the same signal, so that the session's wait status shows it as if the
  // program were its direct child. Should signal 15 not end it, the exit status is 128 + 15 = 143.
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    (void)signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    kill(getpid(), sig);
    _exit(128 + sig);
  }
  _exit(WEXITSTATUS(status));
}

}  // namespace

std::string filled_screen(int rows, int cols, int cursor_row, int cursor_col) {
  std::string s;
  for (int r = 0; r < rows; ++r) {
    std::string line = "line " + std::to_string(r) + ": ";
    // Lines stop one column short of the width, so none wraps. Row 1 starts its letters at 'a' +
    // 7, which is 'h', so neighbouring rows differ.
    for (int i = 0; static_cast<int>(line.size()) < cols - 1; ++i) {
      line += static_cast<char>('a' + (r * 7 + i) % 26);
    }
    s += line;
    // No line break after the last row, which would scroll the first one away.
    if (r + 1 < rows) s += "\r\n";
  }
  // The escape sequence counts from 1: row 7, column 33 becomes "8;34".
  s += "\x1b[" + std::to_string(cursor_row + 1) + ";" + std::to_string(cursor_col + 1) + "H";
  return s;
}

PtySession::PtySession(SessionOptions options)
    : options_(std::move(options)), emulator_(options_.rows, options_.cols, options_.alt_screen) {
  // The settings of a new pseudo-terminal, given to the program's explicitly.
  int master = -1;
  int slave = -1;
  // This pair is opened only to read the defaults and is closed again. If it cannot be opened, the
  // modes stay all zero.
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &initial_modes_);
    if (options_.erase) initial_modes_.c_cc[VERASE] = *options_.erase;
    close(slave);
    close(master);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    if (options_.job_control) {
      // The job is in a group of its own, so killing pid_ alone would leave it running. A group
      // equal to pid_ is the parent's own, which the kill below covers.
      const pid_t group = tcgetpgrp(master_);
      if (group > 0 && group != pid_) kill(-group, SIGKILL);
    }
    kill(pid_, SIGKILL);
    int status = 0;
    // Waiting after the kill leaves no zombie behind.
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::start(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  // All strings and pointer lists are built before the fork, since the child may not allocate
  // memory.
  std::vector<std::string> env_strings = child_environment(options_.env);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options_.rows);
  ws.ws_col = static_cast<unsigned short>(options_.cols);
  // The child becomes a session leader with the terminal as its controlling terminal and its
  // standard streams, so its process group number equals pid_.
  pid_ = forkpty(&master_, nullptr, &initial_modes_, &ws);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (options_.job_control)
      run_under_job_control(argv.data(), envp.data(), options_.stdin_null, options_.ignore_hangup);
    exec_program(argv.data(), envp.data(), options_.stdin_null, options_.ignore_hangup);
  }
  // pump() reads until EAGAIN, and send() must not block on a full input queue while the program
  // itself waits for its output to be read.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// A write may take only part of the bytes; the rest is retried. An error other than EAGAIN or
// EINTR drops what is left.
void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pump(10);  // the program is behind on reading; let its output through meanwhile
    } else {
      return;
    }
  }
}

void PtySession::resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The emulator changes size first, so that a redraw prompted by the signal lands on a screen of
  // the new size.
  emulator_.resize(rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the program
}

void PtySession::signal(int sig) {
  if (options_.job_control) {
    const pid_t group = tcgetpgrp(master_);
    if (group > 0 && group != pid_) {
      kill(-group, sig);
      return;
    }
  }
  kill(pid_, sig);
}

void PtySession::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  // With eof_ set, pump() no longer touches the closed descriptor and the waits turn to the exit
  // status alone.
  eof_ = true;
}

void PtySession::read_for(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (auto now = std::chrono::steady_clock::now(); now < until && !eof_;
       now = std::chrono::steady_clock::now()) {
    // The cast rounds down, so one is added: with 0.4 ms left, poll gets 1 rather than 0 and the
    // loop does not spin.
    pump(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
  }
}

void PtySession::answer(std::string_view bytes) {
  // A margin over the pause, for the time the program took to read the key
  // before.
  read_for(std::chrono::milliseconds(platform::kTypingRunMs) + std::chrono::milliseconds(300));
  send(bytes);
}

void PtySession::type_slowly(std::string_view bytes, std::chrono::milliseconds gap) {
  for (const char c : bytes) {
    // The gap comes before the first byte too: three bytes 50 ms apart go out at about 50, 100 and
    // 150 ms.
    read_for(gap);
    send(std::string_view(&c, 1));
  }
}

// The timeout limits only the wait for the first output; after that everything available is read.
void PtySession::pump(int timeout_ms) {
  if (eof_) return;
  pollfd pfd{master_, POLLIN, 0};
  if (poll(&pfd, 1, timeout_ms) <= 0) return;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      const std::string_view chunk(buf, static_cast<std::size_t>(n));
      output_.append(chunk);
      emulator_.write(chunk);
      // Programs ask the terminal questions and may wait for the answers, so the emulator's
      // replies go back at once. send() can call pump() again from here; this chunk has been used
      // up by then.
      const std::string replies = emulator_.take_replies();
      if (!replies.empty()) send(replies);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    eof_ = true;  // EIO: no process holds the terminal any more
    return;
  }
}

void PtySession::reap(bool block) {
  // A child can be reaped once only, so a known status is kept and never asked for again.
  if (status_ || pid_ <= 0) return;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r == pid_) status_ = status;
}

bool PtySession::wait_for(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // The predicate is tested before the time, so it gets a last look after the final read, and
    // one look even with a deadline of zero.
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    if (eof_) {
      // Nothing more can arrive; only the exit status can still change.
      reap(false);
      if (status_) return done();
      std::this_thread::sleep_for(10ms);
    } else {
      // Slices of at most 200 ms let a predicate that watches something other than output be
      // tested again: 350 ms left gives a wait of 200, then 150.
      pump(static_cast<int>(std::min<long>(left, 200)));
    }
  }
}

bool PtySession::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
  return wait_for([&] { return emulator_.contains(text); }, deadline);
}

std::optional<int> PtySession::wait_exit(std::chrono::milliseconds deadline) {
  wait_for(
      [&] {
        reap(false);
        // The status can arrive while output is still unread, so both are required. At the
        // deadline a known status is returned even if the terminal is still held open.
        return status_.has_value() && eof_;
      },
      deadline);
  return status_;
}

std::string PtySession::wait_end(std::chrono::milliseconds deadline) {
  const std::optional<int> status = wait_exit(deadline);
  return status.has_value() ? test::ending_of(*status) : "running";
}

bool PtySession::wait_stopped(std::chrono::milliseconds deadline) {
  const pid_t group = tcgetpgrp(master_);
  if (group <= 0) return false;
  const std::string path = "/proc/" + std::to_string(group) + "/stat";
  return wait_for(
      [&] {
        const std::string stat = test::read_bytes(path);
        // The state letter follows the command name in parentheses, which may itself hold a ')',
        // hence the search from the end: in "42 (a) b) T 1" it finds the T.
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
      },
      deadline);
}

bool PtySession::blocked_in_poll() const {
  // The system call a sleeping process is in, and its arguments; "running"
  // while it runs.
  std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
  long number = -1;
  std::string fds;
  std::string count;
  std::string timeout;
  // "running" does not parse as a number, so a program that is not asleep gives false here.
  if (!(in >> number >> fds >> count >> timeout)) return false;
  const unsigned long long t = std::stoull(timeout, nullptr, 16);
#ifdef SYS_poll
  // The kernel shows the whole register, where -1 may or may not be sign-extended; the mask
  // accepts both forms. A limit of 5000 ms shows as 0x1388 and fails.
  if (number == SYS_poll) return (t & 0xFFFFFFFFull) == 0xFFFFFFFFull;  // the int -1
#endif
  return number == SYS_ppoll && t == 0;  // no timespec
}

termios PtySession::terminal_modes() const {
  termios t{};
  // On Linux, asking the master side gives the settings of the program's side.
  tcgetattr(master_, &t);
  return t;
}

}  // namespace kelvaro::testing
