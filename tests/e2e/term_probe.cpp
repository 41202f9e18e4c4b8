// A small program on the terminal backend alone, for its end-to-end tests.
//
// The screen: rows 0-10 bright white on blue, with the code of the last key
// that is not typed into the field on row 0 ("key=XXXX") and all 256 code page
// 437 characters on rows 2-9 (32 to a row); row 12 the field, where letters,
// digits and blanks are typed with the cursor after them; rows 13-23 the shade
// block in 0x78; row 24 a status line in 0x4F.
//
// With --startup it shows a stand-in for the typewriter's start-up screen
// instead (status line and welcome box), for trying the program's end-to-end
// tests on the backend alone.
//
// Keys: Esc ends with status 0; '~' switches the cursor between underline and
// block; '`' hides or shows it; '!' aborts; '&' crashes on a store to a read-only page;
// '%' overflows the stack; '?' writes a report to standard error and aborts.
//
// With --keys it only reports what it reads: it turns the mouse reports on
// when there is a mouse, and appends a line for each key ("key 1C0D") and each
// mouse event ("mouse press 0 12 40", "mouse move 3 4", "mouse wheel up 3 4") to
// the file named by KLVO_PROBE_LOG, after a first line "mouse on" or "no
// mouse". Ctrl-Q (0x1011) ends it with status 0.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/keycodes.hpp"
#include "platform/machine.hpp"
#include "platform/terminal.hpp"

namespace {

using kelvaro::platform::Screen;

void put(Screen& s, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    if (col >= kelvaro::platform::kCols) break;
    s.at(row, col++) = {static_cast<std::uint8_t>(c), attr};
  }
}

void fill(Screen& s, int row, std::uint8_t ch, std::uint8_t attr) {
  for (int c = 0; c < kelvaro::platform::kCols; ++c) s.at(row, c) = {ch, attr};
}

void draw(Screen& s) {
  for (int r = 0; r <= 10; ++r) fill(s, r, ' ', 0x1F);
  for (int b = 0; b < 256; ++b) s.at(2 + b / 32, b % 32) = {static_cast<std::uint8_t>(b), 0x1F};
  put(s, 0, 0, "key=----", 0x1F);
  fill(s, 11, 0xC4, 0x4F);
  fill(s, 12, ' ', 0x1F);
  for (int r = 13; r <= 23; ++r) fill(s, r, 0xB2, 0x78);
  fill(s, 24, ' ', 0x4F);
  put(s, 24, 2, "Probe -- Press [ESC] to Exit", 0x4F);
  s.cursor = {12, 0, kelvaro::platform::kUnderlineStart, kelvaro::platform::kUnderlineEnd, true};
}

void draw_startup(Screen& s) {
  for (int r = 0; r <= 10; ++r) fill(s, r, ' ', 0x1F);
  fill(s, 11, '.', 0x4F);
  fill(s, 12, ' ', 0x1F);
  for (int r = 13; r <= 23; ++r) fill(s, r, 0xB2, 0x78);
  for (int r = 16; r <= 21; ++r) {
    for (int c = 12; c <= 67; ++c) {
      std::uint8_t ch = ' ';
      if (r == 16 || r == 21) ch = 0xCD;
      if (c == 12 || c == 67) ch = 0xBA;
      if (r == 16 && c == 12) ch = 0xC9;
      if (r == 16 && c == 67) ch = 0xBB;
      if (r == 21 && c == 12) ch = 0xC8;
      if (r == 21 && c == 67) ch = 0xBC;
      s.at(r, c) = {ch, 0x1F};
    }
  }
  put(s, 17, 27, "Welcome to the Kelvaro(tm)", 0x1F);
  fill(s, 24, ' ', 0x4F);
  constexpr std::string_view status =
      "Press [F1] for Help -- Press [Ctrl-R] to Edit Ruler -- Press [ESC] to Exit";
  put(s, 24, kelvaro::platform::kCols / 2 - static_cast<int>(status.size()) / 2, status, 0x4F);
  s.cursor = {12, 0, kelvaro::platform::kUnderlineStart, kelvaro::platform::kUnderlineEnd, true};
}

volatile int g_depth_limit = 0;  // never reached: 0 means no limit

