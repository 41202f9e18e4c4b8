// The typewriter printing through a real CUPS spooler: a private cupsd of the
// test's own (its configuration, spool and a Unix socket in a temporary
// directory; nothing of the machine's own CUPS is used), a raw queue whose
// device is a network printer on a loopback port where the test listens, and
// the real program run with --printer='|lp -d QUEUE -o raw'. Each page must
// arrive as one job, byte for byte, while the typewriter still runs. Where
// cups-pdf is installed, a queue of the same private scheduler prints through
// it to PDF files, each page typed one PDF page.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/pty_session.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::testing {
namespace {

namespace fs = std::filesystem;

// A network printer: every connection to a loopback port is one job; its
// bytes are kept when the sender closes it.
class NetworkPrinter {
 public:
  NetworkPrinter() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~NetworkPrinter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  NetworkPrinter(const NetworkPrinter&) = delete;
  NetworkPrinter& operator=(const NetworkPrinter&) = delete;

  [[nodiscard]] int port() const { return port_; }
  std::vector<std::string> jobs() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string job;
      char buf[4096];
      for (;;) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 100) == 0) {
          if (stop_) break;
          continue;
        }
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        job.append(buf, static_cast<std::size_t>(n));
      }
      ::close(c);
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(job);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> jobs_;
};

bool can_connect(const fs::path& socket_path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string p = socket_path.string();
  if (p.size() >= sizeof a.sun_path) return false;
  std::copy(p.begin(), p.end(), a.sun_path);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

template <typename Pred>
bool wait_until(Pred done, std::chrono::seconds deadline = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/sbin/cupsd", X_OK) != 0 || ::access("/usr/sbin/lpadmin", X_OK) != 0 ||
        ::access("/usr/bin/lp", X_OK) != 0)
      GTEST_SKIP() << "CUPS is not installed (cups, cups-client)";
    const group* lp = ::getgrnam("lp");
    if (::geteuid() != 0 || lp == nullptr)
      GTEST_SKIP() << "the private cupsd needs root and the group lp";
    ASSERT_GT(printer_.port(), 0);

    dir_ = temp_dir_.emplace("kelvaro-cups").path();
    socket_ = dir_ / "cups.sock";
    for (const char* sub : {"root", "spool", "spool/tmp", "cache", "state", "log"})
      fs::create_directories(dir_ / sub);
    std::ofstream(dir_ / "root" / "cupsd.conf")
        << "Listen " << socket_.string() << "\n"
        << "Browsing No\nWebInterface No\nDefaultAuthType None\nLogLevel info\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(dir_ / "root" / "cups-files.conf")
        << "ServerRoot " << (dir_ / "root").string() << "\n"
        << "RequestRoot " << (dir_ / "spool").string() << "\n"
        << "TempDir " << (dir_ / "spool" / "tmp").string() << "\n"
        << "CacheDir " << (dir_ / "cache").string() << "\n"
        << "StateDir " << (dir_ / "state").string() << "\n"
        << "ErrorLog " << (dir_ / "log" / "error_log").string() << "\n"
        << "AccessLog " << (dir_ / "log" / "access_log").string() << "\n"
        << "PageLog " << (dir_ / "log" / "page_log").string() << "\n"
        << "User lp\nGroup lp\nSystemGroup root\n";
    // The scheduler's own user (group lp) works in these directories.
    ::chmod(dir_.c_str(), 0755);
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      (void)::chown(entry.path().c_str(), 0, lp->gr_gid);
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0775 : 0664);
    }

    const std::string out = (dir_ / "log" / "cupsd.out").string();
    const std::string conf = (dir_ / "root" / "cupsd.conf").string();
    const std::string files = (dir_ / "root" / "cups-files.conf").string();
    cupsd_ = ::fork();
    ASSERT_GE(cupsd_, 0);
    if (cupsd_ == 0) {
      if (!in_child()) ::_exit(126);
      const int log = ::open(out.c_str(), O_WRONLY | O_CREAT, 0644);
      if (log >= 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
      }
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_TRUE(wait_until([&] { return can_connect(socket_); })) << log();
    const std::string add = "CUPS_SERVER=" + socket_.string() + " /usr/sbin/lpadmin -p " + kQueue +
                            " -E -v socket://127.0.0.1:" + std::to_string(printer_.port()) +
                            " -m raw >/dev/null 2>&1";
    ASSERT_EQ(std::system(add.c_str()), 0) << log();
  }

  // Run in the scheduler's process before it starts (after fork: system
  // calls only); false stops it.
  virtual bool in_child() { return true; }

  void TearDown() override {
    if (cupsd_ > 0) {
      ::kill(cupsd_, SIGTERM);
      const bool ended = wait_until([&] { return ::waitpid(cupsd_, nullptr, WNOHANG) != 0; },
                                    std::chrono::seconds(20));
      if (!ended) {
        ::kill(cupsd_, SIGKILL);
        ::waitpid(cupsd_, nullptr, 0);
      }
    }
    temp_dir_.reset();
  }

  std::string log() const { return test::read_bytes(dir_ / "log" / "error_log"); }

  static constexpr const char* kQueue = "kelvaro-test";
  NetworkPrinter printer_;
  std::optional<test::TempDir> temp_dir_;
  fs::path dir_;
  fs::path socket_;
  pid_t cupsd_ = -1;
};

