// The install: cmake --install puts the program, its help file, its manual
// page, its bash completion and its desktop entry with its icon in place, and the installed program
// finds its help file from any working directory, wherever the tree was installed or moved to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/cli/run_capture.hpp"
#include "tests/e2e/pty_session.hpp"

namespace kelvaro::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHelpLine = "Kelvaro is a typewriter: you type one line at a time, and";
constexpr std::string_view kStatus = "Press [F1] for Help";
constexpr std::string_view kNotFound = "Help file not found";
constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kEsc = "\x1b";

class Install : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempDir>();
    const fs::path prefix = root_->path() / "prefix";
    installed_ =
        run_to_end({KELVARO_CMAKE, "--install", KELVARO_BUILD_DIR, "--prefix", prefix.string()});
  }
  static void TearDownTestSuite() { root_.reset(); }

  void SetUp() override { ASSERT_EQ(installed_.status, 0) << installed_.out << installed_.err; }

  static fs::path prefix() { return root_->path() / "prefix"; }
  static fs::path root() { return root_->path(); }

  // The help file that the build made, where the program would also find it.
  static bool configured_copy_present(const fs::path& prefix_in_use) {
    const fs::path configured = fs::path(KELVARO_CONFIGURED_DATADIR) / "KLVO.HLP";
    std::error_code ec;
    return fs::exists(configured, ec) &&
           !fs::equivalent(configured, prefix_in_use / "share/kelvaro/KLVO.HLP", ec);
  }

  static std::unique_ptr<TempDir> root_;
  static Finished installed_;
};

std::unique_ptr<TempDir> Install::root_;
Finished Install::installed_;

TEST_F(Install, PutsTheProgramTheHelpFileAndTheManualPageInPlace) {
  const fs::path bin = prefix() / "bin/kelvaro";
  ASSERT_TRUE(fs::is_regular_file(bin));
  EXPECT_EQ(::access(bin.c_str(), X_OK), 0);
  const fs::path help = prefix() / "share/kelvaro/KLVO.HLP";
  ASSERT_TRUE(fs::is_regular_file(help));
  EXPECT_EQ(read_bytes(help), read_bytes(fs::path(KELVARO_BUILD_DIR) / "share/kelvaro/KLVO.HLP"));
  const fs::path man = prefix() / "share/man/man1/kelvaro.1";
  ASSERT_TRUE(fs::is_regular_file(man));
  EXPECT_EQ(read_bytes(man), read_bytes(KELVARO_MANUAL));
}

TEST_F(Install, PutsTheCompletionAndTheDesktopEntryWithItsIconInPlace) {
  struct Installed {
    fs::path path;  // under the prefix
    fs::path made;
  };
  const Installed installed[] = {
      {"share/bash-completion/completions/kelvaro", KELVARO_COMPLETION},
      {"share/applications/kelvaro.desktop", fs::path(KELVARO_SOURCE_DIR) / "data/kelvaro.desktop"},
      {"share/icons/hicolor/scalable/apps/kelvaro.svg",
       fs::path(KELVARO_SOURCE_DIR) / "data/kelvaro.svg"},
  };
  for (const Installed& i : installed) {
    SCOPED_TRACE(i.path.string());
    ASSERT_TRUE(fs::is_regular_file(prefix() / i.path));
    EXPECT_EQ(read_bytes(prefix() / i.path), read_bytes(i.made));
  }
}

TEST_F(Install, TheInstalledProgramAnswersVersion) {
  const Finished r = run_to_end({(prefix() / "bin/kelvaro").string(), "--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("kelvaro ", 0), 0U) << r.out;
}

// Starts the program in an empty directory, presses F1 and waits for what
// comes up; then leaves the help (if any) and the program.
void press_f1_in_empty_directory(const fs::path& program, std::string_view expected) {
  const TempDir empty;
  const InDirectory in(empty.path());
  PtySession t(with_env({"KLVO_MOUSE=0"}));
  t.start(program.string());
  ASSERT_TRUE(t.wait_for_text(kStatus)) << t.output();
  t.send(kF1);
  ASSERT_TRUE(t.wait_for_text(expected)) << t.output();
  t.send(expected == kHelpLine ? kEsc : std::string_view("\r"));
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains(expected); })) << t.output();
  t.send(kEsc);
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST_F(Install, TheProgramFindsItsHelpFileFromAnEmptyDirectoryAfterTheTreeHasMoved) {
  const fs::path moved = root() / "moved";
  fs::rename(prefix(), moved);
  struct Back {
    fs::path from, to;
    ~Back() {
      std::error_code ec;
      fs::rename(from, to, ec);
    }
  } back{moved, prefix()};
  if (configured_copy_present(moved))
    GTEST_SKIP() << "a help file is installed at " << KELVARO_CONFIGURED_DATADIR
                 << ", which would be found as well";
  press_f1_in_empty_directory(moved / "bin/kelvaro", kHelpLine);
}

