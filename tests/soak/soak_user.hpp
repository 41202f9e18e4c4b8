// The random user of the soak tests: told where the program waits for a key,
// it chooses the next key or mouse action, as a person trying everything
// would, from a seed that makes the whole session repeatable.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/keycodes.hpp"
#include "tests/support/scan_code_table.hpp"

namespace kelvaro::soak {

// A small generator of its own (splitmix64), so that a seed gives the same
// session with every compiler and standard library.
class Rng {
 public:
  // Equal seeds give equal sequences, and seed 0 is as good as another, since the state is
  // advanced before it is mixed.
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // The state moves by a fixed odd step, so it runs through all 64-bit values before one repeats;
  // the shifts and multiplications only scramble the copy that is returned. Unsigned overflow
  // wraps by definition, which keeps the result the same on every platform.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be positive: zero would divide by zero. The remainder favours small
  // values by an amount too tiny to matter for the ranges used here.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included, so between(2, 9) calls below(8) and adds 2. lo must not exceed hi.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // below(100) gives 0 to 99, so 0 is never true and 100 always is. Every call uses up one number
  // of the sequence, whatever the outcome.
  bool percent(int p) { return below(100) < p; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    // The vector must not be empty. The result refers into it, so a caller that passes a temporary
    // has to copy the value within the same expression, as the callers below do.
    return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
  }

 private:
  std::uint64_t state_;
};

// A number from the environment (a seed, a length), or the fallback.
inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as not set.
  if (v == nullptr || *v == '\0') return fallback;
  // Base 0 lets the text choose its base: 0x1F is hexadecimal and 010 is octal, giving 8. Text
  // that does not begin with a number gives 0, not the fallback.
  return std::strtoull(v, nullptr, 0);
}

