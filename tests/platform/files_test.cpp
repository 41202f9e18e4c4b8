// Opening a file by name never waits: only a regular file is opened. A file
// replaced is whole or not at all, keeps its links, owner, group, mode and
// attributes, and only a user who may write it replaces it.
#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::platform {
namespace {

namespace fs = std::filesystem;

struct OpenCase {
  const char* name;
  std::function<void(const fs::path&)> make;  // puts something at the path
  bool opens;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenRegular : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenRegular, OpensOnlyARegularFileAndNeverWaits) {
  const test::TempDir dir("kelvaro-open");
  const fs::path path = dir.path() / "NAME";
  GetParam().make(path);
  std::FILE* f = open_regular_file(path.c_str(), "r");
  EXPECT_EQ(f != nullptr, GetParam().opens);
  if (f != nullptr) {
    char line[16] = {};
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "ruler");
    (void)std::fclose(f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenRegular,
    ::testing::Values(
        OpenCase{"regular", [](const fs::path& p) { std::ofstream(p) << "ruler"; }, true},
        OpenCase{"link_to_regular",
                 [](const fs::path& p) {
                   std::ofstream(p.string() + ".real") << "ruler";
                   fs::create_symlink(p.filename().string() + ".real", p);
                 },
                 true},
        OpenCase{"missing", [](const fs::path&) {}, false},
        OpenCase{"fifo_without_a_writer", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
                 false},
        OpenCase{"directory", [](const fs::path& p) { fs::create_directory(p); }, false},
        OpenCase{"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, false},
        OpenCase{"link_loop",
                 [](const fs::path& p) {
                   fs::create_symlink("NAME.loop", p);
                   fs::create_symlink("NAME", p.string() + ".loop");
                 },
                 false}),
    [](const ::testing::TestParamInfo<OpenCase>& p) { return std::string(p.param.name); });

// With standard input closed the first file opened gets descriptor 0, and
// opens like any other.
TEST(OpenRegularFile, OnDescriptorZeroToo) {
  const test::TempDir dir("kelvaro-open");
  const fs::path path = dir.path() / "NAME";
  std::ofstream(path) << "ruler";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(STDIN_FILENO);
    std::FILE* f = open_regular_file(path.c_str(), "r");
    char line[16] = {};
    const bool read = f != nullptr && ::fileno(f) == STDIN_FILENO &&
                      std::fgets(line, sizeof line, f) != nullptr &&
                      std::strcmp(line, "ruler") == 0;
    ::_exit(read ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// What a file is replaced with: a ruler, as the typewriter saves.
const std::string kRuler =
    "M--------1---------2---------3---------4---------5---------6---------7--------M8";

// A fresh working directory that any user may write, removed afterwards.
class Replacing : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = temp_dir_.emplace("kelvaro-replace").path();
    ::chmod(dir_.c_str(), 0777);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    ::chmod(dir_.c_str(), 0777);
    temp_dir_.reset();
  }

 public:
  [[nodiscard]] fs::path path(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    ::chmod(path(name).c_str(), mode);
  }
  [[nodiscard]] std::string read(const std::string& name) const {
    return test::read_bytes(path(name));
  }
  // No new file left behind, here or in a folder below.
  void expect_no_temporary_file() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().rfind(".kelvaro", 0), std::string::npos) << e.path();
  }

  fs::path dir_;

 private:
  std::optional<test::TempDir> temp_dir_;
  fs::path old_;
};

struct stat stat_of(const fs::path& p, bool follow = true) {
  struct stat st {};
  EXPECT_EQ(follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st), 0) << p;
  return st;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST_F(Replacing, FailureLeavesNothingBehind) {
  const Replaced r = replace_file("missing/X.RUL", kRuler);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.failed, ReplaceStep::kCreate);
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Replacing, KeepsThePermissionsOfAnExistingFile) {
  write("KEEP.RUL", "old");
  ::chmod(path("KEEP.RUL").c_str(), 0640);
  ASSERT_TRUE(replace_file("KEEP.RUL", kRuler));
  EXPECT_EQ(read("KEEP.RUL"), kRuler);
  EXPECT_EQ(stat_of(path("KEEP.RUL")).st_mode & 0777, 0640U);
}

