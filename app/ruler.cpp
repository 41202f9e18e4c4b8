// The ruler: its program-wide state, the rule that derives the margins, the
// field format and the leader from it, and ruler files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/klvo1.hpp"

char ruler[81];
std::int16_t left_margin;
std::int16_t right_margin;
char ruler_field[82];
char leader[81];
char text_line[82];
std::int16_t edit_key;

const char builtin_ruler[81] =
    "M--------1---------2---------3---------4---------5---------6---------7--------M8";
const char builtin_ruler_field[82] =
    "********************************************************************************";

namespace {

constexpr int kRulerColumns = 80;
constexpr std::size_t kRulerBytes = 80;

}  // namespace

void derive_margins() {
  for (int i = 0; i <= kRulerColumns; ++i) {
    if (ruler[i] == 'M') {
      left_margin = static_cast<std::int16_t>(i);
      break;
    }
  }
  std::strcpy(ruler_field, "*");
  for (int j = left_margin + 1; j <= kRulerColumns; ++j) {
    if (ruler[j] == 'M') {
      right_margin = static_cast<std::int16_t>(j - left_margin);
      std::size_t stars = static_cast<std::size_t>(right_margin) + 1;
      std::memset(ruler_field + 1, '*', stars);
      ruler_field[stars + 1] = '\0';
      break;
    }
  }
  std::memset(leader, ' ', static_cast<std::size_t>(left_margin));
  leader[left_margin] = '\0';
}

bool ruler_usable(const char* candidate) {
  if (std::strlen(candidate) != kRulerBytes) return false;
  int margins = 0;
  int second = -1;
  for (int i = 0; i < kRulerColumns; ++i) {
    char c = candidate[i];
    if (c == '\n' || c == '\r') return false;
    if (c == 'M' && ++margins == 2) second = i;
  }
  return margins == 2 && second <= 78;
}

bool read_ruler_line(const char* path, char (&into)[81]) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  if (std::fgets(into, sizeof into, f) == nullptr) into[0] = '\0';
  (void)std::fclose(f);
  return true;
}

bool read_ruler_file(const char* path) {
  char line[81] = {};
  if (!read_ruler_line(path, line) || !ruler_usable(line)) return false;
  std::memcpy(ruler, line, sizeof ruler);
  return true;
}

bool write_ruler_file(const char* path) {
  std::string target(path);
  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  std::string temp = dir + "/.kelvaro-ruler-XXXXXX";

  // An existing file keeps its permissions, a new one gets the usual ones.
  mode_t mode = 0;
  struct stat st {};
  if (::stat(path, &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t length = std::strlen(ruler);
  std::size_t done = 0;
  while (ok && done < length) {
    ssize_t n = ::write(fd, ruler + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), path) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void get_default_ruler() {
  if (::access("DEFAULT.RUL", F_OK) == 0 && read_ruler_file("DEFAULT.RUL")) {
    derive_margins();
    return;
  }
  std::memcpy(ruler, builtin_ruler, sizeof ruler);
  std::memcpy(ruler_field, builtin_ruler_field, sizeof ruler_field);
  left_margin = 0;
  right_margin = 78;
}
