// The terminal backend's signal handlers and their alternate stack.
#include "platform/terminal_signals.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "platform/terminal_lifetime.hpp"
#include "platform/terminal_suspend.hpp"

namespace kelvaro::platform::terminal_detail {

namespace {

// The one way from a handler to the terminal's record.
std::atomic<TerminalState*> g_terminal{nullptr};
static_assert(std::atomic<TerminalState*>::is_always_lock_free,
              "a signal handler reads the pointer");

// Signals whose default action ends the process: the terminal is given back
// first. Those raised by a fault of the program itself are caught even when
// ignored, since the kernel ends the process for them all the same.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
// Those sent from outside stay ignored when they were ignored at the start
// (nohup and the like). The real-time signals belong here too. SIGPIPE is
// ignored (a write error instead), and SIGXFSZ is left as the printer sets
// it.
constexpr int kSent[] = {SIGTERM,   SIGHUP,  SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                         SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGXCPU, SIGSTKFLT};
// The actions found, to be put back.
struct sigaction g_previous[NSIG];
bool g_changed[NSIG];

// The handlers of deadly signals run here, so that a stack overflow still
// gives the terminal back.
constexpr std::size_t kAltStackSize = 1 << 16;
alignas(16) char g_alt_stack[kAltStackSize];
stack_t g_previous_alt_stack{};
bool g_alt_stack_set = false;

void give_back_handled() {
  TerminalState* terminal = g_terminal.load();
  if (terminal != nullptr) give_back(*terminal);
}

// A sanitizer that ends the program after its report does not go through
// exit or a signal: it is asked to give the terminal back first.
extern "C" void __sanitizer_set_death_callback(void (*callback)())  // NOLINT
    __attribute__((weak));

extern "C" void on_sanitizer_death() {
  give_back_handled();
}

extern "C" void on_fatal(int sig) {
  give_back_handled();
  // SA_RESETHAND has made the default action current: the signal, pending
  // until the handler returns, ends the process as it would have.
  (void)::raise(sig);
}

extern "C" void on_resize(int) {
  const int saved_errno = errno;
  TerminalState* terminal = g_terminal.load();
  if (terminal != nullptr) {
    terminal->resized = 1;
    wake(*terminal);
  }
  errno = saved_errno;
}

extern "C" void on_continue(int) {
  const int saved_errno = errno;
  TerminalState* terminal = g_terminal.load();
  if (terminal != nullptr) {
    terminal->continued = 1;
    wake(*terminal);
  }
  errno = saved_errno;
}

extern "C" void on_interrupt(int) {
  const int saved_errno = errno;
  TerminalState* terminal = g_terminal.load();
  if (terminal != nullptr) {
    terminal->interrupted = 1;
    wake(*terminal);
  }
  errno = saved_errno;
}

template <typename Fn>
void for_each_handled(Fn fn) {
  for (int sig : kFaults) fn(sig);
  for (int sig : kSent) fn(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) fn(sig);
  for (int sig : {SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE}) fn(sig);
}

}  // namespace

TerminalState* handled_terminal() {
  return g_terminal.load();
}

void set_action(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

void wake(const TerminalState& terminal) {
  if (terminal.wake[1] < 0) return;
  char b = 0;
  [[maybe_unused]] ssize_t w = ::write(terminal.wake[1], &b, 1);
}

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_handled([&](int sig) { sigaddset(&set, sig); });
  return set;
}

sigset_t frame_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGWINCH);
  sigaddset(&set, SIGCONT);
  return set;
}

void install_handlers(TerminalState& terminal) {
  g_terminal.store(&terminal);
  for_each_handled(
      [](int sig) { g_changed[sig] = ::sigaction(sig, nullptr, &g_previous[sig]) == 0; });
  auto ignored = [](int sig) { return g_changed[sig] && g_previous[sig].sa_handler == SIG_IGN; };
  // A handler that a runtime linked into the program has installed (a
  // sanitizer's, a profiler's) is left in place: the signal does not end the
  // process by itself then.
  auto handled_already = [](int sig) {
    return g_changed[sig] &&
           ((g_previous[sig].sa_flags & SA_SIGINFO) != 0 ||
            (g_previous[sig].sa_handler != SIG_DFL && g_previous[sig].sa_handler != SIG_IGN));
  };

  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  g_alt_stack_set = ::sigaltstack(&alt, &g_previous_alt_stack) == 0;

  for (int sig : kFaults) {
    if (!handled_already(sig)) set_action(sig, on_fatal, SA_RESETHAND | SA_ONSTACK);
  }
  auto sent = [&](int sig) {
    if (!ignored(sig) && !handled_already(sig))
      set_action(sig, on_fatal, SA_RESETHAND | SA_ONSTACK);
  };
  for (int sig : kSent) sent(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sent(sig);
  set_action(SIGWINCH, on_resize, SA_RESTART);
  set_action(SIGCONT, on_continue, SA_RESTART);
  terminal.tstp_handled = ignored(SIGTSTP) ? 0 : 1;
  if (terminal.tstp_handled != 0) handle_stop();
  set_action(SIGPIPE, SIG_IGN, 0);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(on_sanitizer_death);
}

void catch_interrupt(TerminalState& terminal) {
  terminal.interrupted = 0;
  // Only an action that restore_handlers puts back is changed.
  if (!g_changed[SIGINT] || g_previous[SIGINT].sa_handler == SIG_IGN) return;
  set_action(SIGINT, on_interrupt, SA_RESTART);
}

void restore_handlers() {
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
  for_each_handled([](int sig) {
    if (g_changed[sig]) ::sigaction(sig, &g_previous[sig], nullptr);
    g_changed[sig] = false;
  });
  TerminalState* terminal = g_terminal.load();
  if (terminal != nullptr) terminal->tstp_handled = 0;
  if (g_alt_stack_set) {
    // Only the stack of this backend is taken away again.
    stack_t now{};
    if (::sigaltstack(nullptr, &now) == 0 && now.ss_sp == g_alt_stack)
      (void)::sigaltstack(&g_previous_alt_stack, nullptr);
    g_alt_stack_set = false;
  }
  g_terminal.store(nullptr);
}

HandledSignalsBlocked::HandledSignalsBlocked() {
  const sigset_t handled = handled_set();
  ::sigprocmask(SIG_BLOCK, &handled, &old_mask_);
}

HandledSignalsBlocked::~HandledSignalsBlocked() {
  ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace kelvaro::platform::terminal_detail
