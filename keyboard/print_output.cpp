// Printer output: one byte at a time to the printer device, a carriage return
// before every line feed.
//
// When the device cannot be opened, does not respond or fails a write, or a
// printer command has ended, a box over the screen names the device and what
// went wrong and asks whether to retry or ignore, as the operating system's
// device-error handler would. Its two answers are a menu read through the key
// reader, so F1 gives help there and the mouse can answer it. The box also
// comes while keys are waited for, as soon as the printer command ends with
// bytes it never read or leaves them unread for the stall limit.
#include <cstdint>
#include <functional>
#include <string>

#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "platform/printer_device.hpp"
#include "platform/scope_exit.hpp"

namespace {

constexpr int kTop = 9;
constexpr int kLeft = 10;
constexpr int kBottom = 16;
constexpr int kRight = 69;
constexpr int kAttr = 0x4F;
constexpr int kLetterAttr = 0x4E;
constexpr int kBarAttr = 0x70;
constexpr std::size_t kWidth = kRight - kLeft - 3;

enum : int { kRetry = 1, kIgnore = 2 };

// The printer output's state, in one record that printer_reset puts back
// whole.
struct Printing {
  // Set by Ignore: the rest of the line is dropped, the next line tries the
  // device again.
  bool ignoring_line = false;
  bool line_start = true;  // the next byte handed over starts a line
  int box_window = 0;      // the box's window while it is up, else 0
  // The key reader's watch of the printer (lpwatch): the window in which the
  // box may come up, and what runs around it.
  int watch_window = 0;
  hotkey_func watch_aside = nullptr;
  hotkey_func watch_back = nullptr;
};
Printing printing;

std::string fit(const std::string& text) {
  if (text.size() <= kWidth) return text;
  return "..." + text.substr(text.size() - (kWidth - 3));
}

// The box's own keys: its two letters, Esc, and F1 for its help. Any other
// key is held for the line, also after a pause.
bool box_answers(std::uint16_t key) {
  const int c = key & 0xFF;
  return key == kelvaro::platform::keys::kEsc || key == kelvaro::platform::keys::kF1 || c == 'R' ||
         c == 'r' || c == 'I' || c == 'i';
}

// Tells in the box how many typed keys it holds for the line.
void show_held(std::size_t count) {
  if (_winfo.active == nullptr || _winfo.active->handle != printing.box_window) return;
  const std::string text = std::to_string(count) + (count == 1 ? " typed key" : " typed keys") +
                           " kept for the line; pause, then answer";
  wprints(3, 1, kLetterAttr, fit(text).c_str());
}

// What the box asks about: the rest of the line being printed (what earlier
// lines owe goes first, whichever the answer), or, where no line is being
// printed, what is owed: the bytes not printed yet, or with none, the wait
// for the device.
enum class Asked : std::uint8_t { kLine, kOwed };

// Shows the box and waits for an answer. True for Retry.
bool ask_retry(const kelvaro::platform::Printer& p, Asked asked) {
  const int before = _winfo.active != nullptr ? _winfo.active->handle : 0;
  const std::int16_t help = _winfo.help;
  const CURSOR cursor = savecur();

  const std::string owed = std::to_string(p.owed()) + " bytes";
  std::string owed_line;
  std::string retry = "R  Retry: send the rest of the line again";
  std::string ignore = "I  Ignore: drop the rest of the line (Esc does the same)";
  if (asked == Asked::kLine) {
    if (p.owed() > 0) owed_line = owed + " not yet printed are sent first";
  } else if (p.owed() > 0) {
    owed_line = owed + " are not printed yet";
    retry = "R  Retry: send the " + owed + " again";
    ignore = "I  Ignore: drop them (Esc does the same)";
  } else {
    retry = "R  Retry: wait for it again";
    ignore = "I  Ignore: go on without waiting (Esc does the same)";
  }

  printing.box_window = wopen(kTop, kLeft, kBottom, kRight, BT_DOUBLE, kAttr, kAttr);
  if (printing.box_window == 0) return false;
  wshadow(0x08);
  wtitle(" Printer error ", TLEFT, kAttr);
  hidecur();
  wprints(0, 1, kAttr, fit("Cannot print to " + p.device()).c_str());
  wprints(1, 1, kAttr, fit(p.error()).c_str());
  if (!owed_line.empty()) wprints(2, 1, kAttr, fit(owed_line).c_str());
  wmenubegc();
  wmenuitem(4, 1, retry.c_str(), 'R', kRetry, 0, nullptr, 0, kPrinterHelp);
  wmenuitem(5, 1, ignore.c_str(), 'I', kIgnore, 0, nullptr, 0, kPrinterHelp);
  wmenuend(kRetry, M_VERT, static_cast<int>(kWidth), 0, kAttr, kLetterAttr, kAttr, kBarAttr);
  const int answer = [] {
    // Only keys typed for the box answer it: what was typed on without
    // looking, and a paste, go on after it.
    kbhold(KeyHold{box_answers, show_held, true});
    const kelvaro::ScopeExit released{[] { kbrelease(); }};
    return wmenuget();
  }();
  wclose();
  printing.box_window = 0;

  if (before != 0) wactiv(before);
  _winfo.help = help;
  restorecur(cursor);
  return answer == kRetry;
}

// Tries `step`, which prints nothing new, until it succeeds, asking in the
// box after each failure. False when the user chose Ignore: what was owed is
// dropped (the box says so), and bytes that wait unread in a running
// command's pipe are left to it.
bool until_done(const std::function<bool(kelvaro::platform::Printer&)>& step) {
  kelvaro::platform::Printer& p = kelvaro::platform::printer();
  while (!step(p)) {
    if (!ask_retry(p, Asked::kOwed)) {
      p.ignore();
      return false;
    }
  }
  return true;
}

// Sends one byte, asking while it fails. False when the user chose Ignore:
// then only this line's rest is dropped. What earlier lines still owe (and
// what of this line went out before) is sent first, as Retry would, and the
// box asks about it alone while that fails.
bool deliver(unsigned char byte) {
  kelvaro::platform::Printer& p = kelvaro::platform::printer();
  while (!p.send(byte)) {
    if (ask_retry(p, Asked::kLine)) continue;
    printing.ignoring_line = true;
    (void)until_done([](kelvaro::platform::Printer& q) { return q.flush(); });
    p.discard(byte);
    return false;
  }
  return true;
}

// The end of a line whose rest was dropped: the paper still goes to the start
// of the next line, also when nothing of this line reached it (an empty line
// stands in for it, so the lines after it stay where they belong). When the
// device cannot take the line end now and the paper stands in the middle of
// the line, the next line sends it first.
void end_ignored_line() {
  printing.ignoring_line = false;
  (void)kelvaro::platform::printer().end_discarded_line();
}

void send_byte(unsigned char byte) {
  kelvaro::platform::Printer& p = kelvaro::platform::printer();
  // A line end that could not be sent is owed to the paper before this line.
  if (!printing.ignoring_line && printing.line_start && p.mid_line() && deliver('\r'))
    (void)deliver('\n');
  printing.line_start = byte == '\n';
  if (!printing.ignoring_line) {
    if (deliver(byte)) return;
    if (byte != '\n') return;
  } else {
    p.discard(byte);
  }
  if (byte == '\n') end_ignored_line();
}

}  // namespace

