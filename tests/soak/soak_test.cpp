// A long random session on the headless backend: tens of thousands of keys
// and mouse actions across every dialog, with the screen, the printed lines
// and the ruler files checked all along the way.
//
// KELVARO_SOAK_SEED replays a session (the seed is printed when one fails),
// KELVARO_SOAK_KEYS makes it longer or shorter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "app/typewriter.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"
#include "tests/soak/soak_rules.hpp"
#include "tests/soak/soak_user.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/layout.hpp"
#include "tests/support/rulers.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::soak {
namespace {

namespace fs = std::filesystem;
using platform::Cell;
using platform::Screen;
using test::expected_layout;
using test::put_text;
using test::ruler_with;
using test::screen_rows::row_text;

constexpr std::uint64_t kDefaultSeed = 0x4B454C5641524FULL;
// Counts single keys, the keys inside a burst and mouse actions alike. By default 12000 go to the
// keyboard run, and the second run gets what is left.
constexpr long kDefaultKeys = 20000;

// Thrown from inside a wait of the program. A gtest FAIL there would merely return from the
// checking function and let the program run on; the exception unwinds run_program back to go().
struct SoakFailure {
  std::string message;
};

// ---- The screen -------------------------------------------------------------

// The cell screen as where_is and dump read it.
struct CellView {
  // A reference, so a view must not outlive its screen; the callers below build one for a single
  // call.
  const Screen& s;
  [[nodiscard]] std::string text(int row, int col, int n) const { return row_text(s, row, col, n); }
  [[nodiscard]] bool glyph_is(int row, int col, int ch) const { return s.at(row, col).ch == ch; }
  [[nodiscard]] bool in_attr(int row, int col, int n, int attr) const {
    for (int c = col; c < col + n; ++c)
      if (s.at(row, c).attr != attr) return false;
    return true;
  }
  [[nodiscard]] std::string shown_row(int row) const {
    std::string out;
    for (int c = 0; c < platform::kCols; ++c) {
      const int ch = s.at(row, c).ch;
      // Anything unprintable becomes a dot, which keeps one character per column in a dump.
      out += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '.';
    }
    return out;
  }
  [[nodiscard]] static int rows() { return platform::kRows; }
  [[nodiscard]] int cursor_row() const { return s.cursor.row; }
  [[nodiscard]] int cursor_col() const { return s.cursor.col; }
  [[nodiscard]] bool cursor_visible() const { return s.cursor.visible; }
};

bool shows(const Screen& s, int row, int col, const std::string& t, int attr) {
  const CellView view{s};
  const int n = static_cast<int>(t.size());
  return view.text(row, col, n) == t && view.in_attr(row, col, n, attr);
}

Where where_is(const Screen& s) {
  // The CellView argument picks the overload that reads through a view, so this function does not
  // call itself.
  return soak::where_is(CellView{s});
}

std::string dump(const Screen& s) {
  return soak::dump(CellView{s});
}

// ---- Files ------------------------------------------------------------------

std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  // Both ends are inclusive, hence the + 1: "  AB " has a = 2 and its last non-blank at 3, which
  // gives 2 characters.
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// ---- The session ------------------------------------------------------------

// What lasts from one run of the program to the next: the working directory,
// the printer's stream and the ruler files.
struct World {
  fs::path root;
  std::vector<fs::path> dirs;                // the session's own directories
  // Keyed by the path below root with forward slashes, such as "sub/INNER.RUL"; the value is the
  // file's full contents.
  std::map<std::string, std::string> files;  // every file besides the printer's and help's
  std::string printed;                       // what KLVO.PRN must hold
  std::uint64_t seed = 0;
  long keys = 0;  // sent in all runs so far
};

// Plays the user from inside the program's own waits. At each wait it judges what the previous
// action did, against a model made of model_, paper_ and the World, and then sends the next
// action. An action's effect is therefore checked one wait later, with the help of prev_,
// prev_screen_ and prev_action_.
class Session {
 public:
  // The generator is shared by both runs, so the second one depends on how much the first has
  // drawn. A seed replays a session only together with the same key count.
  Session(World& world, Rng& rng, bool mouse, long budget, const char* name)
      : world_(world),
        user_(rng, mouse),
        backend_(platform::HeadlessBackend::Options{.mouse = mouse}),
        budget_(budget),
        name_(name) {
    for (auto& row : paper_) row.assign(80, ' ');
    root_prefix_ = world_.root.generic_string() + "/";
  }