// A link is written through, hard links stay one file, and the mode stays,
// whoever runs the replacement.
TEST_F(Replacing, WritesThroughLinksAndKeepsHardLinks) {
  fs::create_directory(path("sub"));
  write("sub/REAL.RUL", "old");
  ::chmod(path("sub/REAL.RUL").c_str(), 0604);
  fs::create_symlink("sub/REAL.RUL", path("LINK.RUL"));
  ASSERT_TRUE(replace_file("LINK.RUL", kRuler));
  EXPECT_TRUE(fs::is_symlink(path("LINK.RUL")));
  EXPECT_EQ(read("sub/REAL.RUL"), kRuler);
  EXPECT_EQ(stat_of(path("sub/REAL.RUL")).st_mode & 07777, 0604U);

  write("ONE.RUL", "old");
  fs::create_hard_link(path("ONE.RUL"), path("TWO.RUL"));
  ASSERT_TRUE(replace_file("ONE.RUL", kRuler));
  EXPECT_EQ(read("TWO.RUL"), kRuler);
  EXPECT_EQ(fs::hard_link_count(path("ONE.RUL")), 2U);

  // A relative link leads from its own directory, also along a chain of them.
  fs::create_directory(path("dir"));
  fs::create_directory(path("other"));
  write("dir/REAL.RUL", "old");
  write("other/REAL.RUL", "old");
  write("REAL.RUL", "not this one");
  fs::create_symlink("REAL.RUL", path("dir/LINK.RUL"));
  fs::create_symlink("../other/NEXT.RUL", path("dir/CHAIN.RUL"));
  fs::create_symlink("REAL.RUL", path("other/NEXT.RUL"));
  ASSERT_TRUE(replace_file("dir/LINK.RUL", kRuler));
  ASSERT_TRUE(replace_file("dir/CHAIN.RUL", kRuler));
  EXPECT_EQ(read("dir/REAL.RUL"), kRuler);
  EXPECT_EQ(read("other/REAL.RUL"), kRuler);
  EXPECT_EQ(read("REAL.RUL"), "not this one");
  EXPECT_TRUE(fs::is_symlink(path("dir/LINK.RUL")));
  EXPECT_TRUE(fs::is_symlink(path("other/NEXT.RUL")));

  fs::create_symlink("LOOP.RUL", path("LOOP.RUL"));
  const Replaced loop = replace_file("LOOP.RUL", kRuler);
  EXPECT_FALSE(loop);
  EXPECT_EQ(loop.failed, ReplaceStep::kName);
  EXPECT_EQ(loop.error, ELOOP);
  expect_no_temporary_file();
}

// A chain of links is followed as far as the system follows one when it
// opens a name, 40 links: a ruler that can be read through the chain can be
// saved through it, and one link more is a loop for both.
TEST_F(Replacing, FollowsAChainOfLinksAsFarAsTheSystemDoes) {
  for (const int links : {40, 41}) {
    SCOPED_TRACE(links);
    const std::string dir = "chain" + std::to_string(links);
    fs::create_directory(path(dir));
    write(dir + "/REAL.RUL", "old");
    std::string next = "REAL.RUL";
    for (int i = 1; i <= links; ++i) {
      const std::string name = "L" + std::to_string(i);
      fs::create_symlink(next, path(dir) / name);
      next = name;
    }
    const std::string head = (fs::path(dir) / next).string();
    std::FILE* f = open_regular_file(head.c_str(), "r");
    const bool opens = f != nullptr;
    if (f != nullptr) (void)std::fclose(f);
    const Replaced r = replace_file(head.c_str(), kRuler);
    if (links == 40) {
      EXPECT_TRUE(opens);
      EXPECT_TRUE(r) << static_cast<int>(r.failed) << " " << r.error;
      EXPECT_EQ(read(dir + "/REAL.RUL"), kRuler);
    } else {
      EXPECT_FALSE(opens);
      EXPECT_EQ(r.failed, ReplaceStep::kName);
      EXPECT_EQ(r.error, ELOOP);
      EXPECT_EQ(read(dir + "/REAL.RUL"), "old");
    }
  }
  expect_no_temporary_file();
}

