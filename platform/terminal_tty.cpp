/*
 * Derives raw line settings from a copy of the saved ones, so those stay fit to be put back, and
 * wraps the calls that apply settings and query the terminal.
 */
#include "platform/terminal_tty.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace kelvaro::platform::terminal_detail {

termios raw_modes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE masks several bits, so the whole field is cleared before CS8 goes in.
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // A read waits for at least one byte, with no timeout.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void set_modes(int fd, const termios& modes) {
  ::tcsetattr(fd, TCSANOW, &modes);
}

bool terminal_size(int fd, int& rows, int& cols) {
  winsize ws{};
  // A zero dimension counts as unknown; rows and cols then keep their values.
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

int suspend_char(const termios& modes) {
  return modes.c_cc[VSUSP] == _POSIX_VDISABLE ? -1 : static_cast<int>(modes.c_cc[VSUSP]);
}

}  // namespace kelvaro::platform::terminal_detail