TEST_F(Install, TheProgramFindsItsHelpFileWhenStartedThroughALink) {
  if (configured_copy_present(prefix()))
    GTEST_SKIP() << "a help file is installed at " << KELVARO_CONFIGURED_DATADIR
                 << ", which would be found as well";
  const fs::path links = root() / "links";
  fs::create_directories(links);
  fs::create_symlink(prefix() / "bin/kelvaro", links / "kelvaro");
  press_f1_in_empty_directory(links / "kelvaro", kHelpLine);
}

// Without the installed help file F1 tells that it is missing: the help found
// above came from the install and from nowhere else.
TEST_F(Install, WithoutTheInstalledHelpFileF1SaysItIsNotFound) {
  if (configured_copy_present(prefix()))
    GTEST_SKIP() << "a help file is installed at " << KELVARO_CONFIGURED_DATADIR;
  const fs::path help = prefix() / "share/kelvaro/KLVO.HLP";
  const fs::path aside = root() / "KLVO.HLP.aside";
  fs::rename(help, aside);
  struct Back {
    fs::path from, to;
    ~Back() {
      std::error_code ec;
      fs::rename(from, to, ec);
    }
  } back{aside, help};
  press_f1_in_empty_directory(prefix() / "bin/kelvaro", kNotFound);
}

// The help file is looked for where the manual page says, and not among the
// programs: a copy beside the program itself, with no share/kelvaro/ beside
// its folder, is not found.
TEST_F(Install, AHelpFileBesideTheProgramIsNotLookedFor) {
  const fs::path flat = root() / "flat";
  if (configured_copy_present(flat))
    GTEST_SKIP() << "a help file is installed at " << KELVARO_CONFIGURED_DATADIR;
  fs::create_directories(flat);
  fs::copy_file(prefix() / "bin/kelvaro", flat / "kelvaro");
  fs::copy_file(prefix() / "share/kelvaro/KLVO.HLP", flat / "KLVO.HLP");
  ASSERT_FALSE(fs::exists(root() / "share"));
  press_f1_in_empty_directory(flat / "kelvaro", kNotFound);
}

// make install configures a build tree with the install's prefix, which sets
// where the program looks for its help file: that tree must be its own, so
// that the tests' tree keeps its configuration, and it builds the program
// only. What make would run, without running it (make -n):
TEST(MakeInstall, BuildsInATreeOfItsOwnWithoutTheTests) {
  const TempDir dir;
  const std::string shared = (dir.path() / "shared").string();
  const std::string own = (dir.path() / "own").string();
  const std::string prefix = (dir.path() / "prefix").string();
  const Finished r = run_to_end({"make", "-n", "-C", KELVARO_SOURCE_DIR, "install",
                                 "BUILD=" + shared, "INSTALL_BUILD=" + own, "PREFIX=" + prefix});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(shared), std::string::npos) << r.out;
  for (const std::string& part :
       {"-B " + own + " ", "-DCMAKE_INSTALL_PREFIX=" + prefix, std::string("-DKELVARO_TESTS=OFF"),
        "cmake --build " + own + " ", "cmake --install " + own})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in:\n" << r.out;

  const Finished clean =
      run_to_end({"make", "-n", "-C", KELVARO_SOURCE_DIR, "clean", "INSTALL_BUILD=" + own});
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_NE(clean.out.find(" " + own), std::string::npos) << clean.out;
}

}  // namespace
}  // namespace kelvaro::testing