  void go() {
    // Every row gets its own text and the cursor an unusual place, so that a screen given back
    // blank, shifted or with the cursor elsewhere differs from this one at the end.
    Screen before;
    for (int r = 0; r < platform::kRows; ++r)
      put_text(before, r, 0, "shell line " + std::to_string(r) + " before the typewriter", 0x07);
    before.cursor = {20, 7, platform::kUnderlineStart, platform::kUnderlineEnd, true};
    platform::screen() = before;
    backend_.generate([this](const Screen& s) { on_wait(s); });

    int status = -1;
    try {
      status = run_program(backend_);
    } catch (const SoakFailure& f) {
      // FAIL returns from go() at once, so the checks on a normal end below are skipped for a run
      // that was cut off.
      FAIL() << f.message;
    } catch (const platform::ScriptExhausted&) {
      FAIL() << context("the program kept waiting after the session had ended");
    }
    EXPECT_EQ(status, 0) << context("exit status");
    EXPECT_TRUE(ended_) << context("the program ended before Esc in the typing row");
    EXPECT_TRUE(backend_.shut_down());
    EXPECT_TRUE(platform::screen() == before) << context("the screen was not given back");
    (void)std::fprintf(stderr,
                       "soak %s: %ld keys, %ld waits, %ld lines printed, %ld saves, %ld loads\n",
                       name_, sent_, waits_, lines_, saves_, loads_);
    for (const auto& [w, n] : visits_)
      (void)std::fprintf(stderr, "  %ld waits in the %s\n", n, where_name(w));
  }

 private:
  // Does not return, which lets callers go on to use what they have just tested, such as an
  // iterator that is not end().
  [[noreturn]] void fail(const std::string& what, const Screen* now = nullptr) {
    std::string m = context(what);
    m += "\nrecent actions (oldest first):\n";
    for (const std::string& a : log_) m += "  " + a + "\n";
    m += "screen before the last action:\n" + dump(prev_screen_);
    if (now != nullptr) m += "screen now:\n" + dump(*now);
    throw SoakFailure{m};
  }

  std::string context(const std::string& what) const {
    // Twenty digits are enough for the largest 64-bit seed, so 32 bytes hold it with its
    // terminator.
    char seed[32];
    (void)std::snprintf(seed, sizeof seed, "%llu", static_cast<unsigned long long>(world_.seed));
    return std::string("soak run \"") + name_ + "\", seed " + seed +
           " (replay with KELVARO_SOAK_SEED=" + seed + "), after " +
           std::to_string(world_.keys + sent_) + " keys: " + what;
  }

  void on_wait(const Screen& s) {
    ++waits_;
    // ended_ is set just before the last Esc is sent, so any further wait means that the program
    // went on.
    if (ended_) fail("the program did not end after Esc in the typing row", &s);
    const Where w = where_is(s);
    ++visits_[w];
    if (w == Where::unknown) fail("the screen shows none of the program's places", &s);
    // Must come before the other checks: it moves the model on to what the last action should have
    // done. Run after them, a ruler just accepted or a file just saved would be reported as wrong.
    check_step(w, s);
    check_always(s, w);
    if (w == Where::typing) check_typing(s);

    // The user chooses from what the screen shows, not from the model.
    View v;
    v.cursor_row = s.cursor.row;
    v.cursor_col = s.cursor.col;
    v.ruler = row_text(s, 11, 0, 80);
    v.picker_outside = w == Where::picker && picker_dir(s).empty();
    v.insert = platform::cursor_is_block(s.cursor);
    Action a;
    // The budget is looked at before sending, so a burst can overshoot it, and the keys that close
    // the dialogs are counted on top.
    if (sent_ >= budget_) {
      a = User::closing(w);
      if (w == Where::typing) ended_ = true;
      // Bounds the way back to the typing row; a program that stayed in some dialog would
      // otherwise keep the session going without end.
      if (++closing_ > 200) fail("the typing row did not come back while closing", &s);
    } else {
      a = user_.next(w, v);
    }
    send(a);
    // Saved after the checks, so that a failure above still reports the screen on which the last
    // action was sent, next to the screen now.
    prev_ = w;
    prev_screen_ = s;
    prev_action_ = a;
    log_.push_back(std::string(where_name(w)) + ": " + a.describe());
    if (log_.size() > 40) log_.pop_front();
  }

  void send(const Action& a) {
    switch (a.kind) {
      case Action::Kind::key:
        backend_.type(a.key);
        ++sent_;
        break;
      case Action::Kind::burst:
        backend_.type_ahead(a.keys);
        // Each key of a burst counts, although the burst is a single action in the log and is
        // judged at a single wait.
        sent_ += static_cast<long>(a.keys.size());
        break;
      case Action::Kind::move:
        backend_.mouse_move(a.row, a.col);
        ++sent_;
        break;
      case Action::Kind::click:
        backend_.click(a.button);
        ++sent_;
        break;
    }
  }

  // ---- Checks at every wait ----

