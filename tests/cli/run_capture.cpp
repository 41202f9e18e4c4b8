/*
 * Runs a child program to its end and gives scope guards for the test process's own state.
 * run_to_end builds the child's environment and argument arrays first, then forks, sends the
 * child's output to files in a scratch directory, and reads them back once waitpid has reaped it.
 * Using files instead of pipes means a child with much output can't block on a reader. InDirectory
 * and EnvFor change state shared by the whole process, so nested guards must end in reverse order.
 */
#include "tests/cli/run_capture.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kelvaro::testing {

Finished run_to_end(const std::vector<std::string>& argv, const RunOptions& options) {
  const TempDir scratch("kelvaro-cli");
  const std::string out_path =
      options.stdout_path.empty() ? (scratch.path() / "stdout").string() : options.stdout_path;
  const std::string err_path = (scratch.path() / "stderr").string();

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  // A configuration home of the run's own, with nothing in it, unless the
  // test gives one: the user's own configuration file never reaches a test.
  // Any user may pass through to it, so that a program run as another one
  // (nobody) finds no file there rather than a directory it may not enter.
  (void)::chmod(scratch.path().c_str(), 0711);
  // The order decides who wins: the private directory first, then unset, then env, so a name in
  // both lists ends up set.
  std::erase_if(env, [](const std::string& e) { return e.rfind("XDG_CONFIG_HOME=", 0) == 0; });
  env.push_back("XDG_CONFIG_HOME=" + (scratch.path() / "config").string());
  for (const std::string& name : options.unset)
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
  for (const std::string& set : options.env) {
    // The prefix keeps its equals sign: "A=1" replaces "A=0" but leaves "AB=2".
    const std::string name = set.substr(0, set.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(set);
  }
  // These pointers refer into the strings of env, which must not change from here on.
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  argp.reserve(args.size() + 1);
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    (void)::dup2(in, 0);
    (void)::dup2(out, 1);
    (void)::dup2(err, 2);
    // This follows the opens, so a relative stdout_path is resolved in the test's own directory.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  Finished done;
  // A child killed by a signal gives -1 here; wait_status still holds the signal.
  done.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  done.wait_status = wstatus;
  if (options.stdout_path.empty()) done.out = read_bytes(out_path);
  done.err = read_bytes(err_path);
  return done;
}

InDirectory::InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
  // With an error code the call can't throw out of the destructor.
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

EnvFor::EnvFor(const char* name, const char* value) : name_(name) {
  // The old value is copied before setenv or unsetenv can invalidate getenv's pointer.
  if (const char* old = std::getenv(name); old != nullptr) old_ = old;
  if (value != nullptr) {
    (void)::setenv(name, value, 1);
  } else {
    (void)::unsetenv(name);
  }
}

EnvFor::~EnvFor() {
  if (old_) {
    (void)::setenv(name_, old_->c_str(), 1);
  } else {
    (void)::unsetenv(name_);
  }
}

}  // namespace kelvaro::testing
