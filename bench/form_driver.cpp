// A form of two very wide fields on the real terminal, for the form reader's
// benchmark (form_bench.cpp), which runs it in a pseudo-terminal.
//
//   kelvaro_form_driver POSITIONS
//
// Field 1 (row 0, mode 1) starts as "one two three", field 2 (row 1, mode 2)
// as "alpha beta", both blank-padded to POSITIONS positions of "*". Row 24
// counts the reader's waits for a key ("keys N"), so that whoever sends the
// keys sees when each has been handled. Esc ends with status 1, Ctrl-Enter
// with 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/forms.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "platform/machine.hpp"
#include "platform/terminal.hpp"

namespace {

int waits = 0;

void count_wait() {
  char text[32];
  (void)std::snprintf(text, sizeof text, "keys %d", ++waits);
  wprints(24, 0, 0x07, text);
}

std::vector<char> padded(const char* text, int positions) {
  std::vector<char> buffer(static_cast<std::size_t>(positions) + 1, ' ');
  std::memcpy(buffer.data(), text, std::strlen(text));
  buffer.back() = '\0';
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  const int positions = argc > 1 ? std::atoi(argv[1]) : 0;
  if (positions < 13 || positions > INT16_MAX) {
    (void)std::fprintf(stderr, "usage: kelvaro_form_driver POSITIONS (13 to 32767)\n");
    return 2;
  }
  kelvaro::platform::TerminalOpening opening = kelvaro::platform::TerminalBackend::open();
  if (!opening.backend) {
    (void)std::fprintf(stderr, "%s\n", opening.error.c_str());
    return opening.status;
  }
  kelvaro::platform::set_backend(opening.backend.get());
  keyboard_layer_link();
  videoinit();
  wopen(0, 0, 24, 79, BT_NONE, 0x07, 0x07);

  const std::string format(static_cast<std::size_t>(positions), '*');
  std::vector<char> first = padded("one two three", positions);
  std::vector<char> second = padded("alpha beta", positions);
  winpbeg(0x07, 0x70);
  winpdef(0, 0, first.data(), format.c_str(), 0, 1, nullptr, 0);
  winpdef(1, 0, second.data(), format.c_str(), 0, 2, nullptr, 0);
  kbwatch(count_wait);
  const int result = winpread();

  opening.backend->shutdown();
  kelvaro::platform::set_backend(nullptr);
  return result == W_NOERROR ? 0 : 1;
}