  void check_always(const Screen& s, Where w) {
    // Built once with a ruler of dashes, since the ruler does not matter to the two rows compared
    // here.
    static const Screen base = expected_layout(std::string(80, '-'));
    for (int r = 23; r <= 24; ++r)
      for (int c = 0; c < 80; ++c)
        if (!(s.at(r, c) == base.at(r, c)))
          fail("row " + std::to_string(r) + " is not the status line and background", &s);

    const std::string global(ruler);
    // Tested before the comparison with the model, because after some picker actions the model is
    // copied from the program. This test is then what still holds the program to a proper ruler.
    if (!is_ruler(global)) fail("the ruler in force is not a ruler: \"" + global + "\"", &s);
    if (global != model_)
      fail("the ruler in force is \"" + global + "\", not \"" + model_ + "\"", &s);
    // The picker's shadow falls on the ruler row.
    const bool shown =
        w == Where::picker ? row_text(s, 11, 0, 80) == global : shows(s, 11, 0, global, 0x4F);
    // While the editor's error box is up, the ruler row still holds the refused text, which is not
    // in force. An error box over the menu gets no such exception.
    const bool over_editor = w == Where::error && error_return_ == Where::editor;
    if (w != Where::editor && w != Where::help && !over_editor && !shown)
      fail("the ruler row does not show the ruler in force", &s);
    check_files(s);
  }