std::string printed(const std::string& text) {
  return text + std::string(80 - text.size(), ' ') + "\r\n";
}

TEST_F(Spooler, EachPageIsOneJobWhileTheTypewriterRuns) {
  PtySession t(with_env({"CUPS_SERVER=" + socket_.string(), "KLVO_MOUSE=0"}));
  t.start(KELVARO_PROGRAM, {std::string("--printer=|lp -d ") + kQueue + " -o raw", "--spacing=2",
                            "--page-length=4"});
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
  })) << t.output();

  // Two double-spaced lines fill the page of four: it ends by itself.
  t.send("one\rtwo\r");
  ASSERT_TRUE(wait_until([&] { return printer_.jobs().size() >= 1; })) << log();
  EXPECT_FALSE(t.exited());
  EXPECT_EQ(printer_.jobs()[0], printed("one") + "\r\n" + printed("two") + "\r\n\f");

  // Ctrl-L ends the next page early.
  t.send("three\r\x0c");
  ASSERT_TRUE(wait_until([&] { return printer_.jobs().size() >= 2; })) << log();
  EXPECT_FALSE(t.exited());
  EXPECT_EQ(printer_.jobs()[1], printed("three") + "\r\n\f");

  // The last page goes when the program ends.
  t.send("four\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10).rfind("four", 0) == 0; }));
  EXPECT_EQ(printer_.jobs().size(), 2U);
  t.send("\x1b");
  EXPECT_EQ(t.wait_end(), "exit 0") << t.output();
  ASSERT_TRUE(wait_until([&] { return printer_.jobs().size() >= 3; })) << log();
  EXPECT_EQ(printer_.jobs()[2], printed("four") + "\r\n\f");
  EXPECT_EQ(printer_.jobs().size(), 3U);
}