// Names that lead to no regular file: refused without being opened (a FIFO
// without a reader would otherwise wait), and left as they were.
struct RefusedCase {
  const char* name;
  const char* target;                          // the name replaced
  std::function<void(const Replacing&)> make;  // what is put there first
  ReplaceStep step;
  int error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedName : public Replacing, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedName, IsRefusedAndLeftAsItWas) {
  const RefusedCase& c = GetParam();
  c.make(*this);
  std::vector<fs::path> before;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) before.push_back(e.path());
  const Replaced r = replace_file(c.target, kRuler);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.failed, c.step);
  EXPECT_EQ(r.error, c.error);
  std::vector<fs::path> after;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) after.push_back(e.path());
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedName,
    ::testing::Values(
        RefusedCase{"directory", "TARGET",
                    [](const Replacing& w) { fs::create_directory(w.path("TARGET")); },
                    ReplaceStep::kNotRegular, 0},
        RefusedCase{
            "fifo", "TARGET",
            [](const Replacing& w) { ASSERT_EQ(::mkfifo(w.path("TARGET").c_str(), 0666), 0); },
            ReplaceStep::kNotRegular, 0},
        RefusedCase{"link_to_a_device", "TARGET",
                    [](const Replacing& w) { fs::create_symlink("/dev/null", w.path("TARGET")); },
                    ReplaceStep::kNotRegular, 0},
        RefusedCase{"link_loop", "TARGET",
                    [](const Replacing& w) {
                      fs::create_symlink("TARGET.loop", w.path("TARGET"));
                      fs::create_symlink("TARGET", w.path("TARGET.loop"));
                    },
                    ReplaceStep::kName, ELOOP},
        RefusedCase{"below_a_file", "FILE/TARGET", [](const Replacing& w) { w.write("FILE", "x"); },
                    ReplaceStep::kName, ENOTDIR},
        RefusedCase{"in_a_missing_directory", "missing/TARGET", [](const Replacing&) {},
                    ReplaceStep::kCreate, ENOENT}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// The replacement run by an unprivileged user (nobody, when the tests run as
// root, whom permissions do not stop), in the working directory; or run as
// `argv` says.
Replaced replace_as_user(const std::string& name, const std::string& bytes,
                         std::vector<std::string> argv = {}) {
  if (argv.empty() && ::geteuid() == 0)
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.insert(argv.end(), {KELVARO_REPLACE_FILE_TOOL, name, bytes});
  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return {ReplaceStep::kNone, -1};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  int step = -1;
  int error = -1;
  EXPECT_EQ(std::sscanf(said.c_str(), "%d %d", &step, &error), 2) << said;
  const Replaced r{static_cast<ReplaceStep>(step), error};
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (r ? 0 : 1)) << status;
  return r;
}

// A file made by root stands for another user's; one given to nobody is the
// user's own.
void owned_by_user(const fs::path& p) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
  }
}

// How the bytes reached the file.
enum class Way {
  replaced,  // a new file took the old one's place (or was made)
  in_place,  // the old file's own inode holds them
  refused,   // not at all: the file is as it was
};

struct UserCase {
  const char* name;
  bool needs_root;  // another user's file is set up
  // Sets up the directory; the bytes go to the name "TARGET".
  std::function<void(Replacing&)> setup;
  Way way;
  ReplaceStep step;  // for a refusal
  // Checks the files afterwards.
  std::function<void(Replacing&)> check;
};