  // No ruler file is ever short or left half written: the directory holds
  // exactly the files expected, each with the expected bytes.
  void check_files(const Screen& s) {
    std::size_t seen = 0;
    std::error_code ec;
    // The error_code overloads do not throw when the walk fails. The loop ends early instead, and
    // the count below comes out short.
    for (auto it = fs::recursive_directory_iterator(world_.root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string rel = it->path().generic_string().substr(root_prefix_.size());
      // The printer's file is compared in check_typing, and the help file is not written by the
      // session's model.
      if (rel == "KLVO.PRN" || rel == "KLVO.HLP") continue;
      ++seen;
      auto want = world_.files.find(rel);
      if (want == world_.files.end()) fail("a file that nobody asked for: " + rel, &s);
      const auto size = it->file_size();
      if (size != want->second.size())
        fail(rel + " holds " + std::to_string(size) + " bytes, not " +
                 std::to_string(want->second.size()),
             &s);
      // Sizes are compared at every wait, contents only on a run's first wait and after a save,
      // since reading all the files tens of thousands of times would be slow.
      if (files_changed_ && test::read_bytes(it->path()) != want->second)
        fail(rel + " does not hold what was saved", &s);
    }
    // Each file counted was found in the map under its own path, so equal counts mean that none is
    // missing.
    if (seen != world_.files.size()) fail("a file has gone", &s);
    files_changed_ = false;
  }

  // ---- What the last action must have done ----

  void expect(Where w, std::initializer_list<Where> ok, const Screen& s, const char* why) {
    for (Where o : ok)
      if (o == w) return;
    fail(std::string(why) + ": the program waits in the " + where_name(w), &s);
  }

  static bool finishing(const Action& a) {
    return a.is(key::kEnter) || a.is(key::kCtrlEnter) || a.is(key::kCtrlR) || a.left_click();
  }
  static bool abandoning(const Action& a) { return a.is(key::kEsc) || a.right_click(); }
  static int quick_select(const Action& a) {
    if (a.kind != Action::Kind::key) return 0;
    // Works on the low byte of the key code and folds capitals: 'L' (0x4C) becomes 'l' (0x6C).
    // Bursts and mouse actions give 0, which matches no menu letter.
    const int c = a.key & 0xFF;
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  }

  // Compares where the program waits now with what the last action, sent in prev_, should have led
  // to. It also updates the model, so it must run exactly once per wait.
  void check_step(Where w, const Screen& s) {
    const Action& a = prev_action_;
    // The first wait of a run: nothing has been sent yet, so prev_action_ means nothing and the
    // one thing to check is the start-up state.
    if (prev_ == Where::unknown) {
      expect(w, {Where::typing}, s, "start-up");
      check_fresh_field(s);
      return;
    }
    // Handled ahead of the switch because F1 opens help from every other place. prev_screen_ is
    // what the window covers, and it is kept until help closes.
    if (prev_ != Where::help && a.is(key::kF1)) {
      expect(w, {Where::help}, s, "F1");
      help_under_ = prev_screen_;
      return;
    }
    switch (prev_) {
      case Where::typing:
        if (a.is(key::kCtrlR)) {
          expect(w, {Where::menu}, s, "Ctrl-R in the typing row");
        } else if (a.is(key::kEnter) || a.is(key::kCtrlEnter) || a.left_click()) {
          expect(w, {Where::typing}, s, "a finished line");
          // Needs prev_screen_ to be still the screen on which the line was finished.
          printed(s);
        } else if (a.is(key::kCtrlL)) {
          // Page eject: a form feed, unless nothing is on the page.
          expect(w, {Where::typing}, s, "Ctrl-L in the typing row");
          if (page_has_lines_) world_.printed += '\f';
          page_has_lines_ = false;
        } else {
          expect(w, {Where::typing}, s, "a key in the typing row");
        }
        break;
      case Where::help:
        // Compares the whole screen, not just the area of the window, and at the moment help
        // closes. While it stays open, only the place is known here.
        if (w != Where::help && !(s == help_under_))
          fail("the screen under the help window did not come back as it was", &s);
        break;
      case Where::editor:
        editor_step(w, s);
        break;
      case Where::error:
        if (a.kind == Action::Kind::move) {
          expect(w, {Where::error}, s, "the mouse moved over the error box");
        } else if (a.is(key::kTab)) {
          expect(w, {Where::error, error_return_}, s, "Tab in the error box");
        } else if (again_) {
          // After a word move in the editor a second box may follow the first. again_ allows for
          // it once and is then cleared.
          expect(w, {error_return_, Where::error}, s, "a key in the error box");
          if (w == Where::error) check_margin_error(s);
          again_ = false;
        } else {
          expect(w, {error_return_}, s, "a key in the error box");
        }
        // (Tab's blanks beyond the one that closed the box are typed into
        // the editor.)
        if (w == Where::editor && !a.is(key::kTab) && (s.cursor.row != 11 || s.cursor.col != 0))
          fail("after the error box the cursor is not on the ruler's first column", &s);
        break;
      case Where::picker:
        picker_step(w, s);
        break;
      case Where::prompt:
        prompt_step(w, s);
        break;
      case Where::menu:
        menu_step(w, s);
        break;
      case Where::unknown:
        break;
    }
  }

  // A letter leads straight to its dialog and can be predicted. The position of the menu bar is
  // not modelled, so Enter, Ctrl-R and a click are allowed to lead to any item's place.
  void menu_step(Where w, const Screen& s) {
    const Action& a = prev_action_;
    const int q = quick_select(a);
    if (abandoning(a) || q == 'x') {
      expect(w, {Where::typing}, s, "Exit");
    } else if (q == 'l') {
      expect(w, {Where::picker}, s, "Load");
    } else if (q == 'e') {
      expect(w, {Where::editor}, s, "Edit");
    } else if (q == 's') {
      expect(w, {Where::prompt}, s, "Save");
    } else if (a.is(key::kEnter) || a.is(key::kCtrlR) || a.left_click()) {
      expect(w, {Where::picker, Where::editor, Where::prompt, Where::typing, Where::menu}, s,
             "an item chosen");
    } else {
      expect(w, {Where::menu}, s, "a key in the menu");
    }
    // Kept for the check on Esc, which has to leave the editor with this same ruler in force.
    if (w == Where::editor) editor_start_ = model_;
    // However the menu was left, the typing row has to start afresh: a blank field with the cursor
    // on the left margin.
    if (w == Where::typing) check_fresh_field(s);
  }

  static const char* margin_message(int n) {
    // A count of 2 would get the last text, but check_margin_error has already failed by then.
    return n == 0   ? "ERROR: No margins defined."
           : n == 1 ? "ERROR: Only one margin defined."
                    : "ERROR: More than two margins defined.";
  }

  // The error box over the editor says what is wrong with the ruler shown
  // under it.
  void check_margin_error(const Screen& s) {
    const std::string field = row_text(s, 11, 0, 80);
    const int n = margins_in(field);
    // The box is right only for a field that passes the column check and still lacks exactly two
    // margins. A refused column has to move the cursor instead of raising a box.
    if (first_refused_column(field) >= 0 || n == 2)
      fail("the editor refused a ruler that its checks let through", &s);
    const char* m = margin_message(n);
    const int len = static_cast<int>(std::strlen(m));
    // The message is centred on column 40: "ERROR: No margins defined." has 26 characters and
    // starts at 21 + 19 - 13 = 27. An odd length is halved downwards, so 31 characters start at
    // 25.
    if (!shows(s, 15, 21 + 19 - len / 2, m, 0x4F))
      fail(std::string("the error box does not say ") + m, &s);
    error_return_ = Where::editor;
  }

  void editor_step(Where w, const Screen& s) {
    const Action& a = prev_action_;
    // Taken from the screen on which the key was pressed, since leaving the editor may redraw the
    // row.
    const std::string field = row_text(prev_screen_, 11, 0, 80);
    if (abandoning(a)) {
      expect(w, {Where::menu}, s, "Esc in the editor");
      if (model_ != editor_start_) fail("Esc in the editor changed the ruler", &s);
    } else if (finishing(a)) {
      // The order matters: a field with both a refused column and a wrong number of margins has to
      // put the cursor on the column, not show the box. A field of blanks gives -1 here and so
      // ends in the box with no margins.
      const int refused = first_refused_column(field);
      if (refused >= 0) {
        expect(w, {Where::editor}, s, "a ruler with a column that its group refuses");
        if (s.cursor.col != refused)
          fail("the cursor is not on the refused column " + std::to_string(refused), &s);
      } else if (margins_in(field) != 2) {
        expect(w, {Where::error}, s, "a ruler without two margins");
        check_margin_error(s);
      } else {
        expect(w, {Where::menu}, s, "a valid ruler");
        // From here on check_always demands this ruler, beginning in this same wait. The other
        // branches leave model_ alone, so the old ruler has to stay in force.
        model_ = field;
      }
    } else {
      // Keys that leave the field (Up, Down, Right on the last column ...)
      // check it as well, and the only field takes the cursor again.
      expect(w, {Where::editor, Where::error}, s, "a key in the editor");
      if (w == Where::error) {
        check_margin_error(s);
        // A word move goes on stepping once the box is gone, and its last
        // step past the field's end checks the field again.
        again_ = a.is(key::kCtrlRight) || a.is(key::kCtrlLeft);
      }
    }
    // Applies to Esc and to an accepted ruler alike.
    if (w == Where::menu)
      for (int c = 0; c < 80; ++c)
        if (!(s.at(12, c) == Cell{' ', 0x1F})) fail("the editor did not blank the typing row", &s);
  }

  // The directory the picker lists, when it is one of the session's own.
  fs::path picker_dir(const Screen& s) const {
    const std::string title = row_text(s, 1, 11, 54);
    const std::size_t a = title.find('/');
    const std::size_t b = title.find("*.RUL");
    if (a == std::string::npos || b == std::string::npos || b < a) return {};
    // The title shows the path in capitals, so it is compared with each known directory in
    // capitals, and the directory is returned as it is really spelt. An empty path means that no
    // known directory matches, which on_wait passes to the user as picker_outside.
    const std::string shown = title.substr(a, b - a);
    for (const fs::path& d : world_.dirs)
      if (upper(d.string() + "/") == shown) return d;
    return {};
  }

  static std::string bar_entry(const Screen& s) {
    for (int r = 2; r <= 9; ++r)
      for (int c = 11; c <= 64; ++c)
        if (s.at(r, c).attr == 0x71) {
          std::string e;
          while (c <= 64 && s.at(r, c).attr == 0x71) e += static_cast<char>(s.at(r, c++).ch);
          return trim(e);
        }
    return "";
  }

  void picker_step(Where w, const Screen& s) {
    const Action& a = prev_action_;
    if (abandoning(a)) {
      expect(w, {Where::menu}, s, "Esc in the picker");
    } else if (a.is(key::kEnter) || a.is(key::kCtrlR)) {
      const std::string entry = bar_entry(prev_screen_);
      const fs::path dir = picker_dir(prev_screen_);
      // Has to come before entry.back(), which is undefined on an empty string.
      if (entry.empty()) fail("the picker shows no bar");
      // A trailing backslash marks a directory; choosing it keeps the picker open and loads
      // nothing.
      if (entry.back() == '\\') {
        expect(w, {Where::picker}, s, "a directory chosen");
        return;
      }
      ++loads_;
      const fs::path file = dir / entry;
      if (!fs::exists(file)) {
        // A name that the picker shows otherwise than it is spelt.
        expect(w, {Where::menu, Where::error}, s, "a file chosen");
        if (w == Where::error) error_return_ = Where::menu;
        // The file cannot be found under the name shown, so its contents cannot be predicted. The
        // model takes over the program's ruler, and check_always still tests that it is one.
        model_ = ruler;
        return;
      }
      // The outcome is worked out from the bytes on disk: a ruler among the first 80 must come
      // into force, and anything else must raise the error box and leave model_ as it was.
      const std::string line = ruler_in_file(test::read_bytes(file));
      if (!line.empty()) {
        expect(w, {Where::menu}, s, "a ruler file chosen");
        model_ = line;
      } else {
        expect(w, {Where::error}, s, "a file that is not a ruler chosen");
        // Centred like the editor's messages: 30 characters, so half of them is 15 and the text
        // starts at column 25.
        if (!shows(s, 15, 21 + 19 - 15, "ERROR: Not a valid ruler file.", 0x4F))
          fail("the error box does not name the bad file", &s);
        error_return_ = Where::menu;
      }
    } else if (a.left_click()) {
      expect(w, {Where::picker, Where::menu, Where::error}, s, "a click in the picker");
      if (w == Where::error) error_return_ = Where::menu;
      if (w == Where::menu) ++loads_;
      // Which entry a click hits is not worked out, so the model follows the program here as well.
      model_ = ruler;
    } else {
      expect(w, {Where::picker}, s, "a key in the picker");
    }
  }

  void prompt_step(Where w, const Screen& s) {
    const Action& a = prev_action_;
    // The name field is 8 columns wide and is read as it stood before the key; blanks around the
    // name do not count.
    const std::string name = trim(row_text(prev_screen_, 4, 45, 8));
    if (abandoning(a)) {
      expect(w, {Where::menu}, s, "Esc in the name prompt");
    } else if (finishing(a)) {
      expect(w, {Where::menu}, s, "a name given");
      // A blank name closes the prompt and must write nothing.
      if (!name.empty()) {
        // Replaces the entry when the name exists already, so saving over a file is expected to
        // leave exactly the 80 columns of the ruler, even where the old file was longer.
        world_.files[name + ".RUL"] = model_;
        // check_files runs later in this same wait and then compares contents, not just sizes.
        files_changed_ = true;
        ++saves_;
      }
    } else {
      expect(w, {Where::prompt}, s, "a key in the name prompt");
    }
  }

  // ---- The typing row ----

  void check_fresh_field(const Screen& s) {
    // m.right is counted from m.left. The field is m.right + 2 columns wide and its last column
    // lies just right of the margin: with left 8 and right 60 it covers columns 8 to 69.
    const Margins m = margins_of(model_);
    if (row_text(s, 12, m.left, m.right + 2) !=
        std::string(static_cast<std::size_t>(m.right) + 2, ' '))
      fail("the new line's field is not empty", &s);
    if (s.cursor.col != m.left) fail("the new line does not start at the left margin", &s);
  }

  void printed(const Screen& s) {
    const Margins m = margins_of(model_);
    // The finished line as it stood before the key; the row on s already belongs to the next line.
    const std::string field = row_text(prev_screen_, 12, m.left, m.right + 2);
    const Printed p = cut(field);
    // The left margin is printed as blanks, and blanks at the end of the text are kept.
    world_.printed += std::string(static_cast<std::size_t>(m.left), ' ') + p.text + "\r\n";
    page_has_lines_ = true;
    ++lines_;
    // The paper moves up by one: row 0 drops off and the new line goes to the bottom, row 10,
    // filled to 80 columns so that the whole row can be compared.
    for (std::size_t r = 0; r + 1 < paper_.size(); ++r) paper_[r] = paper_[r + 1];
    std::string row = std::string(static_cast<std::size_t>(m.left), ' ') + p.text;
    row.resize(80, ' ');
    paper_.back() = row;

    std::string carry = p.carry;
    // Padding the carried word to the full width also proves that nothing else of the old line is
    // left in the field.
    carry.resize(static_cast<std::size_t>(m.right) + 2, ' ');
    if (row_text(s, 12, m.left, m.right + 2) != carry)
      fail("the next line does not start with the carried word \"" + p.carry + "\"", &s);
    if (s.cursor.col != m.left + static_cast<int>(p.carry.size()))
      fail("the cursor is not after the carried word", &s);
  }

  void check_typing(const Screen& s) {
    const Screen want = expected_layout(model_);
    for (int r = 11; r < platform::kRows; ++r) {
      // The row being typed is not predicted key by key; printed() checks it through the line that
      // comes out.
      if (r == 12) continue;
      for (int c = 0; c < platform::kCols; ++c)
        if (!(s.at(r, c) == want.at(r, c)))
          fail("row " + std::to_string(r) + " column " + std::to_string(c) +
                   " differs from the start-up layout",
               &s);
    }
    for (int r = 0; r <= 10; ++r)
      for (int c = 0; c < platform::kCols; ++c) {
        const Cell want_cell{static_cast<std::uint8_t>(
                                 paper_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]),
                             0x1F};
        if (!(s.at(r, c) == want_cell))
          fail("paper row " + std::to_string(r) + " does not show the lines printed", &s);
      }
    const Margins m = margins_of(model_);
    // The cursor may stand on the extra column right of the margin, hence the + 1.
    if (s.cursor.col < m.left || s.cursor.col > m.left + m.right + 1)
      fail("the cursor is outside the typing field", &s);

    // The printer's stream grows by whole lines, each of them leader, text,
    // carriage return, line feed.
    std::error_code ec;
    const auto size = fs::file_size(world_.root / "KLVO.PRN", ec);
    // A file that cannot be sized counts as empty, which is right as long as nothing has been
    // printed.
    const std::size_t have = ec ? 0 : static_cast<std::size_t>(size);
    // The file is read again when its length is wrong or has grown since the last comparison;
    // otherwise the waits between two lines would each read the whole stream.
    if (have != world_.printed.size() || have > checked_printed_) {
      const std::string got = test::read_bytes(world_.root / "KLVO.PRN");
      if (got != world_.printed) {
        std::size_t i = 0;
        while (i < got.size() && i < world_.printed.size() && got[i] == world_.printed[i]) ++i;
        fail("KLVO.PRN differs from the lines printed at byte " + std::to_string(i) + " (" +
                 std::to_string(got.size()) + " bytes, " + std::to_string(world_.printed.size()) +
                 " expected)",
             &s);
      }
      // Reached only when the contents agree, because fail throws.
      checked_printed_ = have;
    }
  }

