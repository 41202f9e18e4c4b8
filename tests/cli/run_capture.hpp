// Running a program to its end with its standard output and error caught,
// and small file helpers for the tests of the command line and the install.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::testing {

struct Finished {
  int status = -1;       // the exit status, or -1 when the program did not exit
  int wait_status = -1;  // how it ended, as waitpid tells it
  std::string out;       // standard output
  std::string err;       // standard error
};

struct RunOptions {
  // "NAME=value" added to (or replacing in) the test's own environment, in
  // which XDG_CONFIG_HOME names a directory of the run's own that holds no
  // configuration file.
  std::vector<std::string> env;
  // Names taken out of that environment.
  std::vector<std::string> unset;
  // Standard output to this file instead of being caught (e.g. /dev/full).
  std::string stdout_path;
  // The working directory of the program; the test's own when empty.
  std::filesystem::path cwd;
};

// Runs argv[0] (looked up in PATH when it has no slash) with standard input
// from /dev/null, and waits for it to end. The user's configuration file is
// out of its reach (see RunOptions::env).
Finished run_to_end(const std::vector<std::string>& argv, const RunOptions& options = {});

using test::read_bytes;
using test::write_bytes;

using test::TempDir;

// The test process's working directory changed for a while.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

// An environment variable of the test process set (or, with null, unset) for
// a while and put back afterwards.
class EnvFor {
 public:
  EnvFor(const char* name, const char* value);
  ~EnvFor();
  EnvFor(const EnvFor&) = delete;
  EnvFor& operator=(const EnvFor&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace kelvaro::testing
