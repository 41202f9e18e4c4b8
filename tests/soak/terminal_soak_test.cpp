// A random session against the real program in a pseudo-terminal: keys and
// mouse reports sent in batches as a terminal sends them, each batch chosen
// from the settled screen; at the end the terminal must be given back as it
// was found.
//
// KELVARO_SOAK_SEED replays a session, KELVARO_SOAK_TERMINAL_KEYS sets its
// length.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "tests/e2e/pty_session.hpp"
#include "tests/soak/soak_rules.hpp"
#include "tests/soak/soak_user.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::soak {
namespace {

namespace fs = std::filesystem;
using testing::PtySession;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint64_t kDefaultSeed = 0x4B454C5641524FULL;
constexpr long kDefaultKeys = 3000;
// Counts actions, not bytes or keys: a burst of many keys takes one of the sixteen places.
constexpr std::size_t kMostInBatch = 16;

// ---- Keys as a terminal sends them -------------------------------------------

std::string sgr_mouse(int button, int row, int col, bool release) {
  // SGR mouse reports count columns and rows from 1 and put the column first, so a press of button
  // 0 at row 12, column 40 becomes "\x1b[<0;41;13M"; a release differs only in its final "m".
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" +
         std::to_string(row + 1) + (release ? "m" : "M");
}

// The bytes of a PC key code, as xterm sends them; nothing for keys that a
// terminal cannot send or that would signal the process group.
std::string bytes_of(std::uint16_t k) {
  static const std::map<std::uint16_t, std::string> named = {
      {key::kEnter, "\r"},
      {key::kCtrlEnter, "\n"},
      {key::kTab, "\t"},
      {key::kShiftTab, "\x1b[Z"},
      {key::kEsc, "\x1b"},
      {key::kCtrlR, "\x12"},
      {key::kF1, "\x1bOP"},
      {0x3C00, "\x1bOQ"},
      {0x4400, "\x1b[21~"},
      {0x8500, "\x1b[23~"},
      {key::kUp, "\x1b[A"},
      {key::kDown, "\x1b[B"},
      {key::kRight, "\x1b[C"},
      {key::kLeft, "\x1b[D"},
      {key::kHome, "\x1b[H"},
      {key::kEnd, "\x1b[F"},
      {key::kPgUp, "\x1b[5~"},
      {key::kPgDn, "\x1b[6~"},
      {key::kIns, "\x1b[2~"},
      {key::kDel, "\x1b[3~"},
      {key::kBackspace, "\x7f"},
      {key::kCtrlBackspace, "\x08"},
      {key::kCtrlT, "\x14"},
      {key::kCtrlU, "\x15"},
      {key::kCtrlY, "\x19"},
      {key::kCtrlLeft, "\x1b[1;5D"},
      {key::kCtrlRight, "\x1b[1;5C"},
      {key::kCtrlHome, "\x1b[1;5H"},
      {key::kCtrlEnd, "\x1b[1;5F"},
  };
  // The table is asked before the low byte is looked at, because Esc would otherwise be dropped
  // below and a code with a zero low byte has no character to send.
  if (auto it = named.find(k); it != named.end()) return it->second;
  // The low byte holds the character, so 0x1E61 and 0x0061 both send "a".
  const int c = k & 0xFF;
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  if (c >= 0x80) return "\xc3\xa9";  // a character the fields do not admit
  // Control characters, but none that the terminal could take for a signal
  // or for flow control.
  if (c != 0 && c != 3 && c != 17 && c != 19 && c != 26 && c != 28 && c != 27)
    return std::string(1, static_cast<char>(c));
  // An empty result still counts as a key in the session; a batch made only of such keys is not
  // sent.
  return "";
}

// ---- The screen -------------------------------------------------------------

// The terminal's screen as where_is and dump read it: characters only.
struct EmulatorView {
  // Only a reference: a view must not outlive its emulator, so the helpers below make one for a
  // single call.
  const testing::Emulator& e;
  [[nodiscard]] std::string text(int row, int col, int n) const { return e.row_text(row, col, n); }
  [[nodiscard]] bool glyph_is(int row, int col, int ch) const {
    // The emulator's cells hold Unicode while callers name glyphs by their code page 437 number,
    // hence the conversion.
    return e.cell(row, col).ch == platform::cp437_to_unicode(static_cast<std::uint8_t>(ch));
  }
  // Colours are not compared here, so a place on the screen has to be recognised by its characters
  // alone.
  [[nodiscard]] static bool in_attr(int /*row*/, int /*col*/, int /*n*/, int /*attr*/) {
    return true;
  }
  [[nodiscard]] std::string shown_row(int row) const { return e.row_text(row); }
  [[nodiscard]] int rows() const { return e.rows(); }
  [[nodiscard]] int cursor_row() const { return e.cursor_row(); }
  [[nodiscard]] int cursor_col() const { return e.cursor_col(); }
  [[nodiscard]] bool cursor_visible() const { return e.cursor_visible(); }
};

Where where_is(const testing::Emulator& e) {
  // The qualified name is needed: plain where_is would find only the overload in this unnamed
  // namespace, which takes an Emulator and not a view.
  return soak::where_is(EmulatorView{e});
}

std::string dump(const testing::Emulator& e) {
  return soak::dump(EmulatorView{e});
}

// Takes a string because the box and shade characters are several bytes long in UTF-8 and do not
// fit the fill constructor of std::string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Rows 13 to 24 while typing: background, welcome box and its shadow (which
// keeps the background's characters), status line.
std::vector<std::string> lower_rows() {
  const std::string shade = "\u2593";
  const std::string inner = "\u2551";
  auto centred = [](const std::string& t, int width) {
    // Both halves round down. "Version 1.0B" has 12 characters, so in 54 columns it gets 27 - 6 =
    // 21 blanks before it, and resize fills the rest. Length is counted in bytes, so the text must
    // be ASCII and no longer than the width.
    const int left = width / 2 - static_cast<int>(t.size()) / 2;
    std::string s(static_cast<std::size_t>(left), ' ');
    s += t;
    s.resize(static_cast<std::size_t>(width), ' ');
    return s;
  };
  // Element 0 is screen row 13, so a caller looks up row r at r - 13. Each box row adds up to 12 +
  // 1 + 54 + 1 + 12 = 80 columns.
  std::vector<std::string> rows;
  for (int r = 13; r <= 15; ++r) rows.push_back(repeat(shade, 80));
  rows.push_back(repeat(shade, 12) + "\u2554" + repeat("\u2550", 54) + "\u2557" +
                 repeat(shade, 12));
  rows.push_back(repeat(shade, 12) + inner + centred("Welcome to the Kelvaro(tm)", 54) + inner +
                 repeat(shade, 12));
  rows.push_back(repeat(shade, 12) + inner + centred("Version 1.0B", 54) + inner +
                 repeat(shade, 12));
  const std::string blank_row =
      repeat(shade, 12) + inner + std::string(54, ' ') + inner + repeat(shade, 12);
  for (int r = 19; r <= 20; ++r) rows.push_back(blank_row);
  rows.push_back(repeat(shade, 12) + "\u255A" + repeat("\u2550", 54) + "\u255D" +
                 repeat(shade, 12));
  for (int r = 22; r <= 23; ++r) rows.push_back(repeat(shade, 80));
  rows.push_back(
      centred("Press [F1] for Help -- Press [Ctrl-R] to Edit Ruler -- Press [ESC] to Exit", 80));
  return rows;
}

// Eighty columns of ruler characters with two margins, the second left of
// the last column.
bool ruler_like(const std::string& r) {
  return is_ruler(r) && r.find_first_not_of("MT-12345678") == std::string::npos;
}

// ---- The printer's stream -----------------------------------------------------

// What is wrong with a printer's stream of the plain typewriter, or nothing:
// lines of leader and text (at most 80 characters) ended by carriage return
// and line feed, and after a line now and then a form feed, where Ctrl-L
// ended the page; a page with nothing on it is never ended. Counts the lines.
std::string stream_fault(const std::string& printed, std::size_t& lines) {
  // Reset first and raised only after a whole good line, so that on a fault it tells how many
  // lines came before it.
  lines = 0;
  const auto at_byte = [](const char* what, std::size_t i) {
    return std::string(what) + " at byte " + std::to_string(i);
  };
  // At the top of each turn the position is just after a line's end or a form feed. For "ab\r\n\f"
  // it goes from 0 to 4, where the form feed is accepted because byte 3 is a line feed, and then
  // to 5.
  for (std::size_t at = 0; at < printed.size();) {
    if (printed[at] == '\f') {
      // A second form feed in a row fails here too, since the byte before it is a form feed and
      // not a line feed.
      if (at == 0 || printed[at - 1] != '\n') return at_byte("a page ended with nothing on it", at);
      ++at;
      continue;
    }
    // The search may run past a stray form feed or line feed; the byte check below then finds it
    // inside the supposed line.
    const std::size_t cr = printed.find('\r', at);
    if (cr == std::string::npos) return at_byte("a printed line without its end", at);
    // The size is tested first, so a carriage return as the very last byte is reported without
    // reading beyond the string.
    if (cr + 1 >= printed.size() || printed[cr + 1] != '\n')
      return at_byte("carriage return without line feed", cr);
    if (cr - at > 80)
      return at_byte(("a line of " + std::to_string(cr - at) + " characters").c_str(), at);
    // Only bytes 32 to 126 pass. A byte from 128 up is refused whether char is signed, when it is
    // negative and below the blank, or unsigned, when it is above '~'.
    for (std::size_t i = at; i < cr; ++i)
      if (printed[i] < ' ' || printed[i] > '~')
        return at_byte(
            ("byte " + std::to_string(static_cast<unsigned char>(printed[i])) + " in a line")
                .c_str(),
            i);
    at = cr + 2;
    ++lines;
  }
  return "";
}

// Checks the checker itself, so that an empty answer in the long session means something. The
// expected line counts of faulty streams are the whole lines before the fault.
TEST(TerminalSoakStream, TakesLinesAndPageEndsAndNothingElse) {
  const std::string line = "  text\r\n";
  const std::string full = std::string(80, 'x') + "\r\n";
  struct Case {
    const char* what;
    std::string stream;
    std::size_t lines;
    const char* fault;  // the start of the fault, or none
  };
  const std::vector<Case> cases = {
      {"nothing printed", "", 0, ""},
      {"lines, one full", line + full + line, 3, ""},
      {"pages ended between lines and at the end", line + "\f" + line + line + "\f", 3, ""},
      {"a page end first", "\f" + line, 0, "a page ended with nothing on it"},
      {"two page ends in a row", line + "\f\f" + line, 1, "a page ended with nothing on it"},
      {"a form feed in a line", "ab\fc\r\n", 0, "byte 12 in a line"},
      {"a line of 81", std::string(81, 'x') + "\r\n", 0, "a line of 81 characters"},
      {"a line without its end", line + "text", 1, "a printed line without its end"},
      {"a bare carriage return", "a\rb\r\n", 0, "carriage return without line feed"},
  };
  for (const Case& c : cases) {
    std::size_t lines = 0;
    const std::string fault = stream_fault(c.stream, lines);
    EXPECT_EQ(fault.substr(0, std::strlen(c.fault)), c.fault) << c.what << ": " << fault;
    // Needed beside the prefix comparison: with no fault expected the prefix is empty and would
    // match whatever message came back.
    EXPECT_EQ(fault.empty(), *c.fault == '\0') << c.what << ": " << fault;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

// ---- The program's state from /proc ----------------------------------------

long bytes_read(pid_t pid) {
  // The file holds pairs of a name and a number; rchar counts the bytes that the process has got
  // from its read calls, from files as well as from the terminal. Without a readable entry the
  // result is -1, which no wait in settle takes as enough.
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = -1;
  while (in >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

bool gone(pid_t pid) {
  const std::string stat = test::read_bytes("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself hold blanks or ")", so the last ")" is
  // the one to count from. In "42 (a b) Z 1" it is at 7 and the state letter at 9. Z is a process
  // that has ended but has not been waited for; an empty file means that it is no longer listed.
  const auto close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() &&
                          (stat[close + 2] == 'Z' || stat[close + 2] == 'X'));
}

// Gives the session a temporary directory of its own as the current directory, with ruler files
// good and bad, and remembers their contents so that the end of the test can tell untouched files
// from written ones.
class TerminalSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    root_ = root_dir_.emplace("kelvaro-tsoak").path();
    fs::current_path(root_);
    fs::create_directories(root_ / "sub");
    dirs_ = {root_, root_ / "sub"};
    // The keys are paths relative to the root with "/" between parts, the same form in which the
    // final check looks files up.
    prepared_ = {
        {"GOOD.RUL",
         "-----M---T1----T----2---T-----3----T----4----T----5-----T---6---------7--M-----8"},
        {"WIDE.RUL",
         "M--------1---------2---------3---------4---------5---------6---------7--------M8"},
        {"BAD.RUL", "M----1"},
        {"sub/INNER.RUL",
         "--M------1-T-------2---T-----3-------T-4---------5---------6-----M---7---------8"},
    };
    for (const auto& [name, bytes] : prepared_) test::write_bytes(root_ / name, bytes);
    test::write_bytes(root_ / "KLVO.HLP", test::read_bytes(KELVARO_BUILT_HELP_FILE));
  }
  void TearDown() override {
    // The process leaves the temporary directory before its owner object is destroyed, so it does
    // not stand in a directory being removed.
    fs::current_path(old_dir_);
    root_dir_.reset();
  }

  // Waits until the program has read everything sent to it (at least `read`
  // bytes in all), sleeps in poll without a time limit, and has written
  // nothing for a moment: the screen then shows what the keys did.
  bool settle(PtySession& t, long read) {
    // Kept outside the predicate, so that a quiet stretch is not forgotten when wait_for calls the
    // predicate again.
    std::optional<Clock::time_point> quiet;
    return t.wait_for([&] {
      // Bounds one call of the predicate to about a second; returning false hands control back to
      // wait_for.
      const auto give_up = Clock::now() + 1s;
      for (;;) {
        pollfd p{t.master_fd(), POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) return false;  // output to read first
        // An ended program counts as settled, which spares a long wait; the session loop then
        // reports the early end at its next turn.
        if (gone(t.pid())) return true;
        // Both halves are needed: a program asleep in poll may not have read the newest bytes yet,
        // and one that has read them may still be working on them.
        const bool idle = t.blocked_in_poll() && bytes_read(t.pid()) >= read;
        if (!idle) {
          // Being busy even once starts the 8 ms of quiet over again.
          quiet.reset();
        } else if (!quiet) {
          quiet = Clock::now();
        } else if (Clock::now() - *quiet >= 8ms) {
          return true;
        }
        if (Clock::now() > give_up) return false;
        (void)::poll(&p, 1, 1);
      }
    });
  }

  // The directory the picker lists, when it is one of the session's own.
  bool picker_outside(const testing::Emulator& e) const {
    const std::string title = e.row_text(1, 11, 54);
    const std::size_t a = title.find('/');
    const std::size_t b = title.find("*.RUL");
    if (a == std::string::npos || b == std::string::npos || b < a) return true;
    const std::string shown = title.substr(a, b - a);
    for (const fs::path& d : dirs_)
      if (upper(d.string() + "/") == shown) return false;
    return true;
  }

  std::optional<test::TempDir> root_dir_;
  fs::path root_;
  fs::path old_dir_;
  std::vector<fs::path> dirs_;
  std::map<std::string, std::string> prepared_;
};

// Whether the program surely still waits in the same place after the action.
bool keeps(Where w, const Action& a) {
  // The answer decides whether one more action may join the batch, as that action is chosen from
  // the screen seen before the batch. A needless false only makes a batch shorter; a wrong true
  // would send keys meant for another place.
  if (a.kind == Action::Kind::move) return true;
  if (a.kind == Action::Kind::burst) return w == Where::typing;
  if (a.is(key::kEsc) || a.is(key::kF1) || a.right_click()) return false;
  if (a.kind == Action::Kind::click) return w == Where::typing || w == Where::help;
  const std::uint16_t k = a.key;
  const int c = k & 0xFF;
  const bool arrow = k == key::kUp || k == key::kDown || k == key::kLeft || k == key::kRight ||
                     k == key::kHome || k == key::kEnd;
  switch (w) {
    case Where::typing:
      // Esc, F1 and right clicks were sorted out above, which leaves Ctrl-R as the one key that
      // ends a batch here.
      return k != key::kCtrlR;
    case Where::help:
      return true;
    case Where::picker:
      return arrow || k == key::kPgUp || k == key::kPgDn || (c >= 0x20 && c < 0x7F);
    case Where::prompt:
      return k != key::kEnter && k != key::kCtrlEnter && k != key::kCtrlR;
    case Where::editor:
      return (c >= 0x20 && c < 0x7F) || k == key::kLeft || k == key::kRight || k == key::kHome ||
             k == key::kEnd || k == key::kIns || k == key::kDel || k == key::kBackspace;
    case Where::menu:
      return arrow;
    default:
      return false;
  }
}

// Each turn of the loop identifies the place on the settled screen, builds a batch for it, sends
// it and waits until the program is quiet again. Once the key budget is spent, closing actions go
// out one at a time until the typing row is reached and the program is ended from there. Then the
// terminal, the printed stream and the ruler files are checked.
TEST_F(TerminalSoak, ARandomSessionInARealTerminalEndsCleanly) {
  const std::uint64_t seed = env_number("KELVARO_SOAK_SEED", kDefaultSeed);
  const long budget = static_cast<long>(env_number("KELVARO_SOAK_TERMINAL_KEYS", kDefaultKeys));
  (void)std::fprintf(
      stderr, "terminal soak seed %llu, %ld keys (replay with KELVARO_SOAK_SEED=%llu)\n",
      static_cast<unsigned long long>(seed), budget, static_cast<unsigned long long>(seed));
  char seed_text[32];
  (void)std::snprintf(seed_text, sizeof seed_text, "%llu", static_cast<unsigned long long>(seed));
  const std::string replay =
      std::string("seed ") + seed_text + " (replay with KELVARO_SOAK_SEED=" + seed_text + ")";

  Rng rng(seed);
  User user(rng, true);
  PtySession t(testing::with_env({"KLVO_PRINTER=", "KLVO_MOUSE=1"}));
  // The cursor is set to row 17, column 9, and the rows are saved before the program starts; the
  // checks after its exit compare with exactly these.
  const std::string shell = testing::filled_screen(25, 80, 17, 9);
  t.prefill(shell);
  std::vector<std::string> before;
  before.reserve(25);
  for (int r = 0; r < 25; ++r) before.push_back(t.screen().row_text(r));
  t.start(KELVARO_PROGRAM);
  // The status text alone is not enough, because it can be on the screen before the cursor has
  // reached the typing row.
  ASSERT_TRUE(t.wait_for([&] {
    return t.screen().contains("Press [ESC] to Exit") && t.screen().cursor_row() == 12;
  })) << t.output();
  ASSERT_TRUE(settle(t, 0)) << replay << ": the program did not settle after start-up";

  const std::vector<std::string> lower = lower_rows();
  long sent = 0;
  long batches = 0;
  int closing = 0;
  // Clicks go out at the last position reported by a move, so the pointer is followed here, from
  // an assumed start in the middle of the typing row.
  int pointer_row = 12;
  int pointer_col = 40;
  std::optional<Action> held;  // an Esc that waits to be the first of a batch
  Where held_where = Where::unknown;
  std::map<Where, long> visits;
  bool ended = false;
  const auto start = Clock::now();

  while (!ended) {
    const testing::Emulator& e = t.screen();
    ASSERT_FALSE(gone(t.pid())) << replay << ": the program ended after " << sent << " keys\n"
                                << dump(e);
    const Where w = where_is(e);
    ++visits[w];
    ASSERT_NE(w, Where::unknown) << replay << ", after " << sent
                                 << " keys: the screen shows none of the program's places\n"
                                 << dump(e);
    // While typing, only the rows above the ruler, the ruler and the typing row may differ from
    // the start; everything from row 13 down must match character for character.
    if (w == Where::typing) {
      for (int r = 13; r <= 24; ++r)
        ASSERT_EQ(e.row_text(r), lower[static_cast<std::size_t>(r - 13)])
            << replay << ", after " << sent << " keys: row " << r << " is not the start-up layout\n"
            << dump(e);
      ASSERT_TRUE(ruler_like(e.row_text(11)))
          << replay << ", after " << sent << " keys: the ruler row shows no ruler\n"
          << dump(e);
    }

    View v;
    v.cursor_row = e.cursor_row();
    v.cursor_col = e.cursor_col();
    v.ruler = e.row_text(11);
    v.picker_outside = w == Where::picker && picker_outside(e);
    v.insert = e.cursor_shape() == 1;

    std::string bytes;
    std::size_t in_batch = 0;
    // A held action belongs to the place it was chosen for. If the keys sent before it led
    // elsewhere, it is dropped.
    if (held && held_where == w) {
      bytes = bytes_of(held->key);
      ++in_batch;
    }
    held.reset();
    // The first half lets a batch have one action even when the budget is spent, and the second
    // then stops it, so every closing step is chosen from a fresh screen.
    while (in_batch == 0 || (in_batch < kMostInBatch && sent < budget)) {
      Action a;
      if (sent >= budget) {
        a = User::closing(w);
        ASSERT_LT(++closing, 300) << replay << ": the typing row did not come back\n" << dump(e);
      } else {
        a = user.next(w, v);
      }
      const bool escape = a.is(key::kEsc) || a.right_click();
      if (escape && in_batch > 0) {
        // Esc only begins a batch, and only if the place is still the same
        // then: the terminal would read it with the keys before it.
        held = a;
        held_where = w;
        break;
      }
      // With the budget spent and the typing row showing, this closing action is the last one of
      // the session.
      if (sent >= budget && w == Where::typing) ended = true;
      ++sent;
      ++in_batch;
      switch (a.kind) {
        case Action::Kind::key:
          bytes += bytes_of(a.key);
          break;
        case Action::Kind::burst:
          for (std::uint16_t k : a.keys) bytes += bytes_of(k);
          // The burst was already counted as one key above, so a burst of five adds 1 + 4.
          sent += static_cast<long>(a.keys.size()) - 1;
          break;
        case Action::Kind::move:
          pointer_row = a.row;
          pointer_col = a.col;
          // Button code 35 is xterm's report of motion with no button held: 32 for motion plus 3
          // for none.
          bytes += sgr_mouse(35, a.row, a.col, false);
          break;
        case Action::Kind::click: {
          const int b = a.button == 0 ? 0 : 2;
          bytes += sgr_mouse(b, pointer_row, pointer_col, false);
          bytes += sgr_mouse(b, pointer_row, pointer_col, true);
          break;
        }
      }
      // The batch stops where the next choice could no longer rely on the screen seen at its
      // start.
      if (ended || escape || !keeps(w, a)) break;
    }
    if (bytes.empty()) continue;
    ++batches;
    // Taken before sending: the program may read at once, and a count taken afterwards could
    // already include these bytes and set a goal that is never reached. With 5000 bytes read and 6
    // to send, settle waits for 5006.
    const long read_before = bytes_read(t.pid());
    t.send(bytes);
    // After the closing action the program is expected to exit, so it is waited for below and not
    // asked to settle.
    if (ended) break;
    ASSERT_TRUE(settle(t, read_before + static_cast<long>(bytes.size())))
        << replay << ", after " << sent << " keys: the program did not settle\n"
        << dump(t.screen());
  }

  const auto status = t.wait_exit();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  (void)std::fprintf(stderr, "terminal soak: %ld keys in %ld batches, %lld ms\n", sent, batches,
                     static_cast<long long>(took.count()));
  for (const auto& [w, n] : visits)
    (void)std::fprintf(stderr, "  %ld batches from the %s\n", n, where_name(w));
  // Asserted only after the counts are printed, so that a session that hangs still leaves its
  // figures in the log.
  ASSERT_TRUE(status.has_value()) << replay << ": the program did not end after Esc\n"
                                  << dump(t.screen());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << replay << ": wait status " << *status;

  // The terminal as it was found: main screen with what it showed, the
  // cursor where it was and visible, every mode turned on turned off again.
  const testing::Emulator& e = t.screen();
  EXPECT_TRUE(e.entered_alt_screen());
  EXPECT_FALSE(e.alt_screen());
  EXPECT_TRUE(e.cursor_visible());
  EXPECT_EQ(e.cursor_row(), 17);
  EXPECT_EQ(e.cursor_col(), 9);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(e.row_text(r), before[static_cast<std::size_t>(r)]) << r;
  const std::string& out = t.output();
  const auto last = [&](const std::string& s) { return out.rfind(s); };
  // In xterm's numbering these are reports of all mouse motion, SGR mouse coordinates, bracketed
  // paste and the alternate screen.
  for (const char* mode : {"1003", "1006", "2004", "1049"}) {
    const std::string on = std::string("\x1b[?") + mode + "h";
    const std::string off = std::string("\x1b[?") + mode + "l";
    if (last(on) == std::string::npos) continue;
    // npos is the largest size_t, so the comparison of positions below would pass for a mode that
    // was never turned off; this check catches that case.
    EXPECT_NE(last(off), std::string::npos) << "mode " << mode << " left on";
    EXPECT_GT(last(off), last(on)) << "mode " << mode << " turned on again last";
  }
  // The loop passes over modes that were never turned on, so without this the mouse part could
  // pass with nothing tested.
  EXPECT_NE(last("\x1b[?1003h"), std::string::npos) << "the mouse was never turned on";
  // "\x1b[>1u" pushes keyboard flags and "\x1b[<u" pops them; the pop is required only if there
  // was a push.
  if (last("\x1b[>1u") != std::string::npos) {
    EXPECT_NE(last("\x1b[<u"), std::string::npos) << "the kitty keyboard flags were not popped";
    EXPECT_GT(last("\x1b[<u"), last("\x1b[>1u"));
  }
  if (last("\x1b[?25l") != std::string::npos) {
    EXPECT_NE(last("\x1b[?25h"), std::string::npos);
    EXPECT_GT(last("\x1b[?25h"), last("\x1b[?25l"));
  }
  const termios now = t.terminal_modes();
  const termios& was = t.initial_modes();
  // Line mode and echo are tested by themselves, because equality with the first modes would also
  // hold for a terminal that had begun without them.
  EXPECT_TRUE((now.c_lflag & ICANON) != 0 && (now.c_lflag & ECHO) != 0);
  EXPECT_EQ(now.c_lflag, was.c_lflag);
  EXPECT_EQ(now.c_iflag, was.c_iflag);
  EXPECT_EQ(now.c_oflag, was.c_oflag);

  // Printed lines and page ends; ruler files that the program wrote are
  // whole.
  std::size_t lines = 0;
  // If nothing was printed and the file does not exist, read_bytes gives an empty string, which
  // counts as a faultless stream of 0 lines.
  EXPECT_EQ(stream_fault(test::read_bytes(root_ / "KLVO.PRN"), lines), "") << replay;
  (void)std::fprintf(stderr, "  %zu lines printed\n", lines);
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = entry.path().generic_string().substr(root_.generic_string().size() + 1);
    if (rel == "KLVO.PRN" || rel == "KLVO.HLP") continue;
    const std::string bytes = test::read_bytes(entry.path());
    auto prepared = prepared_.find(rel);
    // Prepared files left as they were are passed over first; BAD.RUL is no whole ruler and is
    // accepted only in this way.
    if (prepared != prepared_.end() && prepared->second == bytes) continue;
    // The length test also keeps the subtraction from wrapping round for names shorter than the
    // extension.
    EXPECT_TRUE(rel.size() > 4 && rel.substr(rel.size() - 4) == ".RUL") << "stray file " << rel;
    EXPECT_TRUE(ruler_like(bytes)) << rel << " holds \"" << bytes << "\"";
  }
}

}  // namespace
}  // namespace kelvaro::soak
