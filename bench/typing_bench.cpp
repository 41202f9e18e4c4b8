// Kelvaro against the editors people type in, under the same pseudo-terminal
// harness: bytes written per typed letter, time from a typed letter to its
// echo, time from start to the first complete frame, CPU while nobody types,
// and resident memory. Kelvaro is measured twice: typing ASCII letters, and
// typing accented letters (sent in UTF-8) with --charset=utf-8. Prints one
// Markdown table; then the typewriter's resident memory after a long session
// (--lines, 0 for none).
//
//   kelvaro_bench [--letters N] [--idle SECONDS] [--lines N] [--program NAME=PATH]...
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/e2e/pty_session.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kelvaro::testing::Emulator;
using kelvaro::testing::PtySession;

struct Subject {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::function<bool(const Emulator&)> ready;   // the first complete frame
  std::string before_typing;                    // keys that put it into typing
  std::function<bool(const Emulator&)> typing;  // and how to see that it is
  std::string quit;
  // What is typed, in turn, as the terminal sends it, with the character that
  // its echo shows; none: the letters a to z.
  std::vector<std::pair<std::string, char32_t>> letters = {};
};

struct Result {
  std::string name;
  double bytes_per_letter = 0;
  double echo_ms = 0;
  double startup_ms = 0;
  double idle_cpu_ms = 0;
  double idle_seconds = 0;
  long rss_kb = 0;
  bool ok = false;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// User plus system CPU time of a process, in milliseconds.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
    if (i == 15) break;
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long status_kb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  return 0;
}

long rss_kb(pid_t pid) {
  return status_kb(pid, "VmRSS:");
}

// The typewriter after a long session: lines of text printed, then the paper
// window rolled back to the oldest kept line and forward again.
struct LongSession {
  bool ok = false;
  long start_kb = 0;  // resident before the first line
  long rss_kb = 0;    // resident at the end
  long peak_kb = 0;   // the most it was resident
};

LongSession measure_long_session(const std::string& program, int lines) {
  LongSession r;
  PtySession t;
  t.start(program);
  if (!t.wait_for([&] { return t.screen().contains("Welcome to the Kelvaro(tm)"); })) return r;
  t.wait_for([] { return false; }, std::chrono::milliseconds(300));
  r.start_kb = rss_kb(t.pid());
  auto number = [](int n) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%06d", n);
    return std::string(text);
  };
  for (int done = 0; done < lines;) {
    std::string batch;
    for (int i = 0; i < 1000 && done < lines; ++i)
      batch += number(++done) + " the quick brown fox jumps over the lazy dog, 0123456789\r";
    t.send(batch);
    const std::string last = number(done);
    if (!t.wait_for([&] { return t.screen().row_text(10, 0, 6) == last; })) {
      (void)std::fprintf(stderr, "kelvaro: line %d not printed\n", done);
      return r;
    }
  }
  const int pages = lines / 11 + 2;
  const int oldest = lines > 100000 ? lines - 100000 + 1 : 1;
  std::string keys;
  for (int i = 0; i < pages; ++i) keys += "\x1b[5~";
  t.send(keys);
  if (!t.wait_for([&] { return t.screen().row_text(0, 0, 6) == number(oldest); })) {
    (void)std::fprintf(stderr, "kelvaro: not rolled back to line %d\n", oldest);
    return r;
  }
  keys.clear();
  for (int i = 0; i < pages; ++i) keys += "\x1b[6~";
  t.send(keys);
  if (!t.wait_for([&] {
        return t.screen().row_text(10, 0, 6) == number(lines) &&
               t.screen().row_text(0).find("lines ", 40) == std::string::npos;
      })) {
    (void)std::fprintf(stderr, "kelvaro: not rolled forward again\n");
    return r;
  }
  r.rss_kb = rss_kb(t.pid());
  r.peak_kb = status_kb(t.pid(), "VmHWM:");
  t.send("\x1b");
  t.wait_exit();
  r.ok = true;
  return r;
}

