// The Debian package. As built (KELVARO_DEB names the .deb; make deb runs
// these tests so): its files, their modes and owners, and its control
// fields, read with dpkg-deb. As installed (KELVARO_INSTALLED=1, as CI runs
// them after apt-get install): the program started in a terminal from
// another directory finds its help file, man finds its page, and
// bash-completion loads its completion. And the debian/ directory against
// the program: its version and its desktop entry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.hpp"
#include "tests/cli/run_capture.hpp"
#include "tests/e2e/pty_session.hpp"

namespace kelvaro::testing {
namespace {

namespace fs = std::filesystem;

// Both directories are fixed when the tests are compiled, so finding the files does not depend on
// where the tests are started.
const fs::path kSource = KELVARO_SOURCE_DIR;
const fs::path kBuild = KELVARO_BUILD_DIR;

// Every file that the package installs, and its mode as dpkg-deb -c shows it.
struct PackagedFile {
  // Absolute, as on an installed system; the "./" form of the archive listing is converted before
  // comparing.
  const char* path;
  const char* mode;
};
// Shared by the test of the built package, which wants exactly this set, and the test of the
// installed one. A file added to the package has to be added here too, or the first of them fails.
constexpr PackagedFile kFiles[] = {
    {"/usr/bin/kelvaro", "-rwxr-xr-x"},
    {"/usr/share/kelvaro/KLVO.HLP", "-rw-r--r--"},
    {"/usr/share/man/man1/kelvaro.1.gz", "-rw-r--r--"},
    {"/usr/share/bash-completion/completions/kelvaro", "-rw-r--r--"},
    {"/usr/share/applications/kelvaro.desktop", "-rw-r--r--"},
    {"/usr/share/icons/hicolor/scalable/apps/kelvaro.svg", "-rw-r--r--"},
    {"/usr/share/doc/kelvaro/copyright", "-rw-r--r--"},
    {"/usr/share/doc/kelvaro/changelog.Debian.gz", "-rw-r--r--"},
    {"/usr/share/lintian/overrides/kelvaro", "-rw-r--r--"},
};

// The version in debian/changelog's first line: "kelvaro (1.0B-1) ...".
std::string changelog_version() {
  const std::string text = read_bytes(kSource / "debian/changelog");
  const std::size_t open = text.find('(');
  const std::size_t close = text.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return text.substr(open + 1, close - open - 1);
}

TEST(DebianDirectory, TheChangelogNamesTheProgramsVersion) {
  const std::string version = changelog_version();
  ASSERT_FALSE(version.empty()) << "no version in debian/changelog";
  // The last dash, since an upstream version may itself contain dashes while a Debian revision may
  // not. "1.0B-1" is cut to "1.0B".
  const std::size_t dash = version.rfind('-');
  ASSERT_NE(dash, std::string::npos) << version << ": no Debian revision";
  EXPECT_EQ(version.substr(0, dash), version_text());
}

// The fields of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> desktop_fields(const std::string& text) {
  // Each line is split at its first '=', so a value may hold further ones. Group headers and other
  // lines without '=' are passed over, and a repeated key keeps its last value.
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

TEST(DesktopEntry, IsValidAndOpensTheProgramInATerminal) {
  const fs::path entry = kSource / "data/kelvaro.desktop";
  if (::access("/usr/bin/desktop-file-validate", X_OK) != 0)
    GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
  const Finished r = run_to_end({"/usr/bin/desktop-file-validate", entry.string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  std::map<std::string, std::string> fields = desktop_fields(read_bytes(entry));
  EXPECT_EQ(fields["Type"], "Application");
  EXPECT_EQ(fields["Exec"], "kelvaro");
  EXPECT_EQ(fields["Terminal"], "true");
  EXPECT_NE(fields["Categories"].find("Office;"), std::string::npos) << fields["Categories"];
  EXPECT_EQ(fields["Icon"], "kelvaro");
  EXPECT_TRUE(fs::is_regular_file(kSource / "data/kelvaro.svg"));
}

// The package that make deb built, named by KELVARO_DEB.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* deb = std::getenv("KELVARO_DEB");
    // A variable that is set but empty counts as unset. A skip in SetUp also keeps the test's body
    // from running.
    if (deb == nullptr || *deb == '\0')
      GTEST_SKIP() << "no package named: make deb builds one and runs these tests with "
                      "KELVARO_DEB naming it";
    deb_ = deb;
    // A package that was named but is not there is a failure, not a skip; being fatal, it stops
    // the body too.
    ASSERT_TRUE(fs::is_regular_file(deb_)) << deb_;
  }

  // The status is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value. After a failure the caller goes on with whatever output there was.
  [[nodiscard]] Finished dpkg_deb(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"dpkg-deb"};
    argv.insert(argv.end(), args.begin(), args.end());
    Finished r = run_to_end(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  // Asked for a single field, dpkg-deb prints its value without the name. Only the line ends at
  // the end are removed, so a Description keeps its inner lines.
  [[nodiscard]] std::string field(const std::string& name) const {
    std::string value = dpkg_deb({"-f", deb_.string(), name}).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  fs::path deb_;
};

TEST_F(Package, HoldsEachFileWhereDebianPutsItWithItsMode) {
  // dpkg-deb -c: "-rwxr-xr-x root/root  301344 2026-12-22 10:56 ./usr/bin/kelvaro".
  std::map<std::string, std::string> files;
  std::istringstream in(dpkg_deb({"-c", deb_.string()}).out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    // A line with fewer than six words leaves the path empty, and the check for "./" below then
    // fails.
    words >> mode >> owner >> size >> date >> time >> path;
    SCOPED_TRACE(line);
    EXPECT_EQ(owner, "root/root");
    ASSERT_EQ(path.rfind("./", 0), 0U);
    // Drops just the dot: "./usr/bin/kelvaro" becomes "/usr/bin/kelvaro", the form used in kFiles.
    path.erase(0, 1);
    // Directories are checked for their mode here and left out of the map, since kFiles lists
    // files only.
    if (mode.starts_with('d')) {
      EXPECT_EQ(mode, "drwxr-xr-x");
    } else {
      files[path] = mode;
    }
  }
  std::map<std::string, std::string> expected;
  for (const PackagedFile& f : kFiles) expected[f.path] = f.mode;
  // Comparing whole maps finds a missing file, an extra one and a wrong mode alike.
  EXPECT_EQ(files, expected);
}

TEST_F(Package, HoldsWhatTheBuildMade) {
  const TempDir root;
  (void)dpkg_deb({"-x", deb_.string(), root.path().string()});
  const fs::path usr = root.path() / "usr";
  struct Same {
    fs::path packaged;
    fs::path made;
  };
  const Same same[] = {
      {usr / "share/kelvaro/KLVO.HLP", kBuild / "share/kelvaro/KLVO.HLP"},
      {usr / "share/bash-completion/completions/kelvaro", KELVARO_COMPLETION},
      {usr / "share/applications/kelvaro.desktop", kSource / "data/kelvaro.desktop"},
      {usr / "share/icons/hicolor/scalable/apps/kelvaro.svg", kSource / "data/kelvaro.svg"},
      {usr / "share/doc/kelvaro/copyright", kSource / "debian/copyright"},
  };
  for (const Same& s : same) {
    SCOPED_TRACE(s.packaged.string());
    ASSERT_TRUE(fs::is_regular_file(s.packaged));
    EXPECT_EQ(read_bytes(s.packaged), read_bytes(s.made));
  }
  const Finished man = run_to_end({"gzip", "-dc", (usr / "share/man/man1/kelvaro.1.gz").string()});
  EXPECT_EQ(man.status, 0) << man.err;
  EXPECT_EQ(man.out, read_bytes(KELVARO_MANUAL));
  const Finished version = run_to_end({(usr / "bin/kelvaro").string(), "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "kelvaro " + version_text() + "\n");
}

TEST_F(Package, ControlFieldsNameItsVersionAndItsComputedDependencies) {
  EXPECT_EQ(field("Package"), "kelvaro");
  // The changelog's, which names the program's (DebianDirectory above).
  EXPECT_EQ(field("Version"), changelog_version());
  std::string arch = run_to_end({"dpkg", "--print-architecture"}).out;
  while (!arch.empty() && arch.back() == '\n') arch.pop_back();
  EXPECT_EQ(field("Architecture"), arch);
  EXPECT_EQ(field("Section"), "editors");
  EXPECT_EQ(field("Priority"), "optional");
  // The shared libraries the program links, as dpkg-shlibdeps found them:
  // the C library and the system's C++ runtime.
  const std::string depends = field("Depends");
  for (const char* library : {"libc6 (>= ", "libstdc++6 (>= "})
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  const std::string description = field("Description");
  const std::string synopsis = description.substr(0, description.find('\n'));
  EXPECT_EQ(synopsis, "line-at-a-time electronic typewriter for the terminal");
  EXPECT_GT(description.size(), synopsis.size() + 200) << description;
  // The control archive: the fields above and the files' checksums.
  const std::string info = dpkg_deb({"-I", deb_.string()}).out;
  for (const char* member : {" control ", " md5sums "})
    EXPECT_NE(info.find(member), std::string::npos) << info;
}

// The package as apt-get installed it; CI asks for these with
// KELVARO_INSTALLED=1 once it has installed the package.
class InstalledPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* installed = std::getenv("KELVARO_INSTALLED");
    // Only the exact value 1 turns these tests on; an installed package alone does not.
    if (installed == nullptr || std::string_view(installed) != "1")
      GTEST_SKIP() << "not asked for: CI sets KELVARO_INSTALLED=1 once it has installed "
                      "the package";
  }
};

TEST_F(InstalledPackage, EachFileIsInPlaceWithItsMode) {
  for (const PackagedFile& f : kFiles) {
    SCOPED_TRACE(f.path);
    struct stat st {};
    // lstat does not follow links, so a symbolic link in a file's place fails the check for a
    // regular file.
    ASSERT_EQ(::lstat(f.path, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const std::string_view mode = f.mode;
    // The mask leaves the nine permission bits. kFiles holds just two different modes, so one
    // comparison is enough to turn the text into a number.
    EXPECT_EQ(st.st_mode & 0777, mode == "-rwxr-xr-x" ? 0755U : 0644U);
    EXPECT_EQ(st.st_uid, 0U);
  }
}

TEST_F(InstalledPackage, TheProgramFindsItsHelpFileFromAnotherDirectory) {
  const TempDir elsewhere;
  // Declared after the directory it names, and so destroyed before it.
  const InDirectory in(elsewhere.path());
  PtySession t(with_env({"KLVO_MOUSE=0"}));
  t.start("/usr/bin/kelvaro");
  ASSERT_TRUE(t.wait_for_text("Press [F1] for Help")) << t.output();
  t.send("\x1bOP");  // F1
  ASSERT_TRUE(t.wait_for_text("Kelvaro is a typewriter: you type one line at a time, and"))
      << t.output();
  t.send("\x1b");
  // Waits until the help is gone before the next Esc, so that the second one goes to the screen
  // beneath and ends the program.
  ASSERT_TRUE(t.wait_for([&] { return !t.screen().contains("Kelvaro is a typewriter"); }));
  t.send("\x1b");
  const std::optional<int> status = t.wait_exit();
  ASSERT_TRUE(status.has_value());
  // The value is a raw wait status, so WEXITSTATUS means something only once WIFEXITED holds.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // The run must not leave any file behind in the directory it was started from.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(InstalledPackage, ManFindsTheCompressedPage) {
  // With -w, man prints the place of the page instead of showing it.
  const Finished r = run_to_end({"man", "-w", "kelvaro"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/usr/share/man/man1/kelvaro.1.gz\n");
}

// bash-completion, as a user's ~/.bashrc turns it on, loads the completion
// the first time Tab is pressed after kelvaro.
TEST_F(InstalledPackage, BashCompletionLoadsTheCompletionOnTheFirstTab) {
  const fs::path loader = "/usr/share/bash-completion/bash_completion";
  ASSERT_TRUE(fs::is_regular_file(loader)) << "bash-completion is not installed";
  const TempDir home;
  const InDirectory in(home.path());
  // The prompt is fixed because the text awaited below begins with it. The empty home and INPUTRC
  // keep a user's own settings and key bindings out of the session.
  PtySession t(with_env({"PS1=$ ", "HOME=" + home.path().string(), "INPUTRC=/dev/null"}));
  // Without startup files bash has not loaded bash-completion by itself; the line sent next does
  // that.
  t.start("/bin/bash", {"--norc", "--noprofile", "-i"});
  t.send(". " + loader.string() + "; complete -p kelvaro || echo 'not loaded yet'\r");
  ASSERT_TRUE(t.wait_for_text("not loaded yet")) << t.output();
  t.send("kelvaro --sp\t");
  // Only "--sp" was typed, so the rest of the option and its '=' can come only from the
  // completion.
  ASSERT_TRUE(t.wait_for_text("$ kelvaro --spacing=")) << t.output();
  // Without this, "exit" would be added to the half-typed command.
  t.send("\x15");  // Ctrl-U drops the line
  t.send("exit\r");
  const std::optional<int> status = t.wait_exit();
  // Only that the shell ended matters; its exit status is not checked.
  ASSERT_TRUE(status.has_value());
}

}  // namespace
}  // namespace kelvaro::testing
