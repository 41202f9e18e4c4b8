// The ruler: its program-wide state, the rule that derives the margins, the
// field format and the leader from it, and ruler files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/typewriter.hpp"
#include "platform/files.hpp"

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
  std::FILE* f = kelvaro::platform::open_regular_file(path, "r");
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

namespace {

// The directory part of a path, with its slash; empty for a bare name.
std::string dir_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from `path` to the name that is finally written: the
// file that a link points to, or the one that it would create, so that a link
// stays a link and its target gets the ruler. False for a loop of links.
bool resolve_links(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    path = target[0] == '/' ? std::string(target) : dir_of(path) + target;
  }
  errno = ELOOP;
  return false;
}

bool write_at(int fd, const char* bytes, std::size_t length, off_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pwrite(fd, bytes + done, length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The ruler written into the file's own inode: its hard links, owner, group,
// mode and everything else about it stay. The old contents are read first and
// written back when the new ones cannot be, so that a failure leaves the old
// file whole as far as the file system allows.
bool write_in_place(const std::string& path, const struct stat& seen) {
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const bool readable = fd >= 0;
  if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev ||
      st.st_ino != seen.st_ino) {
    ::close(fd);
    return false;
  }
  std::string old;
  bool have_old = false;
  constexpr off_t kKeepAtMost = 1 << 16;
  if (readable && st.st_size <= kKeepAtMost) {
    old.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (got == old.size()) break;
    }
    have_old = got == old.size();
  }
  // Room for the new contents first: a full disk refuses here, before the
  // old contents are touched.
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(kRulerBytes)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    ::close(fd);
    return false;
  }
  bool ok = write_at(fd, ruler, std::strlen(ruler), 0) &&
            ::ftruncate(fd, static_cast<off_t>(std::strlen(ruler))) == 0 && ::fsync(fd) == 0;
  if (!ok && have_old) {
    (void)write_at(fd, old.data(), old.size(), 0);
    (void)::ftruncate(fd, static_cast<off_t>(old.size()));
    (void)::fsync(fd);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

// Extended attributes (access control lists among them) carried over to the
// new file; false when one of them cannot be.
bool copy_attributes(const std::string& from, int to) {
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  if (size == 0) return true;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
  if (got < 0) return false;
  names.resize(static_cast<std::size_t>(got));
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t read = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (read < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0) != 0)
      return false;
  }
  return true;
}

enum class replaced { done, failed, not_kept };

// The ruler written to a new file beside the old one, which then takes the
// old one's place in one step: the old file stays whole on every failure.
// not_kept: the new file could not be made to look like the old one (its
// owner, group or attributes), or the directory takes no new file.
replaced write_replacing(const std::string& path, const struct stat* existing) {
  std::string temp =
      (dir_of(path).empty() ? std::string("./") : dir_of(path)) + ".kelvaro-ruler-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return existing != nullptr ? replaced::not_kept : replaced::failed;
  auto give_up = [&](replaced why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return why;
  };
  mode_t mode = 0;
  if (existing != nullptr) {
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0 || !copy_attributes(path, fd))
      return give_up(replaced::not_kept);
    mode = existing->st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0)
    return give_up(existing != nullptr ? replaced::not_kept : replaced::failed);
  if (!write_at(fd, ruler, std::strlen(ruler), 0) || ::fsync(fd) != 0)
    return give_up(replaced::failed);
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    // A shared directory may refuse to let another user's file be replaced.
    return existing != nullptr && (error == EPERM || error == EACCES) ? replaced::not_kept
                                                                      : replaced::failed;
  }
  const std::string dir = dir_of(path).empty() ? std::string(".") : dir_of(path);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return replaced::done;
}

}  // namespace

bool write_ruler_file(const char* path) {
  std::string target(path);
  if (!resolve_links(target)) return false;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    return errno == ENOENT && write_replacing(target, nullptr) == replaced::done;
  }
  // Only a regular file that the user may write is replaced.
  if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return false;
  // A file with other names keeps them: it is written in place.
  if (st.st_nlink > 1) return write_in_place(target, st);
  switch (write_replacing(target, &st)) {
    case replaced::done:
      return true;
    case replaced::failed:
      return false;
    case replaced::not_kept:
      break;
  }
  // The new file could not take the old one's owner or place: the old file
  // is written in place, which keeps all of that.
  return write_in_place(target, st);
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
