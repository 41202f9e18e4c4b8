// A program run in a pseudo-terminal of a given size, its output read through
// an in-memory terminal emulator, for end-to-end tests.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/emulator.hpp"

namespace kelvaro::testing {

using namespace std::chrono_literals;

// Generous, for a loaded machine: waits end as soon as what they wait for is
// there.
inline constexpr std::chrono::milliseconds kDeadline = 20s;

struct SessionOptions {
  int rows = 25;
  int cols = 80;
  // Set in the program's environment ("NAME=value"), after the defaults
  // TERM=xterm-256color, LC_ALL=C.UTF-8 and XDG_CONFIG_HOME naming an empty
  // directory (the user's configuration file is never read); COLORTERM,
  // NO_COLOR, STY and TMUX are removed unless given here.
  std::vector<std::string> env;
  // Standard input from /dev/null instead of the terminal.
  bool stdin_null = false;
  // Run the program in a process group of its own under a small job-control
  // parent, as a shell would, so that it can be stopped with SIGTSTP.
  bool job_control = false;
  // A terminal with an alternate screen.
  bool alt_screen = true;
  // The terminal's erase character (VERASE), when not the kernel's default.
  std::optional<cc_t> erase;
  // Start the program with SIGHUP ignored (as nohup does).
  bool ignore_hangup = false;
};

inline SessionOptions sized(int rows, int cols) {
  SessionOptions o;
  o.rows = rows;
  o.cols = cols;
  return o;
}

inline SessionOptions with_env(std::vector<std::string> env) {
  SessionOptions o;
  o.env = std::move(env);
  return o;
}

class PtySession {
 public:
  explicit PtySession(SessionOptions options = {});
  ~PtySession();  // kills the program if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // What a shell would have printed before the program starts (written into
  // the emulator only).
  void prefill(std::string_view bytes) { emulator_.write(bytes); }

  void start(const std::string& program, const std::vector<std::string>& args = {});

  // Keys, as a terminal sends them.
  void send(std::string_view bytes);
  // Keys typed for a box that asks a question, the way a typist who has seen
  // it types them: after the pause that tells an answer from a run of typing
  // (the program's output is read meanwhile).
  void answer(std::string_view bytes);
  // Bytes typed one at a time, `gap` after each other, as a typist types
  // (the program's output is read meanwhile).
  void type_slowly(std::string_view bytes, std::chrono::milliseconds gap);
  void resize(int rows, int cols);
  // A signal to the program (its process group with job control).
  void signal(int sig);
  // The terminal goes away: its master side is closed.
  void hang_up();

  // Read what the program writes until the predicate holds or the deadline
  // passes; returns whether it holds.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDeadline);
  bool wait_for_text(std::string_view text, std::chrono::milliseconds deadline = kDeadline);
  // Wait for the program to end and for all its output; the raw wait status.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = kDeadline);
  // The same, told in words: "exit 0", "signal 9", or "running" when the
  // program has not ended by the deadline.
  std::string wait_end(std::chrono::milliseconds deadline = kDeadline);
  // Whether the program is asleep in poll or ppoll without a time limit (it
  // uses no CPU until something arrives).
  [[nodiscard]] bool blocked_in_poll() const;
  // Whether the program is stopped (job control only).
  bool wait_stopped(std::chrono::milliseconds deadline = kDeadline);

  [[nodiscard]] const Emulator& screen() const { return emulator_; }
  // The same, for asking it about its modes.
  Emulator& emulator() { return emulator_; }
  // Every byte that the program has written so far.
  [[nodiscard]] const std::string& output() const { return output_; }
  [[nodiscard]] int master_fd() const { return master_; }
  // The terminal's settings as the program has left them.
  [[nodiscard]] termios terminal_modes() const;
  // The settings the terminal had when the program started (the kernel's
  // defaults for a new pseudo-terminal: canonical, with echo).
  [[nodiscard]] const termios& initial_modes() const { return initial_modes_; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] bool exited() const { return status_.has_value(); }

 private:
  // Read for at most timeout; false once the terminal has nothing more.
  void pump(int timeout_ms);
  // Reads the program's output for `time`.
  void read_for(std::chrono::milliseconds time);
  void reap(bool block);

  SessionOptions options_;
  Emulator emulator_;
  termios initial_modes_{};
  int master_ = -1;
  pid_t pid_ = -1;
  bool eof_ = false;
  std::optional<int> status_;
  std::string output_;
};

// A screen full of distinct lines of text with the cursor at (row, col), as a
// shell would leave it.
std::string filled_screen(int rows, int cols, int cursor_row, int cursor_col);

}  // namespace kelvaro::testing