  World& world_;
  User user_;
  platform::HeadlessBackend backend_;
  long budget_;
  const char* name_;

 public:
  // The ruler that should be in force. Public because a run that starts with a DEFAULT.RUL has to
  // set it before go().
  std::string model_ = test::kBuiltinRuler;
  long sent_ = 0;

 private:
  long waits_ = 0;
  long closing_ = 0;
  long lines_ = 0;
  long saves_ = 0;
  long loads_ = 0;
  bool ended_ = false;
  bool again_ = false;
  bool files_changed_ = true;
  // Starts at 0 in each run, so the second run compares everything the first one printed once
  // more.
  std::size_t checked_printed_ = 0;
  // Also starts false in each run: a Ctrl-L before the second run's first line must add nothing,
  // although the stream already holds lines.
  bool page_has_lines_ = false;  // a line printed since the last form feed
  // unknown doubles as "no wait yet". on_wait fails on an unknown place, so the value is not
  // stored later.
  Where prev_ = Where::unknown;
  Screen prev_screen_;
  Action prev_action_;
  Screen help_under_;
  // The place to which the error box on the screen has to give way: the editor for a bad ruler,
  // the menu for a bad file.
  Where error_return_ = Where::editor;
  std::string editor_start_;
  // Screen rows 0 to 10, the newest line last; all blank at the start of a run.
  std::array<std::string, 11> paper_;
  std::deque<std::string> log_;
  std::string root_prefix_;
  std::map<Where, long> visits_;
};

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    world_.root = root_dir_.emplace("kelvaro-soak").path();
    // The program's files are looked for and written by bare name, so the working directory
    // decides where they go.
    fs::current_path(world_.root);
    ::unsetenv("KLVO_PRINTER");
    ::setenv("KLVO_MOUSE", "0", 1);
  }
  void TearDown() override {
    // Leaves the temporary directory before it is removed.
    fs::current_path(old_dir_);
    root_dir_.reset();
  }

  // Ruler files for the picker, good and bad, here and in a subdirectory.
  void prepare() {
    const fs::path sub = world_.root / "sub";
    const fs::path deeper = sub / "deeper";
    fs::create_directories(deeper);
    // A directory whose name looks like a ruler file's. check_files passes over it, as it is not a
    // regular file.
    fs::create_directories(world_.root / "DIR.RUL");
    world_.dirs = {world_.root, sub, deeper, world_.root / "DIR.RUL"};
    const std::string good1 = ruler_with(5, 60, {10, 15, 20, 30});
    const std::map<std::string, std::string> files = {
        {"GOOD1.RUL", good1},
        {"GOOD2.RUL", ruler_with(0, 40, {8, 16, 24, 32}) + "\r\n"},
        {"TINY.RUL", ruler_with(10, 11)},
        {"mixed.rul", ruler_with(20, 78, {28, 40, 50, 60, 70})},
        {"LONG.RUL", ruler_with(3, 70) + std::string(40, '-')},
        {"BAD1.RUL",
         "M--------1---------2---------3---------4---------5---------6---------7---------8"},
        {"BAD3.RUL", ruler_with(2, 30) + ""},
        {"SHORT.RUL", "M---M"},
        {"EMPTY.RUL", ""},
        {"EDGE.RUL",
         "M--------1---------2---------3---------4---------5---------6---------7---------M"},
        {"CRLF.RUL", "M---M\r\n" + std::string(73, '-')},
        {"NOTES.TXT", "not a ruler\n"},
        {"sub/INNER.RUL", ruler_with(2, 70, {4, 6, 8, 10, 12, 14, 16})},
        {"sub/BROKEN.RUL", ruler_with(0, 50).replace(20, 1, "\r")},
        {"sub/deeper/DEEP.RUL", ruler_with(30, 45, {35, 40})},
    };
    world_.files = files;
    // Adds a third margin to the two at columns 2 and 30. The change is made in world_.files, from
    // which the files are written, so disk and model agree.
    world_.files["BAD3.RUL"][60] = 'M';
    for (const auto& [name, bytes] : world_.files) test::write_bytes(world_.root / name, bytes);
    test::write_bytes(world_.root / "KLVO.HLP", test::read_bytes(KELVARO_BUILT_HELP_FILE));
  }

  std::optional<test::TempDir> root_dir_;
  World world_;
  fs::path old_dir_;
};