void PrintTo(const UserCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplaceAsUser : public Replacing, public ::testing::WithParamInterface<UserCase> {};

TEST_P(ReplaceAsUser, KeepsWhatTheFileSystemPromises) {
  const UserCase& c = GetParam();
  if (c.needs_root && ::geteuid() != 0)
    GTEST_SKIP() << "another user's file needs the tests to run as root";
  c.setup(*this);
  if (IsSkipped() || HasFatalFailure()) return;
  struct stat before {};
  const bool existed = ::stat(path("TARGET").c_str(), &before) == 0;
  const std::string old = existed ? read("TARGET") : "";
  const Replaced r = replace_as_user("TARGET", kRuler);
  ::chmod(dir_.c_str(), 0777);  // so that the checks see everything
  if (c.way == Way::refused) {
    EXPECT_FALSE(r);
    EXPECT_EQ(r.failed, c.step);
    if (existed) {
      EXPECT_EQ(read("TARGET"), old);
    }
  } else {
    EXPECT_TRUE(r) << static_cast<int>(r.failed) << " " << r.error;
    EXPECT_EQ(read("TARGET"), kRuler);
    if (existed) {
      const struct stat after = stat_of(path("TARGET"));
      EXPECT_EQ(after.st_ino == before.st_ino, c.way == Way::in_place);
    }
  }
  c.check(*this);
  expect_no_temporary_file();
}

// The binary form of an access control list (user::rw-, user:4242:r--,
// group::r--, mask::r--, other::---), as the system keeps it.
std::string access_control_list() {
  std::string acl;
  auto u16 = [&](unsigned v) {
    acl += static_cast<char>(v & 0xFF);
    acl += static_cast<char>(v >> 8);
  };
  auto u32 = [&](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u32(2);  // the version
  const struct {
    unsigned tag, perm, id;
  } entries[] = {{0x01, 6, 0xFFFFFFFF},
                 {0x02, 4, 4242},
                 {0x04, 4, 0xFFFFFFFF},
                 {0x10, 4, 0xFFFFFFFF},
                 {0x20, 0, 0xFFFFFFFF}};
  for (const auto& e : entries) {
    u16(e.tag);
    u16(e.perm);
    u32(e.id);
  }
  return acl;
}

std::optional<std::string> attribute(const fs::path& p, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// Sets an extended attribute; the test is skipped where the file system
// keeps none of that kind.
void set_attribute(const fs::path& p, const char* name, const std::string& value) {
  if (::setxattr(p.c_str(), name, value.data(), value.size(), 0) != 0) {
    if (errno == ENOTSUP) GTEST_SKIP() << name << " is not kept on this file system";
    FAIL() << name << ": " << std::strerror(errno);
  }
}

const UserCase kUserCases[] = {
    {"new_file", false, [](Replacing&) {}, Way::replaced, ReplaceStep::kNone,
     [](Replacing& w) {
       const struct stat st = stat_of(w.path("TARGET"));
       EXPECT_EQ(st.st_mode & 07777, 0666 & ~current_umask());
       if (::geteuid() == 0) {
         EXPECT_EQ(st.st_uid, 65534U);
       }
     }},
    {"own_file_keeps_its_mode", false,
     [](Replacing& w) {
       w.write("TARGET", std::string(200, 'x'), 0604);
       owned_by_user(w.path("TARGET"));
     },
     Way::replaced, ReplaceStep::kNone,
     [](Replacing& w) {
       const struct stat st = stat_of(w.path("TARGET"));
       EXPECT_EQ(st.st_mode & 07777, 0604U);
       EXPECT_EQ(st.st_size, static_cast<off_t>(kRuler.size()));
     }},
    {"own_read_only_file_refused", false,
     [](Replacing& w) {
       w.write("TARGET", "old", 0444);
       owned_by_user(w.path("TARGET"));
     },
     Way::refused, ReplaceStep::kNotWritable,
     [](Replacing& w) { EXPECT_EQ(stat_of(w.path("TARGET")).st_mode & 07777, 0444U); }},
    {"other_users_read_only_file_refused", true,
     [](Replacing& w) { w.write("TARGET", "old", 0644); }, Way::refused, ReplaceStep::kNotWritable,
     [](Replacing& w) { EXPECT_EQ(stat_of(w.path("TARGET")).st_uid, 0U); }},
    {"other_users_writable_file_keeps_owner_group_and_mode", true,
     [](Replacing& w) {
       w.write("TARGET", std::string(200, 'x'), 0666);
       ASSERT_EQ(::chown(w.path("TARGET").c_str(), 0, 0), 0);
     },
     Way::in_place, ReplaceStep::kNone,
     [](Replacing& w) {
       const struct stat st = stat_of(w.path("TARGET"));
       EXPECT_EQ(st.st_mode & 07777, 0666U);
       EXPECT_EQ(st.st_uid, 0U);
       EXPECT_EQ(st.st_gid, 0U);
       EXPECT_EQ(st.st_size, static_cast<off_t>(kRuler.size()));
     }},
    {"own_file_of_a_group_the_user_is_not_in_keeps_it", true,
     [](Replacing& w) {
       w.write("TARGET", "old", 0664);
       ASSERT_EQ(::chown(w.path("TARGET").c_str(), 65534, 0), 0);
     },
     Way::in_place, ReplaceStep::kNone,
     [](Replacing& w) {
       const struct stat st = stat_of(w.path("TARGET"));
       EXPECT_EQ(st.st_uid, 65534U);
       EXPECT_EQ(st.st_gid, 0U);
       EXPECT_EQ(st.st_mode & 07777, 0664U);
     }},
    {"writable_file_in_a_directory_without_room_for_a_new_file", false,
     [](Replacing& w) {
       w.write("TARGET", "old", 0666);
       ::chmod(w.dir_.c_str(), 0555);
     },
     Way::in_place, ReplaceStep::kNone,
     [](Replacing& w) { EXPECT_EQ(stat_of(w.path("TARGET")).st_mode & 07777, 0666U); }},
    {"new_file_in_a_directory_that_takes_none", false,
     [](Replacing& w) { ::chmod(w.dir_.c_str(), 0555); }, Way::refused, ReplaceStep::kCreate,
     [](Replacing& w) { EXPECT_TRUE(fs::is_empty(w.dir_)); }},
    {"new_file_in_a_shared_directory", false, [](Replacing& w) { ::chmod(w.dir_.c_str(), 01777); },
     Way::replaced, ReplaceStep::kNone,
     [](Replacing& w) {
       if (::geteuid() == 0) {
         EXPECT_EQ(stat_of(w.path("TARGET")).st_uid, 65534U);
       }
     }},
    {"symlink_written_through", false,
     [](Replacing& w) {
       fs::create_directory(w.path("real"));
       ::chmod(w.path("real").c_str(), 0777);
       w.write("real/KEPT", "old", 0640);
       owned_by_user(w.path("real/KEPT"));
       ASSERT_EQ(::symlink("real/KEPT", w.path("TARGET").c_str()), 0);
     },
     Way::replaced, ReplaceStep::kNone,
     [](Replacing& w) {
       EXPECT_TRUE(fs::is_symlink(w.path("TARGET")));
       EXPECT_EQ(fs::read_symlink(w.path("TARGET")), "real/KEPT");
       EXPECT_EQ(w.read("real/KEPT"), kRuler);
       EXPECT_EQ(stat_of(w.path("real/KEPT")).st_mode & 07777, 0640U);
     }},
    {"dangling_symlink_creates_its_target", false,
     [](Replacing& w) { ASSERT_EQ(::symlink("NEW", w.path("TARGET").c_str()), 0); }, Way::replaced,
     ReplaceStep::kNone,
     [](Replacing& w) {
       EXPECT_TRUE(fs::is_symlink(w.path("TARGET")));
       EXPECT_EQ(w.read("NEW"), kRuler);
     }},
    {"hard_link_kept", false,
     [](Replacing& w) {
       w.write("TARGET", "old", 0644);
       owned_by_user(w.path("TARGET"));
       ASSERT_EQ(::link(w.path("TARGET").c_str(), w.path("OTHER").c_str()), 0);
     },
     Way::in_place, ReplaceStep::kNone,
     [](Replacing& w) {
       EXPECT_EQ(w.read("OTHER"), kRuler);
       const struct stat a = stat_of(w.path("TARGET"));
       const struct stat b = stat_of(w.path("OTHER"));
       EXPECT_EQ(a.st_ino, b.st_ino);
       EXPECT_EQ(a.st_nlink, 2U);
     }},
    {"own_file_keeps_its_extended_attributes", false,
     [](Replacing& w) {
       w.write("TARGET", "old", 0644);
       owned_by_user(w.path("TARGET"));
       set_attribute(w.path("TARGET"), "user.kelvaro.note", "kept");
     },
     Way::replaced, ReplaceStep::kNone,
     [](Replacing& w) { EXPECT_EQ(attribute(w.path("TARGET"), "user.kelvaro.note"), "kept"); }},
    {"own_file_keeps_its_access_control_list", false,
     [](Replacing& w) {
       w.write("TARGET", "old", 0640);
       owned_by_user(w.path("TARGET"));
       set_attribute(w.path("TARGET"), "system.posix_acl_access", access_control_list());
     },
     Way::replaced, ReplaceStep::kNone,
     [](Replacing& w) {
       EXPECT_EQ(attribute(w.path("TARGET"), "system.posix_acl_access"), access_control_list());
       EXPECT_EQ(stat_of(w.path("TARGET")).st_mode & 07777, 0640U);
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, ReplaceAsUser, ::testing::ValuesIn(kUserCases),
                         [](const ::testing::TestParamInfo<UserCase>& p) {
                           return std::string(p.param.name);
                         });

// Root without the power to override who owns what (a service whose
// capabilities are bounded) can give the new file another user's ownership,
// but then not the old file's mode: the old file is written in place, and the
// new one, another's now, is still removed from that user's shared
// directory.
TEST_F(Replacing, ANewFileGivenToAnotherUserIsRemovedWhenItCannotBeUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs the tests to run as root";
  ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
  write("TARGET", "old", 0644);
  ASSERT_EQ(::chown(path("TARGET").c_str(), 65534, 65534), 0);
  const ino_t inode = stat_of(path("TARGET")).st_ino;
  const Replaced r = replace_as_user(
      "TARGET", kRuler, {"/usr/bin/setpriv", "--bounding-set=-fowner", "--inh-caps=-fowner"});
  EXPECT_TRUE(r) << static_cast<int>(r.failed) << " " << r.error;
  EXPECT_EQ(read("TARGET"), kRuler);
  const struct stat st = stat_of(path("TARGET"));
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(st.st_uid, 65534U);
  EXPECT_EQ(st.st_mode & 07777, 0644U);
  expect_no_temporary_file();
}

// A file put in the file's place between the look at its name and its open
// (here at the open itself) is not the file that was looked at: it is left
// as it is, and so is the old one, and the failure is told with no system
// error, as the system reported none. The file has another name, so that it
// is written in place.
TEST_F(Replacing, AFilePutInItsPlaceAsItIsOpenedIsLeftAlone) {
  write("TARGET", "old", 0666);
  ASSERT_EQ(::link(path("TARGET").c_str(), path("OTHER").c_str()), 0);
  write("TARGET.swap", "someone else's", 0666);
  const Replaced r = replace_as_user(
      "TARGET", kRuler,
      {"/usr/bin/env", "LD_PRELOAD=" KELVARO_SWAP_ON_OPEN, "KELVARO_SWAP_ON_OPEN=TARGET"});
  EXPECT_EQ(r.failed, ReplaceStep::kChanged);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(read("TARGET"), "someone else's");
  EXPECT_EQ(read("OTHER"), "old");
}

// A disk that fails: a link that cannot be read, a write that takes nothing,
// the new file's close failing (its bytes may not be on the disk). Each is
// told, with its error, and the old file stays as it was.
TEST_F(Replacing, ACallThatFailsLeavesTheOldFileAndIsTold) {
  struct Case {
    const char* what;
    std::string fails;  // the variable that makes failing_calls fail the call
    ReplaceStep failed;
    int error;
  };
  const Case cases[] = {
      {"readlink", "KELVARO_FAIL_READLINK=" + std::to_string(EIO), ReplaceStep::kName, EIO},
      {"pwrite taking nothing", "KELVARO_WRITE_NOTHING=1", ReplaceStep::kWrite, EIO},
      {"close", "KELVARO_FAIL_CLOSE=" + std::to_string(EIO), ReplaceStep::kWrite, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("REAL", "old", 0644);
    fs::remove(path("TARGET"));
    fs::create_symlink("REAL", path("TARGET"));
    const Replaced r = replace_as_user(
        "TARGET", kRuler, {"/usr/bin/env", "LD_PRELOAD=" KELVARO_FAILING_CALLS, c.fails});
    EXPECT_EQ(r.failed, c.failed);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(read("REAL"), "old");
    EXPECT_TRUE(fs::is_symlink(path("TARGET")));
    expect_no_temporary_file();
  }
}

// A directory that takes new files but lets none be replaced or removed
// (append-only): the new file may not take the old one's place, so the old
// one is written in place.
TEST_F(Replacing, InADirectoryWhereNoFileMayBeReplacedTheOldOneIsWrittenInPlace) {
  write("TARGET", "old", 0644);
  const ino_t inode = stat_of(path("TARGET")).st_ino;
  const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  int flags = 0;
  if (::ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(dir);
    GTEST_SKIP() << "no file flags on this file system";
  }
  const int append_only = flags | FS_APPEND_FL;
  if (::ioctl(dir, FS_IOC_SETFLAGS, &append_only) != 0) {
    ::close(dir);
    GTEST_SKIP() << "a directory cannot be made append-only here (it needs root)";
  }
  const Replaced r = replace_file("TARGET", kRuler);
  EXPECT_EQ(::ioctl(dir, FS_IOC_SETFLAGS, &flags), 0);
  ::close(dir);
  EXPECT_TRUE(r) << static_cast<int>(r.failed) << " " << r.error;
  EXPECT_EQ(read("TARGET"), kRuler);
  EXPECT_EQ(stat_of(path("TARGET")).st_ino, inode);
}

// A file system that is full, of blocks or of files: a small one of its own,
// mounted in a mount namespace of the child that runs `body` (so that nothing
// outside sees it) and gone with the child. What `body` returns is its
// report; nothing when no such file system can be made here.
std::optional<std::string> on_full_file_system(const char* options,
                                               const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string report = "unsupported";
    if (::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mkdir("small", 0777) == 0 && ::mount("kelvaro", "small", "tmpfs", 0, options) == 0 &&
        ::chdir("small") == 0)
      report = body();
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    report.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (report == "unsupported") return std::nullopt;
  return report;
}

// Fills the file system: files until no more can be made, or one file until
// no more bytes go in.
void fill_with_files() {
  for (int i = 0;; ++i) {
    const std::string name = "filler" + std::to_string(i);
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::close(fd);
  }
}

void fill_with_bytes() {
  const int fd = ::open("filler", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// A file's contents as a report shows them: a long run of one byte as its
// length and the byte.
std::string shown(const std::string& bytes) {
  if (bytes.size() > 100 && bytes.find_first_not_of(bytes[0]) == std::string::npos)
    return std::to_string(bytes.size()) + " x " + bytes[0];
  return bytes;
}

// What the replacement with `bytes` gave, the file's contents afterwards,
// whether it is the same inode, and the other names left in the directory.
std::string replaced_on_full_file_system(const std::function<void()>& fill,
                                         const std::string& bytes) {
  struct stat before {};
  (void)::stat("TARGET", &before);
  fill();
  const Replaced r = replace_file("TARGET", bytes);
  struct stat after {};
  (void)::stat("TARGET", &after);
  std::string report = std::to_string(static_cast<int>(r.failed)) + " " + std::to_string(r.error) +
                       " [" + shown(test::read_bytes("TARGET")) + "] " +
                       (after.st_ino == before.st_ino ? "same" : "new");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (name.rfind("filler", 0) != 0) report += " " + name;
  return report;
}

std::string report_of(ReplaceStep step, int error, const std::string& contents, const char* inode,
                      const char* names) {
  return std::to_string(static_cast<int>(step)) + " " + std::to_string(error) + " [" + contents +
         "] " + inode + " " + names;
}

// On a file system full of files, the file is written in place; on one full
// of bytes, the old file stays whole, and so does a file with other links,
// which is written in place too: also one too large to be kept in memory and
// written back, which the full disk refuses before a byte of it is touched.
TEST_F(Replacing, OnAFullFileSystemTheOldFileIsReplacedInPlaceOrStaysWhole) {
  struct Case {
    const char* what;
    const char* options;  // of the small file system
    void (*fill)();
    std::string old;
    bool other_link;    // a second name for the file, OTHER
    std::string bytes;  // what it is replaced with
    std::string report;
  };
  const Case cases[] = {
      {"without room for a new file, the old one is written in place", "nr_inodes=16",
       fill_with_files, "old", false, kRuler,
       report_of(ReplaceStep::kNone, 0, kRuler, "same", "TARGET")},
      {"on a full disk the old file stays whole", "size=64k", fill_with_bytes, "old", false, kRuler,
       report_of(ReplaceStep::kWrite, ENOSPC, "old", "same", "TARGET")},
      {"on a full disk a file with other links stays whole", "size=64k", fill_with_bytes, "", true,
       kRuler, report_of(ReplaceStep::kWrite, ENOSPC, "", "same", "OTHER TARGET") + " []"},
      {"on a full disk a large file with other links stays whole", "size=128k", fill_with_bytes,
       std::string(70000, 'o'), true, std::string(100000, 'n'),
       report_of(ReplaceStep::kWrite, ENOSPC, "70000 x o", "same", "OTHER TARGET") +
           " [70000 x o]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> report = on_full_file_system(c.options, [&c] {
      std::ofstream("TARGET") << c.old;
      if (!c.other_link) return replaced_on_full_file_system(c.fill, c.bytes);
      if (::link("TARGET", "OTHER") != 0) return std::string("no link");
      // The other name read after the replacement: the operands of + are
      // evaluated in no fixed order.
      const std::string replaced = replaced_on_full_file_system(c.fill, c.bytes);
      return replaced + " [" + shown(test::read_bytes("OTHER")) + "]";
    });
    if (!report) GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(*report, c.report);
    fs::remove("small");  // the mount point, empty outside the child's namespace
  }
}

}  // namespace
}  // namespace kelvaro::platform
