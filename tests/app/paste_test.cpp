// Pastes into the typing field, checked against what the user is promised:
// every pasted character is printed once and in order, set in lines as a
// typist sets them, every pasted line end ends a line on paper, and in insert
// mode the text right of the cursor comes after the pasted text.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/app/app_fixture.hpp"
#include "tests/support/typist.hpp"

namespace kelvaro::test {
namespace {

// The paper the user has put the text on, as a typist sets it: each of the
// text's lines (split at its line ends) set in lines between the margins on
// its own (tests/support/typist.hpp). `width` is the field's width: its last
// column takes no printed character. Gives where the printer's stream differs
// from it, or nothing.
std::string check_paper(const std::string& text, int left, int width, const std::string& stream) {
  return typist::paper_difference(typist::set_in_lines(text, left, width - 1), stream);
}

// One paste: typed text with the cursor put in it, then the paste.
struct Scenario {
  std::string before;  // typed, left of the cursor
  std::string after;   // typed, right of the cursor
  bool insert = false;
  std::string pasted;
};

class Pastes : public AppTest {
 protected:
  // Plays the scenarios in turn: each types its text, puts the cursor
  // between `before` and `after` (in insert mode when asked) and pastes; then
  // Enter is pressed while the typing row holds anything, so that the last
  // line is printed, and a word carried from it too. Gives the text that the
  // paper must hold.
  std::string play(const std::vector<Scenario>& scenarios) {
    std::string text;
    for (const Scenario& s : scenarios) {
      text += s.before + s.pasted + s.after;
      if (!text.empty() && text.back() != '\n') text += '\n';
    }
    backend.generate([this, &scenarios](const platform::Screen& s) {
      if (row_text(s, 12) != std::string(80, ' ') && enters_ < 8) {
        ++enters_;
        backend.type(kEnter);
        return;
      }
      if (played_ == scenarios.size()) return;
      const Scenario& sc = scenarios[played_++];
      enters_ = 0;
      if (!sc.before.empty() || !sc.after.empty()) backend.type(keys(sc.before + sc.after));
      if (!sc.after.empty()) {
        backend.type(kHome);
        backend.type(std::vector<std::uint16_t>(sc.before.size(), kRight));
      }
      if (sc.insert) backend.type(kIns);
      backend.paste(sc.pasted);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(played_, scenarios.size());
    return text;
  }

 private:
  std::size_t played_ = 0;
  int enters_ = 0;
};

struct PasteCase {
  const char* name;
  int left, right;     // the ruler's margins
  std::string before;  // typed before the paste, left of the cursor
  std::string after;   // typed before the paste, right of the cursor
  bool insert;
  std::string pasted;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
  *os << c.name;
}

class PasteOnPaper : public Pastes, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteOnPaper, EveryCharacterOnceInOrderAndEveryLineEndALine) {
  const PasteCase& c = GetParam();
  write_file("DEFAULT.RUL", ruler_with(c.left, c.right));
  const std::vector<Scenario> one = {{c.before, c.after, c.insert, c.pasted}};
  const std::string text = play(one);
  EXPECT_EQ(check_paper(text, c.left, c.right - c.left + 2, read_file("KLVO.PRN")), "");
}

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kX70(70, 'x');
const std::string kWords20 = times("word ", 20);

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteOnPaper,
    ::testing::Values(
        // Pasted lines that fill the field to its last column: the word there
        // goes to the next line, and the line end follows it.
        PasteCase{"word_in_the_last_column", 0, 78, "", "", false, kX70 + " abcdefghi\nnext line"},
        PasteCase{"one_letter_in_the_last_column", 0, 78, "", "", false,
                  std::string(78, 'x') + " Z\nnext"},
        PasteCase{"one_word_as_wide_as_the_field", 0, 78, "", "", false,
                  std::string(80, 'k') + "\nlast"},
        PasteCase{"margins_10_and_70", 10, 70, "", "", false,
                  std::string(52, 'y') + " abcdefghi\nnext line"},
        PasteCase{"margins_10_and_70_one_word", 10, 70, "", "", false,
                  std::string(62, 'k') + "\nlast"},
        PasteCase{"full_lines_one_after_another", 0, 78, "", "", false,
                  kX70 + " abcdefghi\n" + kX70 + " abcdefghi\n" + kX70 + " abcdefghi\n"},
        PasteCase{"typed_text_before_the_paste", 0, 78, "typed ", "", false,
                  std::string(64, 'x') + " abcdefghi\nnext"},
        PasteCase{"a_second_line_of_the_pasted_line_fills", 0, 78, "", "", false,
                  kX70 + " abcdefghi " + std::string(60, 'z') + " abcdefghi\nnext"},
        // One shorter and one and five longer: these were right before.
        PasteCase{"79_characters", 0, 78, "", "", false, std::string(79, 'k') + "\nlast"},
        PasteCase{"81_characters", 0, 78, "", "", false, std::string(81, 'k') + "\nlast"},
        PasteCase{"85_characters", 0, 78, "", "", false, std::string(85, 'k') + "\nlast"},
        PasteCase{"79_characters_in_words", 0, 78, "", "", false, kX70 + " abcdefgh\nnext"},
        PasteCase{"81_characters_in_words", 0, 78, "", "", false, kX70 + " abcdefghij\nnext"},
        // Insert mode: the text right of the cursor follows the pasted text.
        PasteCase{"insert_before_a_word", 0, 78, "", "END", true, kWords20},
        PasteCase{"insert_between_words", 0, 78, "alpha ", "omega", true, times("beta gamma ", 12)},
        PasteCase{"insert_before_a_full_line", 0, 78, "", kX70 + " abcdefghi", true, "Hello "},
        PasteCase{"insert_into_a_full_line", 0, 78, std::string(40, 'a') + " ",
                  std::string(29, 'b') + " abcdefghi", true, "inserted words "},
        PasteCase{"insert_on_the_last_column", 0, 78, kX70 + " abcdefgh", "i", true, "jk"},
        PasteCase{"insert_lines", 0, 78, "", "END", true, "one\ntwo three\nfour "},
        PasteCase{"insert_lines_ending_with_a_line_end", 0, 78, "", "END", true, "one\ntwo\n"},
        PasteCase{"insert_a_full_line", 0, 78, "", "END", true, kX70 + " abcdefghi\nnext "},
        PasteCase{"insert_narrow_field", 0, 10, "ab ", "cdefgh", true, "xy zw uv\nst "},
        // Blanks that run past the last column end the line and go with it:
        // no empty line after it, no blank at the start of the next.
        PasteCase{"blanks_past_the_last_column", 0, 78, "", "", false, std::string(79, 'x') + "  "},
        PasteCase{"blanks_before_a_word", 0, 78, "", "", false, std::string(78, 'q') + "   r"},
        PasteCase{"blanks_before_a_line_end", 0, 78, "", "", false,
                  std::string(79, 'x') + "  \nnext"},
        PasteCase{"blanks_in_insert_mode", 0, 78, "", "END", true, std::string(79, 'x') + "  y"},
        // A blank typed on the last column stands under the cursor: the
        // paste goes on behind it.
        PasteCase{"after_a_blank_typed_on_the_last_column", 0, 78, std::string(79, 'x') + " ", "",
                  false, "cd"}),
    [](const ::testing::TestParamInfo<PasteCase>& p) { return std::string(p.param.name); });

// A tab in a paste is Tab: its blanks are the paste's, set in lines as its
// text is, also without --auto-return. Those that would go past the last
// column are dropped, and the letter then typed on it goes on to the next
// line at Enter.
TEST_F(Pastes, ATabInAPasteTypesItsBlanksAsThePastesOwn) {
  write_file("DEFAULT.RUL", ruler_with(0, 9, {12}));
  backend.paste("aaaaaaaaa\tb");
  backend.type(kEnter);
  backend.type(kEnter);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(read_file("KLVO.PRN"), "aaaaaaaaa\r\n" + std::string("b") + blanks(10) + "\r\n");
}

// ---- A long random paste ----------------------------------------------------

// Random text of words with single blanks between them, in lines whose lengths
// gather around the field's width and its multiples, where the lines break.
class RandomText {
 public:
  RandomText(std::mt19937_64& rng, int width) : rng_(rng), width_(width) {}

  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  // A word: mostly short, sometimes as long as the field's text, now and then
  // wider.
  std::string word() {
    int n = 1 + below(9);
    const int roll = below(40);
    if (roll == 0) n = width_ - 1;
    if (roll == 1) n = width_ + below(width_);
    if (roll == 2) n = 1 + below(width_ - 1);
    std::string w;
    for (int i = 0; i < n; ++i) w += static_cast<char>('a' + below(26));
    return w;
  }