TEST_F(Soak, ALongRandomSessionKeepsTheScreenThePrinterAndTheRulerFilesRight) {
  world_.seed = env_number("KELVARO_SOAK_SEED", kDefaultSeed);
  const long keys = static_cast<long>(env_number("KELVARO_SOAK_KEYS", kDefaultKeys));
  (void)std::fprintf(stderr, "soak seed %llu, %ld keys (replay with KELVARO_SOAK_SEED=%llu)\n",
                     static_cast<unsigned long long>(world_.seed), keys,
                     static_cast<unsigned long long>(world_.seed));
  prepare();
  Rng rng(world_.seed);

  // The keyboard alone, from the built-in ruler.
  {
    // Multiplied before it is divided to stay in whole numbers: 20000 * 6 / 10 is 12000.
    Session run(world_, rng, false, keys * 6 / 10, "keyboard");
    run.go();
    // Added only after the run, because context() itself adds sent_ to the keys of earlier runs.
    world_.keys += run.sent_;
  }
  // The second run builds on the files and the printer's stream of the first, so after a failure
  // its checks would only report the same trouble again.
  if (HasFatalFailure() || HasFailure()) return;

  // Keyboard and mouse, from DEFAULT.RUL.
  const std::string start = ruler_with(8, 68, {16, 24, 32, 40, 48});
  // Needed in the model as well as on disk, or check_files would report a file that nobody asked
  // for. It is made only now because the first run has to start without it.
  world_.files["DEFAULT.RUL"] = start;
  test::write_bytes(world_.root / "DEFAULT.RUL", start);
  {
    // Whatever the first run sent beyond its share is taken off this one.
    Session run(world_, rng, true, keys - world_.keys, "keyboard and mouse");
    run.model_ = start;
    run.go();
    world_.keys += run.sent_;
  }
  EXPECT_GE(world_.keys, keys);
  // The last check inside a run comes before the final Esc, so this one covers what is written
  // while the program ends.
  EXPECT_EQ(test::read_bytes(world_.root / "KLVO.PRN"), world_.printed);
}