// Recursion without end, each level keeping a page of the stack.
[[gnu::noinline]] int overflow(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  if (g_depth_limit != 0 && depth >= g_depth_limit) return page[0];
  return overflow(depth + 1) + page[0];
}

void log_line(int fd, const std::string& line) {
  if (fd >= 0) [[maybe_unused]]
    ssize_t w = ::write(fd, line.data(), line.size());
}

int report_keys(kelvaro::platform::TerminalBackend& backend) {
  namespace platform = kelvaro::platform;
  const char* path = std::getenv("KLVO_PROBE_LOG");
  const int fd =
      path != nullptr ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  const bool mouse = backend.mouse_available();
  if (mouse) backend.set_mouse_reporting(true);
  log_line(fd, mouse ? "mouse on\n" : "no mouse\n");
  Screen& s = platform::screen();
  for (;;) {
    platform::wait_input();
    platform::MouseEvent ev;
    while (backend.next_mouse_event(ev)) {
      char line[64];
      if (ev.kind == platform::MouseEvent::Kind::Move) {
        (void)std::snprintf(line, sizeof line, "mouse move %d %d\n", ev.row, ev.col);
      } else if (ev.kind == platform::MouseEvent::Kind::WheelUp ||
                 ev.kind == platform::MouseEvent::Kind::WheelDown) {
        (void)std::snprintf(line, sizeof line, "mouse wheel %s %d %d\n",
                            ev.kind == platform::MouseEvent::Kind::WheelUp ? "up" : "down", ev.row,
                            ev.col);
      } else {
        (void)std::snprintf(line, sizeof line, "mouse %s %d %d %d\n",
                            ev.kind == platform::MouseEvent::Kind::Press ? "press" : "release",
                            ev.button, ev.row, ev.col);
      }
      log_line(fd, line);
    }
    while (backend.key_waiting()) {
      const std::uint16_t key = backend.read_key();
      char line[16];
      (void)std::snprintf(line, sizeof line, "key %04X\n", key);
      log_line(fd, line);
      (void)std::snprintf(line, sizeof line, "key=%04X", key);
      put(s, 0, 0, line, 0x1F);
      if (key == 0x1011) {
        if (fd >= 0) ::close(fd);
        return 0;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace platform = kelvaro::platform;
  platform::TerminalOpening opening = platform::TerminalBackend::open();
  if (!opening.backend) {
    (void)std::fprintf(stderr, "%s\n", opening.error.c_str());
    return opening.status;
  }
  platform::set_backend(opening.backend.get());
  Screen& s = platform::screen();
  if (argc > 1 && std::strcmp(argv[1], "--startup") == 0) {
    draw_startup(s);
  } else {
    draw(s);
  }
  int field = 0;
  try {
    if (argc > 1 && std::strcmp(argv[1], "--keys") == 0) {
      const int status = report_keys(*opening.backend);
      opening.backend->shutdown();
      return status;
    }
    for (;;) {
      const std::uint16_t key = platform::wait_key();
      const auto ch = static_cast<std::uint8_t>(key & 0xFF);
      if (key == kelvaro::platform::keys::kEsc) break;
      if (ch == '~') {
        const bool block = platform::cursor_is_block(s.cursor);
        s.cursor.start = block ? platform::kUnderlineStart : platform::kBlockStart;
        s.cursor.end = block ? platform::kUnderlineEnd : platform::kBlockEnd;
      } else if (ch == '`') {
        s.cursor.visible = !s.cursor.visible;
      } else if (ch == '!') {
        std::abort();
      } else if (ch == '%') {
        (void)overflow(0);
      } else if (ch == '?') {
        (void)std::fprintf(stderr, "probe: a report on standard error\n");
        std::abort();
      } else if (ch == '&') {
        // A real fault: a store to a page that may not be written.
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      } else if (field < platform::kCols - 1 &&
                 (ch == ' ' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') ||
                  (ch >= 'A' && ch <= 'Z') || (ch >= 0x80 && (key >> 8) == 0))) {
        s.at(12, field++) = {ch, 0x1F};
        s.cursor.col = field;
      } else {
        char code[16];
        (void)std::snprintf(code, sizeof code, "key=%04X", key);
        put(s, 0, 0, code, 0x1F);
      }
    }
  } catch (const platform::ProgramExit& e) {
    return e.status;
  }
  opening.backend->shutdown();
  return 0;
}
