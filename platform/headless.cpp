/*
 * Plays a queue of scripted steps to the program as its keyboard and mouse. The builder methods
 * append steps; arrive_next takes the front one and moves its keys and mouse reports into the
 * arrival queues, which read_key and next_mouse_event empty. A step is taken only when a read or a
 * wait finds nothing to deliver, so the program's own waiting drives the script. Timed keys and
 * pauses are weighed in wait_input first, since what the program watches may end the wait before
 * them.
 */
#include "platform/headless.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/clock.hpp"
#include "platform/keycodes.hpp"

namespace kelvaro::platform {

HeadlessBackend::HeadlessBackend(Options options)
    : options_(options), esc_left_(options.esc_after_script) {}

HeadlessBackend& HeadlessBackend::type(std::uint16_t key) {
  script_.push_back(Step{{key}, {}, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::type(const std::vector<std::uint16_t>& keys) {
  for (std::uint16_t k : keys) type(k);
  return *this;
}

HeadlessBackend& HeadlessBackend::type_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) type(static_cast<std::uint8_t>(*p));
  return *this;
}

HeadlessBackend& HeadlessBackend::type_ahead(const std::vector<std::uint16_t>& keys) {
  script_.push_back(Step{keys, {}, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::type_after(long gap_ms, std::uint16_t key) {
  Step step;
  step.keys.push_back(key);
  step.gap_ms = std::max(gap_ms, 0L);
  script_.push_back(std::move(step));
  return *this;
}

// A carriage return, like other control characters and 0x7F, is dropped, so "a\r\nb" gives a,
// Enter, b. Text that leaves no keys brings no paste end either, as that follows only a pasted key
// that was read.
HeadlessBackend& HeadlessBackend::paste(const std::string& text) {
  Step step;
  step.pasted = true;
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c == '\n') {
      step.keys.push_back(keys::kEnter);
    } else if (c == '\t') {
      step.keys.push_back(keys::kTab);
    } else if (c >= 0x20 && c < 0x7F) {
      step.keys.push_back(char_key(c));
    } else if (c >= 0x80) {
      step.keys.push_back(c);  // a code page 437 character, as the key decoder gives it
    }
  }
  script_.push_back(std::move(step));
  return *this;
}

HeadlessBackend& HeadlessBackend::mouse(const std::vector<MouseEvent>& events) {
  script_.push_back(Step{{}, events, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::mouse_move(int row, int col) {
  pointer_row_ = row;
  pointer_col_ = col;
  return mouse({MouseEvent{MouseEvent::Kind::Move, 0, row, col}});
}

// The pointer's cell is copied into the step when it is scripted, so a mouse_move must come before
// the click it is meant for.
HeadlessBackend& HeadlessBackend::click(int button) {
  return mouse({MouseEvent{MouseEvent::Kind::Press, button, pointer_row_, pointer_col_},
                MouseEvent{MouseEvent::Kind::Release, button, pointer_row_, pointer_col_}});
}

HeadlessBackend& HeadlessBackend::wheel(int notches) {
  const auto kind = notches < 0 ? MouseEvent::Kind::WheelUp : MouseEvent::Kind::WheelDown;
  const std::size_t n = static_cast<std::size_t>(notches < 0 ? -notches : notches);
  return mouse(std::vector<MouseEvent>(n, MouseEvent{kind, 0, pointer_row_, pointer_col_}));
}

HeadlessBackend& HeadlessBackend::at_wait(std::function<void(const Screen&)> fn) {
  script_.push_back(Step{{}, {}, std::move(fn)});
  return *this;
}

HeadlessBackend& HeadlessBackend::idle(int limit_ms) {
  Step step;
  step.idle_ms = std::max(limit_ms, 0);
  script_.push_back(std::move(step));
  return *this;
}

HeadlessBackend& HeadlessBackend::generate(std::function<void(const Screen&)> fn) {
  generator_ = std::move(fn);
  return *this;
}

void HeadlessBackend::present(const Screen& screen) {
  // Bells sounded between two presents count as one.
  ++presents_;
  if (bell_) bells_.push_back(screen.cursor);
  bell_ = false;
}

// Looks only at what has arrived and never advances the script: a program that merely polls here
// gets no further keys.
bool HeadlessBackend::key_waiting() {
  return !arrived_.empty() || paste_end_due();
}

void HeadlessBackend::arrive_next() {
  if (script_.empty() && generator_) {
    // A copy: the generator may replace itself.
    std::function<void(const Screen&)> next = generator_;
    next(screen());
    if (script_.empty()) generator_ = nullptr;
  }
  if (script_.empty()) {
    // With esc_left_ at 2, two calls deliver Esc and the third throws; the count is never
    // refilled.
    if (esc_left_-- <= 0) throw ScriptExhausted{};
    arrived_.push_back(Arrived{keys::kEsc, false, now_ms()});
    return;
  }
  Step step = std::move(script_.front());
  script_.pop_front();
  if (step.idle_ms >= 0) return;  // a pause in a wait that watches nothing
  if (step.check) step.check(screen());
  // The gap counts from the last keys' arrival, not from this wait: keys at 1000, a gap of 300 and
  // a clock at 1100 let 200 ms pass.
  if (step.gap_ms > 0 && now_ms() < last_arrival_ + step.gap_ms)
    let_pass_ms(last_arrival_ + step.gap_ms - now_ms());
  const long at = now_ms();
  // Checks and mouse reports leave the time alone, so they don't stretch a following gap.
  if (!step.keys.empty()) last_arrival_ = at;
  for (std::uint16_t k : step.keys) arrived_.push_back(Arrived{k, step.pasted, at});
  // Reports that come while reporting is off are lost, not kept for later.
  if (mouse_reporting_)
    arrived_mouse_.insert(arrived_mouse_.end(), step.mouse.begin(), step.mouse.end());
}

std::uint16_t HeadlessBackend::read_key() {
  // Comes before any key queued behind the paste; clearing the flag gives the end just once.
  if (paste_end_due()) {
    paste_read_ = false;
    return keys::kPasteEnd;
  }
  while (arrived_.empty()) arrive_next();
  const Arrived k = arrived_.front();
  arrived_.pop_front();
  last_pasted_ = k.pasted;
  last_time_ = k.at;
  if (k.pasted) paste_read_ = true;
  return k.key;
}

bool HeadlessBackend::next_mouse_event(MouseEvent& event) {
  if (arrived_mouse_.empty()) return false;
  event = arrived_mouse_.front();
  arrived_mouse_.pop_front();
  return true;
}

bool HeadlessBackend::wait_input(const Watch& watch, bool mouse_too) {
  watch_ = watch;
  for (;;) {
    if (!arrived_.empty() || paste_end_due() || (mouse_too && !arrived_mouse_.empty())) return true;
    if (!watch.empty() && !script_.empty() && script_.front().gap_ms > 0) {
      // The typist has not typed the next key yet: what the wait watches
      // comes first when it is ready now, or its time is up before the key.
      pollfd pfd{watch.fd, POLLIN, 0};
      if (watch.fd >= 0 && poll_fds(&pfd, 1, 0) > 0) return false;
      // With 300 ms left and a limit of 100, the wait ends first and the step stays queued with
      // 200 left; on a tie the key wins.
      const long left = last_arrival_ + script_.front().gap_ms - now_ms();
      if (watch.timeout_ms >= 0 && watch.timeout_ms < left) {
        let_pass_ms(watch.timeout_ms);
        return false;
      }
    }
    if (!watch.empty() && !script_.empty() && script_.front().idle_ms >= 0) {
      Step& pause = script_.front();
      const int timeout =
          watch.timeout_ms < 0 ? pause.idle_ms : std::min(watch.timeout_ms, pause.idle_ms);
      pollfd pfd{watch.fd, POLLIN, 0};
      const long from = now_ms();
      int ready = 0;
      while ((ready = poll_fds(&pfd, watch.fd >= 0 ? 1 : 0, timeout)) < 0 && errno == EINTR) {
      }
      // A wait that ended at its own time limit leaves the rest of the pause
      // to the next; what it watches being ready ends the pause, and so does
      // a wait that ended without any time going by.
      const long spent = now_ms() - from;
      // A pause of 1000 ms after a 200 ms wait keeps 800; the clamp stops it from going below
      // zero.
      pause.idle_ms -= static_cast<int>(std::clamp<long>(spent, 0, pause.idle_ms));
      if (ready != 0 || spent <= 0 || pause.idle_ms <= 0) script_.pop_front();
      return false;
    }
    arrive_next();
  }
}

}  // namespace kelvaro::platform
