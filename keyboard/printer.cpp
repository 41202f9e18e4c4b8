// Printer output: one byte at a time to the printer device, a carriage return
// before every line feed.
//
// When the device cannot be opened or a write fails, a box over the screen
// names the device and the error and asks whether to retry or ignore, as the
// operating system's device-error handler would.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "keyboard/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/printer.hpp"

namespace {

using kelvaro::platform::Cell;
using kelvaro::platform::Screen;

constexpr int kTop = 9;
constexpr int kLeft = 10;
constexpr int kBottom = 15;
constexpr int kRight = 69;
constexpr std::uint8_t kAttr = 0x4F;

// Set by Ignore: the rest of the line is dropped, the next line tries the
// device again.
bool ignoring_line = false;

void put_text(Screen& s, int row, int col, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) < kRight; ++i)
    s.at(row, col + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), kAttr};
}

std::string fit(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  return "..." + text.substr(text.size() - (width - 3));
}

// Shows the error box and waits for R, I or Esc. True for Retry.
bool ask_retry(const std::string& device, const std::string& error) {
  Screen& s = kelvaro::platform::screen();
  Screen saved = s;
  for (int r = kTop; r <= kBottom; ++r)
    for (int c = kLeft; c <= kRight; ++c) {
      std::uint8_t ch = ' ';
      bool top = r == kTop;
      bool bottom = r == kBottom;
      bool side = c == kLeft || c == kRight;
      if (top || bottom) ch = 0xCD;
      if (side) ch = 0xBA;
      if (top && c == kLeft) ch = 0xC9;
      if (top && c == kRight) ch = 0xBB;
      if (bottom && c == kLeft) ch = 0xC8;
      if (bottom && c == kRight) ch = 0xBC;
      s.at(r, c) = Cell{ch, kAttr};
    }
  constexpr std::size_t kWidth = kRight - kLeft - 3;
  put_text(s, kTop, kLeft + 2, " Printer error ");
  put_text(s, kTop + 1, kLeft + 2, fit("Cannot print to " + device, kWidth));
  put_text(s, kTop + 2, kLeft + 2, fit(error, kWidth));
  put_text(s, kTop + 4, kLeft + 2, "R  Retry: send the line again");
  put_text(s, kTop + 5, kLeft + 2, "I  Ignore: drop it (Esc does the same)");
  s.cursor.visible = false;

  bool retry = false;
  for (;;) {
    std::uint16_t key = kelvaro::platform::wait_key();
    int ch = key & 0xFF;
    if (ch == 'r' || ch == 'R') {
      retry = true;
      break;
    }
    if (ch == 'i' || ch == 'I' || key == 0x011B) break;
  }
  s = saved;
  return retry;
}

void send_byte(unsigned char byte) {
  kelvaro::platform::Printer& p = kelvaro::platform::printer();
  while (!ignoring_line && !p.send(byte)) {
    if (!ask_retry(p.device(), p.error())) ignoring_line = true;
  }
  if (byte == '\n') ignoring_line = false;
}

}  // namespace

void lprintc(int c) {
  if (c == 10) send_byte(13);
  send_byte(static_cast<unsigned char>(c & 0xFF));
}

void lprints(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) lprintc(static_cast<unsigned char>(*p));
}

void printer_reset() {
  kelvaro::platform::printer().close();
  ignoring_line = false;
}
