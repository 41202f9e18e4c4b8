// The form reader's keys in very wide fields: the time from a key sent to the
// terminal until the reader waits for the next one, for fields of 80, 4,000
// and 32,767 positions (kelvaro_form_driver in a pseudo-terminal). Prints one
// Markdown table of medians.
//
//   kelvaro_form_bench [--reps N] [--sizes A,B,...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kelvaro::testing::PtySession;

// The keys measured, as a terminal sends them.
struct Measured {
  const char* name;
  const char* bytes;
};

constexpr Measured kRight{"Right", "\x1b[C"};
constexpr Measured kEnd{"End", "\x1b[F"};
constexpr Measured kEndAgain{"End again", "\x1b[F"};
constexpr Measured kCtrlLeft{"Ctrl-Left", "\x1b[1;5D"};
constexpr Measured kCtrlBackspace{"Ctrl-Backspace", "\x08"};
constexpr Measured kTab{"Tab into a mode-2 field", "\t"};
constexpr const Measured* kColumns[] = {&kRight,    &kEnd,           &kEndAgain,
                                        &kCtrlLeft, &kCtrlBackspace, &kTab};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class Driver {
 public:
  explicit Driver(int positions) : session_(kelvaro::testing::with_env({"KLVO_MOUSE=0"})) {
    session_.start(KELVARO_FORM_DRIVER, {std::to_string(positions)});
    ok_ = handled();
  }

  // Sends a key and waits until the reader waits for the next one; the
  // milliseconds that took, or a negative number when it never did.
  double press(const char* bytes) {
    const auto sent = Clock::now();
    session_.send(bytes);
    if (!handled()) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  }

  [[nodiscard]] bool ok() const { return ok_; }
  void quit() {
    session_.send("\x1b");
    session_.wait_exit();
  }

 private:
  // The reader's next wait for a key, shown on row 24.
  bool handled() {
    const std::string want = "keys " + std::to_string(++waits_);
    return session_.wait_for(
        [&] { return session_.screen().row_text(24).rfind(want + " ", 0) == 0; },
        std::chrono::minutes(2));
  }

  PtySession session_;
  int waits_ = 0;
  bool ok_ = false;
};

// One round from position 1 of the first field back to it, each measured key
// timed: End twice, Ctrl-Left from the last position, Ctrl-Backspace from the
// last position, Tab into the second field (mode 2: the cursor goes behind its
// text); then Shift-Tab, Ctrl-R (the first field's text again) and Home.
bool round(Driver& d, std::vector<std::vector<double>>& times) {
  auto timed = [&](const Measured& m) {
    const double ms = d.press(m.bytes);
    for (std::size_t i = 0; i < kColumnCount; ++i)
      if (kColumns[i] == &m) times[i].push_back(ms);
    return ms >= 0;
  };
  auto untimed = [&](const char* bytes) { return d.press(bytes) >= 0; };
  return timed(kRight) && untimed("\x1b[H") && timed(kEnd) && timed(kEndAgain) &&
         timed(kCtrlLeft) && untimed("\x1b[F") && untimed("\x1b[F") && timed(kCtrlBackspace) &&
         timed(kTab) && untimed("\x1b[Z") && untimed("\x12") && untimed("\x1b[H");
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  std::vector<int> sizes = {80, 4000, 32767};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
      sizes.clear();
      std::istringstream list(argv[++i]);
      for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::atoi(n.c_str()));
    }
  }

  std::printf("| positions |");
  for (const Measured* m : kColumns) std::printf(" %s |", m->name);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < kColumnCount; ++i) std::printf("---|");
  std::printf("\n");
  bool all_ok = true;
  for (const int n : sizes) {
    Driver d(n);
    std::vector<std::vector<double>> times(kColumnCount);
    bool ok = d.ok();
    for (int r = 0; ok && r < reps; ++r) ok = round(d, times);
    if (!ok) {
      std::printf("| %d | failed |\n", n);
      all_ok = false;
      continue;
    }
    d.quit();
    std::printf("| %d |", n);
    for (const std::vector<double>& t : times) std::printf(" %.2f ms |", median(t));
    std::printf("\n");
    (void)std::fflush(stdout);
  }
  std::printf("\nmedians of %d rounds; the time from the key sent until the reader waits again\n",
              reps);
  return all_ok ? 0 : 1;
}