// ASCII letters made upper case, as the picker shows names.
inline std::string upper(std::string s) {
  // Only the 26 ASCII letters change, whatever the locale; other bytes pass through as they are.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Where the program waits for a key, told from the screen.
enum class Where { typing, menu, editor, picker, prompt, error, help, unknown };

inline const char* where_name(Where w) {
  // There is no default label, so a compiler that checks switches over enums can point out a place
  // added without a name.
  switch (w) {
    case Where::typing:
      return "typing row";
    case Where::menu:
      return "ruler menu";
    case Where::editor:
      return "ruler editor";
    case Where::picker:
      return "file picker";
    case Where::prompt:
      return "name prompt";
    case Where::error:
      return "error box";
    case Where::help:
      return "help window";
    case Where::unknown:
      break;
  }
  return "unknown screen";
}

// Where the program waits, told from what a screen shows. `view` gives the
// text of `n` cells of a row from a column on (text), whether a cell holds a
// code page 437 character (glyph_is), whether cells are in an attribute
// (in_attr: the headless screen knows; a terminal's emulator takes any), and
// the cursor.
template <class View>
Where where_is(const View& view) {
  const auto shows = [&view](int row, int col, const std::string& t, int attr) {
    const int n = static_cast<int>(t.size());
    return view.text(row, col, n) == t && view.in_attr(row, col, n, attr);
  };
  const auto cell = [&view](int row, int col, int ch, int attr) {
    return view.glyph_is(row, col, ch) && view.in_attr(row, col, 1, attr);
  };
  if (shows(3, 36, "[ Help ]", 0x4E)) return Where::help;
  if (shows(16, 27, "Press any key to continue.", 0x4F)) return Where::error;
  if (cell(1, 10, 0xC9, 0x1F) && cell(10, 65, 0xBC, 0x1F)) return Where::picker;
  if (shows(4, 27, "Enter ruler name:", 0x4F)) return Where::prompt;
  if (cell(3, 27, 0xBA, 0x03) && view.text(3, 29, 22) == "Load an existing ruler")
    return Where::menu;
  if (view.cursor_visible() && view.cursor_row() == 11) return Where::editor;
  if (view.cursor_visible() && view.cursor_row() == 12) return Where::typing;
  return Where::unknown;
}

// The screen for a failure's message: each row numbered (shown_row: what a
// person sees of it), then the cursor.
template <class View>
std::string dump(const View& view) {
  std::string out;
  for (int r = 0; r < view.rows(); ++r) {
    char head[16];
    (void)std::snprintf(head, sizeof head, "%2d |", r);
    out += head + view.shown_row(r) + "|\n";
  }
  out += "cursor " + std::to_string(view.cursor_row()) + "," + std::to_string(view.cursor_col()) +
         (view.cursor_visible() ? " shown" : " hidden") + "\n";
  return out;
}

namespace key {
using namespace kelvaro::platform::keys;
}  // namespace key

// The key that types a character on the keyboard: the US keyboard's scan code
// from the table written out by hand, and the character.
inline std::uint16_t typed(int c) {
  // Built at the first call and shared by all later ones.
  static const std::array<int, 128> scan_codes = test::us_scan_codes();
  // The range check comes before the lookup; a character outside ASCII gets scan code 0.
  const int scan = c >= 0 && c < 128 ? scan_codes.at(static_cast<std::size_t>(c)) : 0;
  // The scan code goes in the high byte and the character in the low one: scan code 0x1E with 'a'
  // (0x61) makes 0x1E61.
  return static_cast<std::uint16_t>(scan << 8 | (c & 0xFF));
}

// One step of the session. The kind decides which of the other fields count; the rest keep their
// defaults and mean nothing.
struct Action {
  enum class Kind { key, burst, move, click };
  Kind kind = Kind::key;
  std::uint16_t key = 0;
  std::vector<std::uint16_t> keys;  // a burst: typed together
  int row = 0;                      // move: where the pointer goes
  int col = 0;
  int button = 0;  // click: 0 left, 1 right

  static Action press(std::uint16_t k) {
    Action a;
    a.key = k;
    return a;
  }
  static Action move(int row, int col) {
    Action a;
    a.kind = Kind::move;
    a.row = row;
    a.col = col;
    return a;
  }
  static Action click(int button) {
    Action a;
    a.kind = Kind::click;
    a.button = button;
    return a;
  }
  // A burst never matches, even if the key is among those it holds.
  [[nodiscard]] bool is(std::uint16_t k) const { return kind == Kind::key && key == k; }
  [[nodiscard]] bool left_click() const { return kind == Kind::click && button == 0; }
  [[nodiscard]] bool right_click() const { return kind == Kind::click && button == 1; }

  [[nodiscard]] std::string describe() const {
    char buf[64];
    switch (kind) {
      case Kind::key:
        (void)std::snprintf(buf, sizeof buf, "key %04X", key);
        return buf;
      case Kind::burst: {
        std::string s = "burst \"";
        // Only the character in the low byte is shown; the scan code is dropped.
        for (std::uint16_t k : keys) s += static_cast<char>(k & 0xFF);
        return s + "\"";
      }
      case Kind::move:
        (void)std::snprintf(buf, sizeof buf, "mouse to %d,%d", row, col);
        return buf;
      case Kind::click:
        return button == 0 ? "left click" : "right click";
    }
    return "?";
  }
};

// What the user sees besides where the program waits.
struct View {
  int cursor_row = 0;
  int cursor_col = 0;
  std::string ruler;            // the ruler in force, 80 columns
  bool picker_outside = false;  // the picker lists a directory not of the session
  bool insert = false;          // the block cursor of insert mode
};

// The margins of a ruler: the first M and the distance to the second.
struct Margins {
  int left = 0;
  // A distance from left, not a column. The defaults put the margins at columns 0 and 78.
  int right = 78;
};

// With M at columns 5 and 70 this gives left 5 and right 65. Without an M both defaults stay; with
// a single one only left is set and right stays 78. A third M and later ones are ignored.
inline Margins margins_of(const std::string& ruler) {
  Margins m;
  const std::size_t first = ruler.find('M');
  if (first == std::string::npos) return m;
  const std::size_t second = ruler.find('M', first + 1);
  m.left = static_cast<int>(first);
  if (second != std::string::npos) m.right = static_cast<int>(second - first);
  return m;
}

// A ruler the editor accepts: two margins, tab stops, the column labels.
inline std::string random_ruler(Rng& rng, int margins) {
  // The order of writing matters from here on: dashes, then labels, then tab stops, then margins,
  // each overwriting what was there. A tab stop or margin may therefore hide a label, but no tab
  // stop can hide a margin.
  std::string r(80, '-');
  // Column 9 gets '1', column 19 gets '2', and so on to '7' at column 69.
  for (int c = 9; c < 79; c += 10) r[static_cast<std::size_t>(c)] = static_cast<char>('1' + c / 10);
  // Every later step stays below column 79, so this label is always there.
  r[79] = '8';
  for (int c = rng.between(1, 9); c < 79; c += rng.between(2, 12))
    r[static_cast<std::size_t>(c)] = 'T';
  std::vector<int> ms;
  if (margins == 2) {
    // Mostly wide lines, now and then narrow ones.
    const int left = rng.percent(50) ? rng.between(0, 12) : rng.between(0, 76);
    // A wide line needs left at 48 or less to leave room for 30 columns. Further right the second
    // draw is skipped and the narrow range is used.
    const bool wide = left + 30 <= 78 && rng.percent(60);
    // Right is at least one column past left, so the two margins never coincide. Left is at most
    // 76, which keeps the range from being empty.
    const int right = wide ? rng.between(left + 30, 78) : rng.between(left + 1, 78);
    ms = {left, right};
  } else {
    // Columns are drawn independently here and may repeat; repeats are made up for below.
    for (int i = 0; i < margins; ++i) ms.push_back(rng.between(0, 78));
  }
  for (int c : ms) r[static_cast<std::size_t>(c)] = 'M';
  // Margins that fell on the same column: more of them elsewhere.
  if (margins > 2) {
    // Draws of 5, 5 and 40 for three margins leave only two on the ruler. The count finds 2, and
    // the loop turns the first column without an M, here column 0, into the third.
    int n = 0;
    for (char ch : r) n += ch == 'M';
    for (int c = 0; n < margins && c < 79; ++c) {
      if (r[static_cast<std::size_t>(c)] != 'M') {
        r[static_cast<std::size_t>(c)] = 'M';
        ++n;
      }
    }
  }
  return r;
}

// Chooses actions in two ways: a queue planned on arrival at a place is played first, and once it
// is empty each action is drawn at random from that place's own method. All draws come from one
// generator, so adding, removing or reordering a draw changes the rest of the session for every
// seed.
class User {
 public:
  // The generator is kept by reference and must outlive the user. Anything else drawing from it
  // shifts the user's choices too.
  User(Rng& rng, bool mouse) : rng_(rng), mouse_(mouse) {}

  // The next action where the program waits.
  Action next(Where w, const View& v) {
    // A place counts as entered when it differs from the one in the previous call, so a plan is
    // made once per visit and not for each key.
    const bool entered = w != last_;
    last_ = w;
    // Keys planned for one place must not reach another. If an error box interrupts a half-typed
    // ruler, the rest of the ruler is dropped, and coming back to the editor makes a new plan.
    if (w != plan_where_) plan_.clear();
    if (entered) plan_for(w, v);
    if (!plan_.empty()) {
      Action a = plan_.front();
      plan_.pop_front();
      return a;
    }
    switch (w) {
      case Where::typing:
        return typing(v);
      case Where::menu:
        return menu();
      case Where::editor:
        return editor(v);
      case Where::picker:
        return picker(v);
      case Where::prompt:
        return prompt();
      case Where::error:
        return error_box();
      case Where::help:
        return help();
      case Where::unknown:
        break;
    }
    // A screen that was not recognised gets Esc, without a draw.
    return Action::press(key::kEsc);
  }

  // The way back to the typing row, and out of the program from there.
  static Action closing(Where w) {
    // Draws nothing from the generator, so it can be called without disturbing the sequence.
    return Action::press(w == Where::error ? key::kEnter : key::kEsc);
  }

 private:
  std::uint16_t letter() {
    // The letter is drawn before its case; swapping the two would change what a seed means.
    const int c = rng_.below(26);
    return typed(rng_.percent(85) ? 'a' + c : 'A' + c);
  }

  std::uint16_t text_key() {
    // When the word is used up, a space is typed and the length of the next word is drawn. About 3
    // words in 100 have 20 to 90 characters, enough to outgrow many lines.
    if (word_left_ <= 0) {
      word_left_ = rng_.percent(3) ? rng_.between(20, 90) : rng_.between(1, 11);
      return typed(' ');
    }
    --word_left_;
    // Punctuation and digits take a place within the word, so they count towards its length.
    if (rng_.percent(8))
      return typed(
          rng_.pick(std::vector<int>{'.', ',', '!', '?', '-', '\'', '(', ')', '0', '7', '~', '@'}));
    return letter();
  }

  // The keys that edit a line, from the form reader's commands.
  std::uint16_t editing_key() {
    // Repeated entries are weights: Backspace fills 3 of the 25 places and so comes up 12% of the
    // time, while Home gets 4%.
    static const std::vector<std::uint16_t> keys = {
        key::kBackspace, key::kBackspace, key::kBackspace, key::kDel,       key::kDel,
        key::kIns,       key::kLeft,      key::kLeft,      key::kRight,     key::kRight,
        key::kHome,      key::kEnd,       key::kCtrlLeft,  key::kCtrlRight, key::kCtrlBackspace,
        key::kCtrlT,     key::kCtrlU,     key::kCtrlY,     key::kUp,        key::kDown,
        key::kShiftTab,  key::kCtrlHome,  key::kCtrlEnd,   key::kTab,       key::kTab};
    return rng_.pick(keys);
  }

  // Keys that mean nothing where they are typed.
  std::uint16_t stray_key() {
    const int r = rng_.below(4);
    if (r == 0)
      return static_cast<std::uint16_t>(0x8000 + rng_.between(0x80, 0xFE));  // no such character
    if (r == 1) {
      // Control codes from 1 to 26 without 8, 9, 13, 18, 20, 21 and 25, which are Backspace, Tab,
      // Enter and Ctrl with R, T, U and Y; those are pressed on purpose elsewhere.
      static const std::vector<int> ctrl = {1,  2,  3,  4,  5,  6,  7,  10, 11, 12,
                                            14, 15, 16, 17, 19, 22, 23, 24, 26};
      return typed(rng_.pick(ctrl));
    }
    if (r == 2)
      return rng_.pick(
          std::vector<std::uint16_t>{0x3C00, 0x4400, 0x8500, key::kIns, key::kShiftTab});
    return letter();
  }

  // The pointer to a cell of the rectangle; the row is drawn first, so that
  // a seed means the same with every compiler.
  Action move_within(int top, int bottom, int left, int right) {
    // Drawn in separate statements because C++ does not fix the order in which the arguments of a
    // call are evaluated. All four bounds are included.
    const int row = rng_.between(top, bottom);
    const int col = rng_.between(left, right);
    return Action::move(row, col);
  }

  Action mouse_somewhere() {
    // Half the moves go anywhere on a screen of 25 rows and 80 columns, the other half to a small
    // area in its middle.
    if (rng_.percent(50)) return move_within(0, 24, 0, 79);
    return move_within(9, 15, 32, 48);
  }

  Action typing(const View& v) {
    const Margins m = margins_of(v.ruler);
    // The column just past the right margin. With M at 5 and 70 this is 5 + 65 + 1 = 71; with the
    // default margins it is 79.
    const int last = m.left + m.right + 1;
    const bool at_end = v.cursor_col >= last;
    // One draw in 1000 picks the branch, and each limit below is cumulative: a branch's share is
    // its limit less the one before, so Ctrl+R gets 18 in 1000 and F1 gets 9.
    const int r = rng_.below(1000);
    // Without a mouse, draws from 950 up are not lost: they fall through to ordinary typing.
    if (mouse_ && r >= 950) {
      if (r < 958) {
        // A left click starts a new line's state just as Enter does.
        new_line();
        return Action::click(0);
      }
      return mouse_somewhere();
    }
    if (r < 70) {
      if (r < 18) return Action::press(key::kCtrlR);
      if (r < 27) return Action::press(key::kF1);
      if (r < 40) return Action::press(key::kTab);
      if (r < 52) {
        Action a;
        a.kind = Action::Kind::burst;
        // Two to nine letters and a space, delivered as one action. The count is drawn once, when
        // the loop starts, and word_left_ is left alone.
        for (int i = rng_.between(2, 9); i > 0; --i) a.keys.push_back(letter());
        a.keys.push_back(typed(' '));
        return a;
      }
      if (r < 58) return Action::press(key::kCtrlEnter);
      return Action::press(stray_key());
    }
    if (long_line_) {
      // A long line gets Enter from here only once the cursor has passed the right margin, and
      // then only 45% of the time, so typing often runs on beyond it.
      if (at_end && rng_.percent(45)) return enter();
      if (rng_.percent(90)) return Action::press(text_key());
      return Action::press(editing_key());
    }
    // Other lines may end at any point: an 8% chance at each of these draws makes most of them
    // short.
    if (rng_.percent(8)) return enter();
    if (rng_.percent(80)) return Action::press(text_key());
    return Action::press(editing_key());
  }

  void new_line() {
    long_line_ = rng_.percent(50);
    // A length of 0 makes the first text key of the new line a space.
    word_left_ = rng_.between(0, 8);
  }
  Action enter() {
    new_line();
    return Action::press(key::kEnter);
  }

  Action menu() {
    // The chance is drawn only when there is a mouse, here and in the other places, so one seed
    // gives different sessions with and without it.
    if (mouse_ && rng_.percent(12)) {
      const int r = rng_.below(10);
      if (r < 4) return move_within(2, 7, 26, 53);
      if (r < 8) return Action::click(0);
      return Action::click(1);
    }
    // Limits are cumulative, as in typing(): up to 46 after 30 gives the letter l 16%, and the
    // draws from 94 up leave 6% for stray keys.
    const int r = rng_.below(100);
    if (r < 30)
      return Action::press(rng_.pick(std::vector<std::uint16_t>{
          key::kUp, key::kDown, key::kDown, key::kHome, key::kEnd, key::kLeft, key::kRight}));
    if (r < 46) return Action::press(typed(rng_.percent(50) ? 'l' : 'L'));
    if (r < 53) return Action::press(typed(rng_.percent(50) ? 'e' : 'E'));
    if (r < 67) return Action::press(typed(rng_.percent(50) ? 's' : 'S'));
    if (r < 73) return Action::press(typed(rng_.percent(50) ? 'x' : 'X'));
    if (r < 79) return Action::press(key::kEsc);
    if (r < 88) return Action::press(key::kEnter);
    if (r < 91) return Action::press(key::kF1);
    if (r < 93) return Action::press(key::kCtrlR);
    if (r < 94) return Action::press(key::kTab);
    return Action::press(stray_key());
  }

  // Runs once on each arrival. It may leave the queue empty, and then the place's random method
  // acts from the first key on.
  void plan_for(Where w, const View& v) {
    plan_where_ = w;
    plan_.clear();
    if (w == Where::editor) {
      // Of 100 visits about 25 edit at random, 8 leave at once, 45 type a ruler with two margins
      // and 22 one with 0, 1, 3 or 4.
      const int r = rng_.below(100);
      if (r < 25) {
        editor_left_ = rng_.between(5, 40);  // edit at random for a while
        return;
      }
      if (r < 33) {
        plan_.push_back(Action::press(key::kEsc));
        return;
      }
      plan_ruler(v, r < 78 ? 2 : rng_.pick(std::vector<int>{0, 1, 3, 4}));
    } else if (w == Where::prompt) {
      const int r = rng_.below(100);
      // An empty plan: prompt() types at random instead.
      if (r < 20) return;
      if (r < 28) {
        plan_.push_back(Action::press(key::kEsc));
        return;
      }
      static const std::vector<std::string> names = {"wide", "narrow",  "TABS",  "good1",
                                                     "bad1", "short",   "x",     "ab",
                                                     "left", "default", "empty", "r2"};
      std::string name = rng_.pick(names);
      if (rng_.percent(15)) name = "  " + name;
      // The cast keeps a plain char from turning negative, which typed() would give scan code 0.
      for (char c : name) plan_.push_back(Action::press(typed(static_cast<unsigned char>(c))));
      plan_.push_back(Action::press(rng_.percent(90) ? key::kEnter : key::kCtrlEnter));
    } else if (w == Where::help) {
      help_left_ = rng_.between(1, 25);
    }
  }

  // Types a whole ruler over the editor's field and finishes it.
  void plan_ruler(const View& v, int margins) {
    const std::string want = random_ruler(rng_, margins);
    // Starts at column 0, so that position c of the wanted ruler lines up with column c of the
    // field.
    plan_.push_back(Action::press(key::kHome));
    // The mode is followed here because the whole plan is made in advance; the view will not be
    // looked at again while it is played.
    bool insert = v.insert;
    if (rng_.percent(15)) {
      plan_.push_back(Action::press(key::kIns));
      insert = !insert;
    }
    for (std::size_t c = 0; c < want.size(); ++c) {
      // Unchanged columns are stepped over now and then, as a person would.
      if (!insert && c < v.ruler.size() && want[c] == v.ruler[c] && rng_.percent(50)) {
        plan_.push_back(Action::press(key::kRight));
        continue;
      }
      const int ch = want[c];
      // Margins and tab stops are sometimes typed in lower case: 'M' - 'A' + 'a' is 'm'.
      const bool lower = (ch == 'M' || ch == 'T') && rng_.percent(30);
      plan_.push_back(Action::press(typed(lower ? ch - 'A' + 'a' : ch)));
    }
    plan_.push_back(Action::press(rng_.percent(85) ? key::kEnter : key::kCtrlEnter));
  }

  Action editor(const View& v) {
    // The allowance is set only by plan_for(), for a visit of random editing. Once it is below
    // zero it stays there, so each further call with no plan either leaves or types a ruler with
    // two margins, and the editing cannot go on for ever.
    if (--editor_left_ < 0) {
      // next() throws away a queue made for another place, so the ruler planned here must be
      // marked as the editor's.
      plan_where_ = Where::editor;
      if (rng_.percent(30)) return Action::press(key::kEsc);
      plan_ruler(v, 2);
      // The queue is never empty at this point: plan_ruler() always adds at least Home and the
      // finishing key.
      Action a = plan_.front();
      plan_.pop_front();
      return a;
    }
    if (mouse_ && rng_.percent(6)) {
      if (rng_.percent(70)) return mouse_somewhere();
      return Action::click(rng_.percent(60) ? 0 : 1);
    }
    // Cumulative limits again: Right gets 20%, '-' 14%, Enter 10%, and stray keys the last 11%.
    const int r = rng_.below(100);
    if (r < 20) return Action::press(key::kRight);
    if (r < 28) return Action::press(key::kLeft);
    if (r < 36) return Action::press(typed(rng_.percent(50) ? 'M' : 'm'));
    if (r < 50) return Action::press(typed('-'));
    if (r < 58) return Action::press(typed(rng_.percent(50) ? 'T' : 't'));
    if (r < 62) return Action::press(typed('0' + rng_.below(10)));
    if (r < 66)
      return Action::press(rng_.pick(
          std::vector<std::uint16_t>{key::kHome, key::kEnd, key::kCtrlLeft, key::kCtrlRight}));
    if (r < 70)
      return Action::press(
          rng_.pick(std::vector<std::uint16_t>{key::kDel, key::kBackspace, key::kIns, key::kCtrlY,
                                               key::kCtrlU, key::kCtrlT, key::kCtrlBackspace}));
    if (r < 80) return Action::press(key::kEnter);
    if (r < 85) return Action::press(key::kEsc);
    if (r < 87) return Action::press(key::kF1);
    if (r < 89)
      return Action::press(rng_.pick(std::vector<std::uint16_t>{
          key::kTab, key::kCtrlR, key::kCtrlEnter, key::kUp, key::kDown}));
    return Action::press(stray_key());
  }

  Action picker(const View& v) {
    // Comes before every draw, so that outside the session's directories nothing is opened or
    // clicked; the only key sent is Esc.
    if (v.picker_outside) return Action::press(key::kEsc);
    if (mouse_ && rng_.percent(10)) {
      const int r = rng_.below(10);
      if (r < 5) return move_within(1, 10, 10, 65);
      if (r < 9) return Action::click(0);
      return Action::click(1);
    }
    const int r = rng_.below(100);
    if (r < 40)
      return Action::press(
          rng_.pick(std::vector<std::uint16_t>{key::kUp, key::kDown, key::kLeft, key::kRight}));
    if (r < 48)
      return Action::press(
          rng_.pick(std::vector<std::uint16_t>{key::kHome, key::kEnd, key::kPgUp, key::kPgDn}));
    if (r < 60)
      return Action::press(typed(
          rng_.pick(std::vector<int>{'g', 'B', 's', 't', 'm', 'e', 'l', 'w', 'x', '.', 'D', 'z'})));
    // Enter takes 25%, the largest share of a single key here, so entries are often chosen.
    if (r < 85) return Action::press(key::kEnter);
    if (r < 92) return Action::press(key::kEsc);
    if (r < 95) return Action::press(key::kF1);
    if (r < 97) return Action::press(key::kCtrlR);
    return Action::press(key::kTab);
  }

  Action prompt() {
    if (mouse_ && rng_.percent(5))
      return rng_.percent(50) ? mouse_somewhere() : Action::click(rng_.percent(70) ? 0 : 1);
    const int r = rng_.below(100);
    if (r < 45) return Action::press(letter());
    if (r < 52) return Action::press(typed('0' + rng_.below(10)));
    if (r < 56) return Action::press(typed(' '));
    // Includes path separators and wildcards, to try names that are awkward for a file.
    if (r < 61)
      return Action::press(
          typed(rng_.pick(std::vector<int>{'.', '-', '_', '*', '/', '\\', '?', '+', '~', '!'})));
    if (r < 72) return Action::press(editing_key());
    if (r < 84) return Action::press(key::kEnter);
    if (r < 88) return Action::press(key::kEsc);
    if (r < 90) return Action::press(key::kF1);
    if (r < 93)
      return Action::press(
          rng_.pick(std::vector<std::uint16_t>{key::kCtrlEnter, key::kCtrlR, key::kTab}));
    return Action::press(stray_key());
  }

  Action error_box() {
    if (mouse_ && rng_.percent(15))
      return rng_.percent(50) ? mouse_somewhere() : Action::click(rng_.below(2));
    const int r = rng_.below(100);
    if (r < 6) return Action::press(key::kF1);
    if (r < 10) return Action::press(key::kTab);
    if (r < 13) return Action::press(key::kCtrlR);
    // Enter and Esc are two of seven equal choices, so each is pressed in about 12% of the
    // keyboard draws and a box usually sees several other keys first.
    return Action::press(rng_.pick(std::vector<std::uint16_t>{
        key::kEnter, key::kEsc, typed(' '), typed('a'), key::kLeft, key::kPgDn, typed('M')}));
  }

  Action help() {
    // Bounds the visit. With an allowance of 1 the first action is Esc; with 25 up to 24 other
    // actions come first. After that every call gives Esc until help is entered again.
    if (--help_left_ <= 0) return Action::press(key::kEsc);
    if (mouse_ && rng_.percent(8))
      return rng_.percent(60) ? mouse_somewhere() : Action::click(rng_.percent(80) ? 0 : 1);
    const int r = rng_.below(100);
    if (r < 25) return Action::press(key::kPgDn);
    if (r < 40) return Action::press(key::kPgUp);
    if (r < 55)
      return Action::press(
          rng_.pick(std::vector<std::uint16_t>{key::kUp, key::kDown, key::kLeft, key::kRight}));
    if (r < 72) return Action::press(key::kEnter);
    if (r < 82) return Action::press(letter());
    if (r < 87) return Action::press(rng_.pick(std::vector<std::uint16_t>{key::kHome, key::kEnd}));
    if (r < 90) return Action::press(key::kF1);
    if (r < 93) return Action::press(rng_.pick(std::vector<std::uint16_t>{key::kTab, key::kCtrlR}));
    if (r < 96) return Action::press(key::kEsc);
    return Action::press(stray_key());
  }

  Rng& rng_;
  bool mouse_;
  // Starts as unknown, so the first recognised place counts as entered and gets its plan.
  Where last_ = Where::unknown;
  std::deque<Action> plan_;
  Where plan_where_ = Where::unknown;
  bool long_line_ = false;
  // Characters still to type before the next space; the session's first word has 3.
  int word_left_ = 3;
  int help_left_ = 0;
  int editor_left_ = 0;
};

}  // namespace kelvaro::soak
