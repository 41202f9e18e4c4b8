// Opening files by name without ever blocking: a FIFO, a device or a
// directory of that name is refused instead of waited on.
#pragma once

#include <cstdio>

namespace kelvaro::platform {

// Opens `path` for reading as a stream (`mode` "r" or "rb") when it names a
// regular file (a symbolic link to one counts). The open itself cannot block:
// anything else (FIFO, device, directory, socket, a loop of links, a file that
// may not be read) gives null with errno set.
std::FILE* open_regular_file(const char* path, const char* mode);

}  // namespace kelvaro::platform
