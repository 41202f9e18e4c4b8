// Finding the help file: the name as stored, in the current directory, and
// for a bare name that is not there the copy that ships with the program:
// in the data directory the program was built for, then in share/kelvaro
// beside the directory of the program (a tree moved elsewhere, the build
// tree). Nowhere else: a help file is not looked for among the programs.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "help/help_file.hpp"
#include "platform/files.hpp"

namespace {

const std::vector<std::string>* dirs_override = nullptr;

// The directory of the running executable, or empty when it is unknown.
std::string exe_dir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return {};
  *slash = '\0';
  return path[0] != '\0' ? std::string(path) : std::string("/");
}

// Opens a regular file for reading in binary mode, without waiting on a FIFO
// or a device of that name.
std::FILE* open_regular(const std::string& path) {
  return kelvaro::platform::open_regular_file(path.c_str(), "rb");
}

// Whether anything at all, even a dangling link, has this name.
bool name_taken(const char* name) {
  struct stat st {};
  return ::lstat(name, &st) == 0 || errno != ENOENT;
}

}  // namespace

std::vector<std::string> help_data_dirs() {
  if (dirs_override != nullptr) return *dirs_override;
  std::vector<std::string> dirs;
#ifdef KELVARO_DATADIR
  dirs.emplace_back(KELVARO_DATADIR);
#endif
  if (const std::string exe = exe_dir(); !exe.empty()) dirs.push_back(exe + "/../share/kelvaro");
  return dirs;
}

void help_set_data_dirs(const std::vector<std::string>* dirs) {
  dirs_override = dirs;
}

bool help_open(const char* name) {
  help_close();
  if (name == nullptr || name[0] == '\0') return false;
  std::FILE* f = open_regular(name);
  // The installed copy stands in only when there is no file of that name
  // here: one that is there but cannot be read is reported, not passed over.
  if (f == nullptr && std::strchr(name, '/') == nullptr && !name_taken(name)) {
    for (const std::string& dir : help_data_dirs()) {
      f = open_regular(dir + "/" + name);
      if (f != nullptr) break;
    }
  }
  if (f == nullptr) return false;
  help_use_stream(f);
  return true;
}