// Each page begins with its top margin, sent with its first line, and the last
// page ends at exit with its form feed as every other page does.
TEST_F(Spooler, EveryPageHasItsTopMarginAndTheLastItsFormFeed) {
  // The settings from a configuration file, as a typist keeps them.
  const fs::path config = dir_ / "config";
  std::ofstream(config) << "# the office printer, pages of six lines\n"
                        << "printer = |lp -d " << kQueue << " -o raw\n"
                        << "page-length = 6\n"
                        << "top-margin = 2\n";
  PtySession t(with_env({"CUPS_SERVER=" + socket_.string(), "KLVO_MOUSE=0"}));
  t.start(KELVARO_PROGRAM, {"--config=" + config.string()});
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
  })) << t.output();
  EXPECT_NE(t.screen().row_text(13).find(" page 1 line 3 of 6 "), std::string::npos)
      << t.screen().row_text(13);
  const std::string margin = "\r\n\r\n";

  // Two lines of margin and four typed fill the page.
  t.send("one\rtwo\rthree\rfour\r");
  ASSERT_TRUE(wait_until([&] { return printer_.jobs().size() >= 1; })) << log();
  EXPECT_EQ(printer_.jobs()[0],
            margin + printed("one") + printed("two") + printed("three") + printed("four") + "\f");

  t.send("five\r\x0c");
  ASSERT_TRUE(wait_until([&] { return printer_.jobs().size() >= 2; })) << log();
  EXPECT_EQ(printer_.jobs()[1], margin + printed("five") + "\f");

  t.send("six\r");
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().row_text(10).rfind("six", 0) == 0 &&
           t.screen().row_text(13).find(" page 3 line 4 of 6 ") != std::string::npos;
  })) << t.screen().row_text(13);
  EXPECT_EQ(printer_.jobs().size(), 2U);
  t.send("\x1b");
  EXPECT_EQ(t.wait_end(), "exit 0") << t.output();
  ASSERT_TRUE(wait_until([&] { return printer_.jobs().size() >= 3; })) << log();
  EXPECT_EQ(printer_.jobs()[2], margin + printed("six") + "\f");
  EXPECT_EQ(printer_.jobs().size(), 3U);
}