// The soak's own rules, on cases whose answers are written out by hand.
TEST(SoakRules, TheWordOnTheLastColumnGoesOverAndTheRestIsPrinted) {
  struct Case {
    const char* field;  // twelve columns, the last one just right of the margin
    const char* text;
    const char* carry;
  };
  // What is printed, the carried word and the one blank dropped between them make up the twelve
  // columns: "hello" and "worlds" are 5 + 1 + 6. A word that fills the line drops nothing, 11 + 1.
  const Case cases[] = {
      {"hello world ", "hello world ", ""},  // a blank on the last column
      {"            ", "            ", ""},
      {"hello worlds", "hello", "worlds"},
      {"hello  world", "hello ", "world"},  // the blank before the word only
      {"hello worl x", "hello worl", "x"},
      {"a          b", "a         ", "b"},
      {" bcdefghijkl", "", "bcdefghijkl"},
      {"abcdefghijkl", "abcdefghijk", "l"},  // wider than the line: broken
  };
  for (const Case& c : cases) {
    const Printed p = cut(c.field);
    EXPECT_EQ(p.text, c.text) << '"' << c.field << '"';
    EXPECT_EQ(p.carry, c.carry) << '"' << c.field << '"';
  }
}

TEST(SoakRules, ARulerFileIsItsFirstEightyColumnsWithTwoMargins) {
  const std::string builtin = test::kBuiltinRuler;
  struct Case {
    const char* name;
    std::string bytes;
    std::string ruler;  // "": refused
  };
  // The row with a NUL gives its length of 5 explicitly. Without it the literal would end at the
  // NUL, and the 77 bytes left would be refused for being short, not for the NUL.
  const Case cases[] = {
      {"the built-in ruler", builtin, builtin},
      {"with CR LF", builtin + "\r\n", builtin},
      {"longer", builtin + "--M--", builtin},
      {"one column short", builtin.substr(0, 79), ""},
      {"a line end inside", builtin.substr(0, 40) + "\n" + builtin.substr(40), ""},
      {"a carriage return inside", builtin.substr(0, 79) + "\r", ""},
      {"one margin", "M" + std::string(79, '-'), ""},
      {"three margins", "M--M--M" + std::string(73, '-'), ""},
      {"the second margin on the last column", "M" + std::string(78, '-') + "M", ""},
      {"the second margin on column 78", std::string(10, '-') + "M" + std::string(67, '-') + "M-",
       std::string(10, '-') + "M" + std::string(67, '-') + "M-"},
      {"a NUL inside", std::string("M-\0-M", 5) + std::string(75, '-'), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ruler_in_file(c.bytes), c.ruler) << c.name;
}

TEST(SoakRules, TheEditorTakesOnlyEachColumnsMarks) {
  struct Case {
    int column;
    const char* taken;
    const char* refused;
  };
  // The columns lie on both sides of the label columns, so a table shifted by one would fail. The
  // small 'm' is refused because admits expects letters in capitals.
  const Case cases[] = {
      {0, "M-T", "18 m"}, {1, "M-T", "12"},  {8, "M-T", "1"},  {9, "MT1", "-2 "}, {10, "M-T", "1"},
      {39, "MT4", "-3"},  {69, "MT7", "-8"}, {70, "M-T", "7"}, {78, "M-T", "8"},  {79, "8", "MT-7"},
  };
  for (const Case& c : cases) {
    // Each character of the string is a test of its own, so "18 m" stands for four marks, the
    // blank among them.
    for (const char* ch = c.taken; *ch != '\0'; ++ch)
      EXPECT_TRUE(admits(c.column, *ch)) << c.column << " " << *ch;
    for (const char* ch = c.refused; *ch != '\0'; ++ch)
      EXPECT_FALSE(admits(c.column, *ch)) << c.column << " " << *ch;
  }
}

}  // namespace
}  // namespace kelvaro::soak