  // Words with single blanks between them, `length` characters long (or one
  // less), the last word cut to fit.
  std::string words(int length) {
    std::string s;
    for (;;) {
      const int room = length - static_cast<int>(s.size()) - (s.empty() ? 0 : 1);
      if (room <= 0) break;
      std::string w = word();
      if (static_cast<int>(w.size()) > room) w.resize(static_cast<std::size_t>(room));
      if (!s.empty()) s += ' ';
      s += w;
    }
    return s;
  }

  std::string line() {
    static const int kNear[] = {-2, -1, 0, 0, 0, 1, 2};
    const int roll = below(10);
    if (roll == 0) return "";
    if (roll < 7) return words((1 + below(3)) * width_ + kNear[below(7)]);
    return words(1 + below(3 * width_));
  }

  std::string paste() {
    std::string p;
    const int n = 1 + below(12);
    for (int i = 0; i < n; ++i) {
      if (i > 0) p += '\n';
      p += line();
    }
    // A blank after the last word, or a line end after the last line. A
    // paste of nothing is none: it would leave the field as it was, in
    // insert mode for the next paste.
    if (!p.empty() && p.back() != '\n' && below(4) == 0) p += ' ';
    if (p.empty() || below(3) == 0) p += '\n';
    return p;
  }

 private:
  std::mt19937_64& rng_;
  int width_;
};

class LongRandomPaste : public Pastes, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(LongRandomPaste, PrintsEveryWordOnceInOrderAndEndsALineAtEveryLineEnd) {
  const auto [left, right] = GetParam();
  const int width = right - left + 2;
  const Seed seed = seed_from("KELVARO_PASTE_SEED");
  SCOPED_TRACE(seed.replay);
  std::mt19937_64 rng(seed.value);
  RandomText random(rng, width);

  // Pastes one after another, each after some typed text, some of them in
  // insert mode in the middle of it.
  std::vector<Scenario> scenarios(120);
  for (Scenario& s : scenarios) {
    s.insert = random.below(2) == 0;
    const int typed = random.below(width + 1);
    const std::string line = typed == 0 ? "" : random.words(typed);
    // A character typed on the last column stays under the cursor: in insert
    // mode it is right of the cursor.
    std::size_t cut = line.size();
    if (s.insert) cut = static_cast<std::size_t>(random.below(static_cast<int>(line.size()) + 1));
    if (s.insert && cut == static_cast<std::size_t>(width)) --cut;
    s.before = line.substr(0, cut);
    s.after = line.substr(cut);
    s.pasted = random.paste();
  }

  write_file("DEFAULT.RUL", ruler_with(left, right));
  const std::string text = play(scenarios);
  EXPECT_EQ(check_paper(text, left, width, read_file("KLVO.PRN")), "");
}

INSTANTIATE_TEST_SUITE_P(Margins, LongRandomPaste,
                         ::testing::Values(std::pair{0, 78}, std::pair{10, 70}, std::pair{30, 45},
                                           std::pair{5, 6}));

}  // namespace
}  // namespace kelvaro::test
