#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace kelvaro::platform {

std::FILE* open_regular_file(const char* path, const char* mode) {
  // Non-blocking, so that opening a FIFO without a writer or a device that
  // waits for a carrier returns at once; checked to be a regular file before
  // anything is read.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return f;
}

namespace {

// The new file beside the old one, hidden, its name telling whose it is
// should it ever be left behind.
constexpr char kTempName[] = ".kelvaro-ruler-XXXXXX";

Replaced failure(ReplaceStep step, int error) {
  return Replaced{step, error};
}

// The directory part of a path, with its slash; empty for a bare name.
std::string dir_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from `path` to the name that is finally written: the
// file that a link points to, or the one that it would create, so that a link
// stays a link and its target gets the bytes. As many links are followed as
// the system follows when it opens a name (40): a name that opens is a name
// that can be saved.
Replaced resolve_links(std::string& path) {
  constexpr int kMostLinks = 40;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
      return errno == ENOENT ? Replaced{} : failure(ReplaceStep::kName, errno);
    if (!S_ISLNK(st.st_mode)) return {};
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return failure(ReplaceStep::kName, n < 0 ? errno : 0);
    target[n] = '\0';
    path = target[0] == '/' ? std::string(target) : dir_of(path) + target;
  }
  return failure(ReplaceStep::kName, ELOOP);
}

bool write_at(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// What a file of `size` bytes holds, when it is small enough to be kept
// and can be read whole.
std::optional<std::string> old_contents(int fd, off_t size) {
  constexpr off_t kKeepAtMost = 1 << 16;
  if (size > kKeepAtMost) return std::nullopt;
  std::string old(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < old.size()) {
    const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return old;
}

// The bytes written into the file's own inode: its hard links, owner, group,
// mode and everything else about it stay. The old contents are read first and
// written back when the new ones cannot be, so that a failure leaves the old
// file whole as far as the file system allows.
Replaced write_in_place(const std::string& path, const struct stat& seen, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const bool readable = fd >= 0;
  if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failure(ReplaceStep::kOpen, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const Replaced failed = failure(ReplaceStep::kOpen, errno);
    ::close(fd);
    return failed;
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    ::close(fd);
    return failure(ReplaceStep::kChanged, 0);
  }
  const std::optional<std::string> old =
      readable ? old_contents(fd, st.st_size) : std::optional<std::string>();
  // Room for the new contents first: a full disk refuses here, before the
  // old contents are touched.
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    const Replaced failed = failure(ReplaceStep::kWrite, errno);
    ::close(fd);
    return failed;
  }
  Replaced result;
  if (!write_at(fd, bytes, 0) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 ||
      ::fsync(fd) != 0) {
    result = failure(ReplaceStep::kWrite, errno);
    if (old) {
      (void)write_at(fd, *old, 0);
      (void)::ftruncate(fd, static_cast<off_t>(old->size()));
      (void)::fsync(fd);
    }
  }
  if (::close(fd) != 0 && result) result = failure(ReplaceStep::kWrite, errno);
  return result;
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

// Removes the new file after a failure. Once given to the old file's owner,
// it may not be removed from a shared directory of another's without the
// power to override who owns what (only the file's and the directory's
// owners may remove it there): then it is taken back first.
void remove_new_file(const std::string& temp) {
  if (::unlink(temp.c_str()) == 0 || (errno != EPERM && errno != EACCES)) return;
  if (::lchown(temp.c_str(), ::geteuid(), ::getegid()) == 0) (void)::unlink(temp.c_str());
}

// The bytes written to a new file beside the old one (`existing`, null when
// there is none), which then takes the old one's place in one step: the old
// file stays whole on every failure. Nothing when the new file could not be
// made to look like the old one (its owner, group or attributes), or the
// directory takes no new file: the old one is to be written in place then.
std::optional<Replaced> write_replacing(const std::string& path, const struct stat* existing,
                                        std::string_view bytes) {
  std::string temp = (dir_of(path).empty() ? std::string("./") : dir_of(path)) + kTempName;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (existing != nullptr) return std::nullopt;
    return failure(ReplaceStep::kCreate, errno);
  }
  auto give_up = [&](std::optional<Replaced> why) {
    ::close(fd);
    remove_new_file(temp);
    return why;
  };
  mode_t mode = 0;
  if (existing != nullptr) {
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0 || !copy_attributes(path, fd))
      return give_up(std::nullopt);
    mode = existing->st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    if (existing != nullptr) return give_up(std::nullopt);
    return give_up(failure(ReplaceStep::kCreate, errno));
  }
  if (!write_at(fd, bytes, 0) || ::fsync(fd) != 0)
    return give_up(failure(ReplaceStep::kWrite, errno));
  const bool closed = ::close(fd) == 0;
  if (!closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    remove_new_file(temp);
    // A directory may refuse to let its files be replaced (an append-only one,
    // or a shared one of another's where the rules of ownership forbid it).
    if (existing != nullptr && (error == EPERM || error == EACCES)) return std::nullopt;
    return failure(closed ? ReplaceStep::kReplace : ReplaceStep::kWrite, error);
  }
  const std::string dir = dir_of(path).empty() ? std::string(".") : dir_of(path);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return Replaced{};
}

}  // namespace

Replaced replace_file(const char* path, std::string_view bytes) {
  std::string target(path);
  if (const Replaced followed = resolve_links(target); !followed) return followed;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return failure(ReplaceStep::kName, errno);
    return write_replacing(target, nullptr, bytes).value_or(failure(ReplaceStep::kCreate, 0));
  }
  // Only a regular file that the user may write is replaced.
  if (!S_ISREG(st.st_mode)) return failure(ReplaceStep::kNotRegular, 0);
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return failure(ReplaceStep::kNotWritable, errno);
  // A file with other names keeps them: it is written in place.
  if (st.st_nlink > 1) return write_in_place(target, st, bytes);
  if (std::optional<Replaced> replaced = write_replacing(target, &st, bytes)) return *replaced;
  // The new file could not take the old one's owner or place: the old file
  // is written in place, which keeps all of that.
  return write_in_place(target, st, bytes);
}

}  // namespace kelvaro::platform