void lprintc(int c) {
  if (c == 10) send_byte(13);
  send_byte(static_cast<unsigned char>(c & 0xFF));
}

void lprints(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) lprintc(static_cast<unsigned char>(*p));
}

void lpflush() {
  (void)until_done([](kelvaro::platform::Printer& p) { return p.flush(); });
}

void lpendjob() {
  (void)until_done([](kelvaro::platform::Printer& p) { return p.end_job(); });
}

void lpwatch(bool on, hotkey_func aside, hotkey_func back) {
  printing.watch_window = on && _winfo.active != nullptr ? _winfo.active->handle : 0;
  printing.watch_aside = on ? aside : nullptr;
  printing.watch_back = on ? back : nullptr;
}

bool lpdue(kelvaro::platform::Watch& watch) {
  watch = kelvaro::platform::Watch{};
  if (printing.watch_window == 0 || printing.box_window != 0 || _winfo.active == nullptr ||
      _winfo.active->handle != printing.watch_window)
    return false;
  return kelvaro::platform::printer().due(watch);
}

void lpattend() {
  if (printing.watch_aside != nullptr) printing.watch_aside();
  // No line is being printed: the box asks about what is owed alone.
  (void)until_done([](kelvaro::platform::Printer& p) { return p.flush(); });
  if (printing.watch_back != nullptr) printing.watch_back();
}

void printer_reset() {
  kelvaro::platform::printer().close();
  printing = {};
}