Result measure(const Subject& s, int letters, int idle_seconds) {
  Result r;
  r.name = s.name;
  PtySession t;
  const auto start = Clock::now();
  t.start(s.program, s.args);
  if (!t.wait_for([&] { return s.ready(t.screen()); })) {
    (void)std::fprintf(stderr, "%s: no first frame\n", s.name.c_str());
    return r;
  }
  r.startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!s.before_typing.empty()) {
    // Some editors ask the terminal questions at start; let the answers go by.
    t.wait_for([] { return false; }, std::chrono::milliseconds(300));
    t.send(s.before_typing);
    if (!t.wait_for([&] { return s.typing(t.screen()); })) {
      (void)std::fprintf(stderr, "%s: did not start typing\n", s.name.c_str());
      return r;
    }
  }
  // Let whatever the start-up still sends go by.
  t.wait_for([] { return false; }, std::chrono::milliseconds(300));

  std::vector<double> echoes;
  std::vector<double> bytes;
  for (int i = 0; i < letters; ++i) {
    std::string keys(1, static_cast<char>('a' + i % 26));
    char32_t letter = static_cast<char32_t>(keys[0]);
    if (!s.letters.empty()) std::tie(keys, letter) = s.letters[i % s.letters.size()];
    const int row = t.screen().cursor_row();
    const int col = t.screen().cursor_col();
    const std::size_t before = t.output().size();
    const auto sent = Clock::now();
    t.send(keys);
    bool echoed = t.wait_for([&] {
      const Emulator& e = t.screen();
      return e.cursor_row() == row && e.cursor_col() == col + 1 && e.cell(row, col).ch == letter;
    });
    if (!echoed) {
      (void)std::fprintf(stderr, "%s: letter %d not echoed (cursor %d,%d, was %d,%d)\n%s\n",
                         s.name.c_str(), i, t.screen().cursor_row(), t.screen().cursor_col(), row,
                         col, t.screen().row_text(row).c_str());
      return r;
    }
    echoes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    // Anything the program sends after the echo counts for the letter too.
    t.wait_for([] { return false; }, std::chrono::milliseconds(40));
    bytes.push_back(static_cast<double>(t.output().size() - before));
  }
  r.echo_ms = median(echoes);
  r.bytes_per_letter = median(bytes);

  const double cpu_before = cpu_ms(t.pid());
  const auto idle_start = Clock::now();
  t.wait_for([] { return false; }, std::chrono::seconds(idle_seconds));
  r.idle_seconds = std::chrono::duration<double>(Clock::now() - idle_start).count();
  r.idle_cpu_ms = cpu_ms(t.pid()) - cpu_before;
  r.rss_kb = rss_kb(t.pid());
  t.send(s.quit);
  t.wait_exit();
  r.ok = true;
  return r;
}

std::string find_program(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    std::string path = std::string(dir) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  int letters = 60;
  int idle = 3;
  int lines = 100000;
  std::string kelvaro = KELVARO_PROGRAM;
  std::string nano = find_program("nano");
  std::string vim = find_program("vim");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--letters") == 0 && i + 1 < argc) letters = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) idle = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) lines = std::atoi(argv[++i]);
  }

  // Every subject types into a scratch directory of its own.
  std::string tmpl = (std::filesystem::temp_directory_path() / "kelvaro-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  std::filesystem::current_path(tmpl);

  std::vector<Subject> subjects;
  const auto kelvaro_ready = [](const Emulator& e) {
    return e.row_text(24).find("Press [ESC] to Exit") != std::string::npos &&
           e.contains("Welcome to the Kelvaro(tm)");
  };
  subjects.push_back(Subject{"kelvaro", kelvaro, {}, kelvaro_ready, "", nullptr, "\x1b"});
  // e acute, u umlaut, sharp s, n tilde: two bytes each in UTF-8.
  subjects.push_back(Subject{"kelvaro, accented letters (--charset=utf-8)",
                             kelvaro,
                             {"--charset=utf-8"},
                             kelvaro_ready,
                             "",
                             nullptr,
                             "\x1b",
                             {{"\xC3\xA9", U'\u00E9'},
                              {"\xC3\xBC", U'\u00FC'},
                              {"\xC3\x9F", U'\u00DF'},
                              {"\xC3\xB1", U'\u00F1'}}});
  if (!nano.empty())
    subjects.push_back(Subject{"nano",
                               nano,
                               {"--ignorercfiles", "nano.txt"},
                               [](const Emulator& e) { return e.contains("^G Help"); },
                               "",
                               nullptr,
                               "\x18n"});
  if (!vim.empty())
    subjects.push_back(
        Subject{"vim",
                vim,
                {"-u", "NONE", "-i", "NONE", "-N", "vim.txt"},
                [](const Emulator& e) { return e.contains("vim.txt"); },
                "i",
                [](const Emulator& e) { return e.contains("-- INSERT --") && e.cursor_row() == 0; },
                "\x1b:q!\r"});

  std::vector<Result> results;
  results.reserve(subjects.size());
  for (const Subject& s : subjects) results.push_back(measure(s, letters, idle));

  std::printf(
      "| program | bytes per letter | echo (median of %d) | start to first frame | "
      "CPU while idle (%d s) | resident memory |\n",
      letters, idle);
  std::printf("|---|---|---|---|---|---|\n");
  for (const Result& r : results) {
    if (!r.ok) {
      std::printf("| %s | failed | | | | |\n", r.name.c_str());
      continue;
    }
    std::printf("| %s | %.0f | %.2f ms | %.1f ms | %.0f ms | %ld KiB |\n", r.name.c_str(),
                r.bytes_per_letter, r.echo_ms, r.startup_ms, r.idle_cpu_ms, r.rss_kb);
  }
  bool long_ok = true;
  if (lines > 0) {
    const LongSession l = measure_long_session(kelvaro, lines);
    long_ok = l.ok;
    if (l.ok) {
      std::printf(
          "\nkelvaro after %d printed lines of 62 characters, the paper window rolled back to "
          "the oldest kept line and forward again: resident memory %ld KiB (%ld KiB before the "
          "first line, at most %ld KiB)\n",
          lines, l.rss_kb, l.start_kb, l.peak_kb);
    } else {
      std::printf("\nkelvaro after %d printed lines: failed\n", lines);
    }
  }
  std::error_code ec;
  std::filesystem::current_path("/");
  std::filesystem::remove_all(tmpl, ec);
  for (const Result& r : results)
    if (!r.ok) return 1;
  return long_ok ? 0 : 1;
}