// The same scheduler with a queue whose backend is cups-pdf. cups-pdf reads
// its configuration only from /etc/cups, so the scheduler runs in a mount
// namespace of its own in which a private configuration lies over that file,
// sending the PDF files to the test's directory; outside it the file is
// untouched.
class PdfSpooler : public Spooler {
 protected:
  void SetUp() override {
    for (const char* need : {kBackend, kPpd, kSystemConf, "/usr/bin/pdfinfo"})
      if (::access(need, F_OK) != 0)
        GTEST_SKIP() << need << " is missing (printer-driver-cups-pdf, poppler-utils)";
    if (::geteuid() != 0) GTEST_SKIP() << "cups-pdf runs only as root";
    pdf_conf_ = (fs::temp_directory_path() / "kelvaro-cups-pdf-XXXXXX").string();
    const int fd = ::mkstemp(pdf_conf_.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    if (!private_mount_works()) GTEST_SKIP() << "no mount namespace for a private cups-pdf.conf";
    Spooler::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* sub : {"pdf", "pdf-spool"}) {
      fs::create_directories(dir_ / sub);
      (void)::chown((dir_ / sub).c_str(), 0, ::getgrnam("lp")->gr_gid);
      ::chmod((dir_ / sub).c_str(), 0775);
    }
    std::ofstream(pdf_conf_) << "Out " << (dir_ / "pdf").string() << "\n"
                             << "AnonDirName " << (dir_ / "pdf").string() << "\n"
                             << "Spool " << (dir_ / "pdf-spool").string() << "\n"
                             << "Log " << (dir_ / "log").string() << "\n"
                             << "Grp lp\n";
    const std::string add = "CUPS_SERVER=" + socket_.string() + " /usr/sbin/lpadmin -p " +
                            kPdfQueue + " -E -v cups-pdf:/ -P " + kPpd + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(add.c_str()), 0) << log();
  }
  void TearDown() override {
    Spooler::TearDown();
    if (!pdf_conf_.empty()) ::unlink(pdf_conf_.c_str());
  }

  // The private configuration over the machine's, in this process only.
  bool in_child() override {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(pdf_conf_.c_str(), kSystemConf, nullptr, MS_BIND, nullptr) == 0;
  }

  bool private_mount_works() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(in_child() ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

  // What a command prints on its standard output.
  static std::string output_of(const std::string& command) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    (void)::pclose(p);
    return out;
  }

  // Jobs of the PDF queue that the scheduler has finished.
  std::size_t completed_jobs() {
    const std::string jobs = output_of("CUPS_SERVER=" + socket_.string() +
                                       " lpstat -W completed -o " + kPdfQueue + " 2>/dev/null");
    return static_cast<std::size_t>(std::count(jobs.begin(), jobs.end(), '\n'));
  }

  // The page count of every PDF file written, by file name.
  std::vector<std::pair<std::string, int>> pdf_pages() {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& entry : fs::directory_iterator(dir_ / "pdf")) {
      const std::string info = output_of("pdfinfo '" + entry.path().string() + "' 2>&1");
      const std::size_t at = info.find("Pages:");
      out.emplace_back(entry.path().filename().string(),
                       at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static constexpr const char* kPdfQueue = "kelvaro-pdf";
  static constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
  static constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
  static constexpr const char* kSystemConf = "/etc/cups/cups-pdf.conf";
  std::string pdf_conf_;
};

// One PDF file of one page for each page, the last one ended at exit too: its
// form feed adds no blank page.
TEST_F(PdfSpooler, EachPageIsOnePdfPageAndTheLastAddsNoBlankOne) {
  PtySession t(with_env({"CUPS_SERVER=" + socket_.string(), "KLVO_MOUSE=0"}));
  t.start(KELVARO_PROGRAM,
          {std::string("--printer=|lp -d ") + kPdfQueue, "--page-length=6", "--top-margin=2"});
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
  })) << t.output();
  t.send("one\rtwo\rthree\rfour\r");  // a full page
  t.send("five\r\x0c");               // a page ended by Ctrl-L
  t.send("six\r");                    // the last page, ended at exit
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10).rfind("six", 0) == 0; }));
  t.send("\x1b");
  EXPECT_EQ(t.wait_end(), "exit 0") << t.output();
  ASSERT_TRUE(wait_until([&] { return completed_jobs() >= 3; }, std::chrono::seconds(120)))
      << log();
  const std::vector<std::pair<std::string, int>> pdfs = pdf_pages();
  ASSERT_EQ(pdfs.size(), 3U) << log();
  for (const auto& [name, count] : pdfs) EXPECT_EQ(count, 1) << name;
}

// A letter with accented letters, typed in UTF-8, reaches a raw queue in code
// page 437, the character set that dot-matrix printers print by default.
TEST_F(Spooler, AccentedLettersArriveAsCodePage437Bytes) {
  PtySession t(with_env({"CUPS_SERVER=" + socket_.string(), "KLVO_MOUSE=0"}));
  t.start(KELVARO_PROGRAM,
          {"--charset=cp437", std::string("--printer=|lp -d ") + kQueue + " -o raw"});
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
  })) << t.output();
  t.send(
      "Sehr geehrter Herr M\xC3\xBCller,\r"
      "d\xC3\xA9j\xC3\xA0 vu: die Stra\xC3\x9F"
      "e kostet \xC2\xA3"
      "5 und \xC2\xBD Tag.\r");
  ASSERT_TRUE(t.wait_for([&] { return t.screen().row_text(10, 0, 6) == "d\xC3\xA9j\xC3\xA0 v"; }));
  t.send("\x1b");
  EXPECT_EQ(t.wait_end(), "exit 0") << t.output();
  ASSERT_TRUE(wait_until([&] { return !printer_.jobs().empty(); })) << log();
  ASSERT_EQ(printer_.jobs().size(), 1U);
  EXPECT_EQ(printer_.jobs()[0],
            printed("Sehr geehrter Herr M\x81ller,") + printed("d\x82j\x85 vu: die Stra\xE1"
                                                               "e kostet \x9C"
                                                               "5 und \xAB Tag."));
}

}  // namespace
}  // namespace kelvaro::testing
