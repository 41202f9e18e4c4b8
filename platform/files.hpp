// Files by name: opened without ever blocking (a FIFO, a device or a
// directory of that name is refused instead of waited on), and replaced whole
// or not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace kelvaro::platform {

// Opens `path` for reading as a stream (`mode` "r" or "rb") when it names a
// regular file (a symbolic link to one counts). The open itself cannot block:
// anything else (FIFO, device, directory, socket, a loop of links, a file that
// may not be read) gives null with errno set.
std::FILE* open_regular_file(const char* path, const char* mode);

// The step at which replacing a file failed.
enum class ReplaceStep : std::uint8_t {
  kNone,         // none: the file holds the new bytes
  kName,         // the name leads to no file: a loop of links, a directory that cannot be searched
  kNotRegular,   // it names something other than a regular file
  kNotWritable,  // a file that the user may not write
  kCreate,       // a new file could not be made for a name that had none
  kOpen,         // the file could not be opened to be written in place
  kChanged,      // the file was put in another's place while it was being written
  kWrite,        // the bytes could not all be written and flushed to the disk
  kReplace,      // the new file could not take the old one's place
};

// What replacing a file gave: done, or where it failed and the system's error
// (errno) there, 0 when the system reported none.
struct Replaced {
  ReplaceStep failed = ReplaceStep::kNone;
  int error = 0;
  explicit operator bool() const { return failed == ReplaceStep::kNone; }
};

// Makes the file named `path` hold `bytes` and nothing else, never leaving it
// half written. Symbolic links are followed: their final target gets the
// bytes (it is created if it does not exist) and the links stay links. Only a
// regular file that the user may write is replaced. The bytes go to a new
// file beside the old one, flushed to the disk, which then takes the old
// one's place in one step with its owner, group, mode and extended
// attributes (access control lists among them). A file with other hard
// links, one whose owner, group or attributes a new file cannot be given, and
// one in a directory that takes no new file are written in place instead,
// which keeps all of that: there the old contents are read first and written
// back when the new ones cannot be. A new file gets the mode 0666 less the
// umask.
Replaced replace_file(const char* path, std::string_view bytes);

}  // namespace kelvaro::platform
