// The dependency check of make run, make test, make coverage and make deb
// (tools/need-packages) on machine states made up by stand-ins for
// dpkg-query, apt-get and id: what is missing is installed as root, named in
// one line otherwise, make run never asks for the test tools, and make deb
// asks for everything the package's build depends on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_capture.hpp"

namespace kelvaro::testing {
namespace {

const std::string kScript = KELVARO_SOURCE_DIR "/tools/need-packages";

// A machine on which the packages in `missing` are not installed, as root
// (uid 0) or not; apt-get only logs what it is asked to do.
class Machine {
 public:
  Machine(const std::string& missing, int uid) {
    const auto bin = dir_.path() / "bin";
    std::filesystem::create_directory(bin);
    script(bin / "dpkg-query",
           "for a in \"$@\"; do last=$a; done\n"
           "echo \"$last\" >>'" +
               (dir_.path() / "asked").string() +
               "'\n"
               "case \" " +
               missing +
               " \" in *\" $last \"*) exit 1 ;; esac\n"
               "printf 'install ok installed'\n");
    script(bin / "apt-get", "echo \"apt-get $*\" >>'" + (dir_.path() / "apt").string() + "'\n");
    script(bin / "id", "echo " + std::to_string(uid) + "\n");
    path_ = bin.string() + ":/usr/bin:/bin";
  }

  [[nodiscard]] Finished check(const std::string& what) const {
    RunOptions o;
    o.env = {"PATH=" + path_};
    return run_to_end({"/bin/sh", kScript, what}, o);
  }
  [[nodiscard]] std::string apt_calls() const { return read_bytes(dir_.path() / "apt"); }
  [[nodiscard]] std::vector<std::string> asked() const {
    std::istringstream in(read_bytes(dir_.path() / "asked"));
    std::vector<std::string> names;
    for (std::string n; in >> n;) names.push_back(n);
    return names;
  }

 private:
  static void script(const std::filesystem::path& path, const std::string& body) {
    write_bytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }

  TempDir dir_;
  std::string path_;
};

TEST(NeedPackages, MakeRunNeedsNoTestTools) {
  const Machine m("libgtest-dev libgmock-dev libvterm-dev clang", 1000);
  const Finished r = m.check("run");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> asked = m.asked();
  EXPECT_EQ(asked, (std::vector<std::string>{"make", "cmake", "ninja-build", "g++"}));
  EXPECT_EQ(m.apt_calls(), "");
}

TEST(NeedPackages, WhatIsMissingIsInstalledAsRootAndNamedOtherwise) {
  struct Case {
    const char* what;
    const char* missing;
    int uid;
    int status;
    const char* err;
    const char* apt;
  };
  const Case cases[] = {
      {"run", "cmake ninja-build", 1000, 1,
       "kelvaro: missing Debian packages; run: sudo apt-get install -y cmake ninja-build\n", ""},
      {"run", "cmake ninja-build", 0, 0, "",
       "apt-get update\napt-get install -y cmake ninja-build\n"},
      {"test", "libgtest-dev screen", 1000, 1,
       "kelvaro: missing Debian packages; run: sudo apt-get install -y libgtest-dev screen\n", ""},
      {"test", "libgtest-dev screen", 0, 0, "",
       "apt-get update\napt-get install -y libgtest-dev screen\n"},
      {"test", "", 1000, 0, "", ""},
      {"coverage", "llvm acl", 1000, 1,
       "kelvaro: missing Debian packages; run: sudo apt-get install -y llvm acl\n", ""},
      {"coverage", "clang llvm", 0, 0, "", "apt-get update\napt-get install -y clang llvm\n"},
      {"deb", "debhelper lintian", 1000, 1,
       "kelvaro: missing Debian packages; run: sudo apt-get install -y debhelper lintian\n", ""},
      {"deb", "debhelper lintian", 0, 0, "",
       "apt-get update\napt-get install -y debhelper lintian\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " missing '" + c.missing + "' uid " + std::to_string(c.uid));
    const Machine m(c.missing, c.uid);
    const Finished r = m.check(c.what);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(m.apt_calls(), c.apt);
  }
}

// The packages named in debian/control's Build-Depends, without their
// versions, architectures and build profiles; of alternatives the first.
std::vector<std::string> build_depends() {
  std::istringstream in(read_bytes(KELVARO_SOURCE_DIR "/debian/control"));
  std::string field;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Build-Depends:", 0) == 0) {
      inside = true;
      field = line.substr(line.find(':') + 1);
    } else if (inside && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      field += line;
    } else {
      inside = false;
    }
  }
  std::vector<std::string> names;
  std::istringstream entries(field);
  for (std::string entry; std::getline(entries, entry, ',');) {
    std::istringstream words(entry);
    std::string name;
    if (words >> name) names.push_back(name);
  }
  return names;
}

TEST(NeedPackages, MakeDebAsksForWhatThePackagesBuildDependsOn) {
  const std::vector<std::string> depends = build_depends();
  ASSERT_FALSE(depends.empty()) << "no Build-Depends in debian/control";
  const Machine m("", 1000);
  const Finished r = m.check("deb");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> asked = m.asked();
  // debhelper-compat is debhelper's; dpkg-buildpackage also wants
  // build-essential, and the package is checked by lintian and blhc.
  for (std::string name : depends) {
    if (name == "debhelper-compat") name = "debhelper";
    EXPECT_NE(std::find(asked.begin(), asked.end(), name), asked.end()) << name;
  }
  for (const char* tool : {"build-essential", "dpkg-dev", "lintian", "blhc"})
    EXPECT_NE(std::find(asked.begin(), asked.end(), tool), asked.end()) << tool;
}

}  // namespace
}  // namespace kelvaro::testing
