// Text flowing into lines, one step at a time: flow_step driven as the typing
// loop drives it, the form reader's part played for the few keys used here,
// and the paper checked against the typist's rule (tests/support/typist.hpp).
#include "app/line_flow.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "platform/keycodes.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/typist.hpp"

namespace kelvaro::test {
namespace {

// The end of a long record of what was typed.
std::string tail(const std::string& s) {
  return s.size() <= 3000 ? s : "..." + s.substr(s.size() - 3000);
}

std::size_t text_length(const std::string& s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string::npos ? 0 : last + 1;
}

// The typing field and the paper as the typing loop keeps them, between
// margins `left` and `right`.
class Desk {
 public:
  Desk(int left, int right, bool auto_return)
      : left_(left), width_(right - left + 2), auto_return_(auto_return) {
    field_.text.assign(static_cast<std::size_t>(width_), ' ');
  }

  // A key, as the typing loop hands it to the flow and then on to the field.
  void key(std::uint16_t key, KeyFrom from = KeyFrom::keyboard) {
    if (from == KeyFrom::keyboard) typed_.push_back(key);
    const int c = key & 0xFF;
    const bool character = c >= ' ' && c <= '~';
    FlowStep step = flow_step(field_, state_, key, character, from, auto_return_);
    state_ = step.state;
    for (const std::string& line : step.lines)
      paper_ += std::string(static_cast<std::size_t>(left_), ' ') + line + "\r\n";
    field_ = step.field;
    if (step.then == FlowThen::field || step.then == FlowThen::line_then_field) reader(key);
  }

  void type(const std::string& text) {
    for (const char ch : text) key(platform::char_key(static_cast<unsigned char>(ch)));
  }

  void paste(const std::string& text) {
    for (const char ch : text)
      key(ch == '\n' ? kEnter : platform::char_key(static_cast<unsigned char>(ch)), KeyFrom::paste);
    key(kPasteEnd, KeyFrom::paste);
  }

  // Enter while the field holds anything.
  void finish() {
    for (int i = 0; i < 4 && text_length(field_.text) > 0; ++i) key(kEnter);
  }

  const FlowField& field() const { return field_; }
  const FlowState& state() const { return state_; }
  const std::string& paper() const { return paper_; }
  // Every key typed, in order.
  const std::vector<std::uint16_t>& typed() const { return typed_; }

 private:
  // The form reader's part: what the keys used here do to the field.
  void reader(std::uint16_t key) {
    const int last = width_ - 1;
    std::string& t = field_.text;
    int& at = field_.cursor;
    switch (key) {
      case kHome:
        at = 0;
        return;
      case kRight:
        at = std::min(at + 1, last);
        return;
      case kEnd: {
        const int remembered = at;
        at = last;
        if (text_length(t) == 0 || t[static_cast<std::size_t>(last)] != ' ') return;
        at = static_cast<int>(text_length(t));
        if (at == remembered) at = last;
        return;
      }
      case kIns:
        field_.insert = !field_.insert;
        return;
      case kBackspace:
        if (at == 0) return;
        --at;
        if (field_.insert) {
          t.erase(static_cast<std::size_t>(at), 1);
          t += ' ';
        } else {
          t[static_cast<std::size_t>(at)] = ' ';
        }
        return;
      case kEnter: {
        // The line is printed as a finished line is; its carried word is
        // typed again at the start of the next one.
        const typist::Printed p = typist::cut(t);
        paper_ += std::string(static_cast<std::size_t>(left_), ' ') + p.text + "\r\n";
        t = p.carry;
        t.resize(static_cast<std::size_t>(width_), ' ');
        at = static_cast<int>(p.carry.size());
        field_.insert = false;
        return;
      }
      default:
        break;
    }
    const int c = key & 0xFF;
    if (c < ' ' || c > '~') return;
    if (field_.insert) {
      t.insert(static_cast<std::size_t>(at), 1, static_cast<char>(c));
      t.pop_back();
    } else {
      t[static_cast<std::size_t>(at)] = static_cast<char>(c);
    }
    if (at < last) ++at;
  }

  int left_;
  int width_;
  bool auto_return_;
  FlowField field_;
  FlowState state_;
  std::string paper_;
  std::vector<std::uint16_t> typed_;
};

// ---- The typist's rule ---------------------------------------------------

// The rule the tests check the program against, on cases worked out by hand:
// margins 0 and 9, a field of 11 columns.
TEST(TypistsRule, SetsTextInTheseLines) {
  struct Case {
    const char* what;
    const char* text;
    const char* paper;
  };
  const Case cases[] = {
      {"a word goes on", "the quick brown fox", "the quick\r\nbrown fox  \r\n"},
      {"a line as wide as the margins", "abcdefghij klm", "abcdefghij \r\nklm        \r\n"},
      {"two blanks before a word that goes on", "ab  cdefghijk", "ab \r\ncdefghijk  \r\n"},
      {"blanks at the start of a line", "  ab", "  ab       \r\n"},
      {"a word wider than the margins", "abcdefghijklmnopqrstuvwxy",
       "abcdefghij\r\nklmnopqrst\r\nuvwxy      \r\n"},
      {"blanks past the last column", "abcdefghi   xy", "abcdefghi  \r\nxy         \r\n"},
      {"a line end after them", "abcdefghij \n\nx",
       "abcdefghij \r\n           \r\nx          \r\n"},
      {"a blank, then a word wider than the margins", " abcdefghijk",
       "\r\nabcdefghij\r\nk          \r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(typist::set_in_lines(c.text, 0, 10), c.paper) << c.what;
}

// ---- Cases written out ---------------------------------------------------

struct Case {
  const char* name;
  int left, right;
  void (*play)(Desk&);
  std::string printed;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Flowing : public ::testing::TestWithParam<Case> {};

TEST_P(Flowing, PrintsTheseLines) {
  const Case& c = GetParam();
  Desk desk(c.left, c.right, true);
  c.play(desk);
  desk.finish();
  EXPECT_EQ(desk.paper(), c.printed);
}

std::string indented(int n, const std::string& line) {
  return blanks(static_cast<std::size_t>(n)) + line + "\r\n";
}

// A line printed whole: as wide as the field between margins 10 and 30.
std::string whole10(const std::string& text) {
  return indented(10, text + blanks(22 - text.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Flowing,
    ::testing::Values(
        // Words typed in insert mode in front of a line's text: the line is
        // set with them, the words pushed past the margin follow on the next
        // line, and none is split.
        Case{"insert_at_the_start_of_a_line", 10, 30,
             [](Desk& d) {
               d.type("aaa bbb ccc ddd eee");
               d.key(kHome);
               d.key(kIns);
               d.type("XX YY ZZ ");
             },
             indented(10, "XX YY ZZ aaa bbb ccc") + whole10("ddd eee")},
        Case{"insert_after_a_word", 10, 30,
             [](Desk& d) {
               d.type("aaa bbb ccc ddd eee");
               d.key(kHome);
               for (int i = 0; i < 4; ++i) d.key(kRight);
               d.key(kIns);
               d.type("XX YY ZZ ");
             },
             indented(10, "aaa XX YY ZZ bbb ccc") + whole10("ddd eee")},
        // Typing goes on past the margin: the line is printed once the typed
        // words no longer fit, and the held ones follow.
        Case{"insert_past_the_margin", 10, 30,
             [](Desk& d) {
               d.type("aaa bbb ccc ddd eee");
               d.key(kHome);
               d.key(kIns);
               d.type("XX YY ZZ QQQQ RR SSSSS ");
             },
             indented(10, "XX YY ZZ QQQQ RR") + whole10("SSSSS aaa bbb ccc ddd") + whole10("eee")},
        // Any other key brings the held words back: End goes behind them.
        Case{"end_after_an_insertion", 10, 30,
             [](Desk& d) {
               d.type("aaa bbb ccc ddd eee");
               d.key(kHome);
               d.key(kIns);
               d.type("XX YY ZZ ");
               d.key(kEnd);
               d.key(kIns);
               d.type(" fff");
             },
             indented(10, "XX YY ZZ aaa bbb ccc") + whole10("ddd eee fff")},
        // Backspace rubs out while the words stay held.
        Case{"backspace_in_an_insertion", 10, 30,
             [](Desk& d) {
               d.type("aaa bbb ccc ddd eee");
               d.key(kHome);
               d.key(kIns);
               d.type("XX YQ");
               d.key(kBackspace);
               d.type("Y ZZ ");
             },
             indented(10, "XX YY ZZ aaa bbb ccc") + whole10("ddd eee")},
        // Typing over the line's text in overwrite mode.
        Case{"overwrite_inside_the_line", 10, 30,
             [](Desk& d) {
               d.type("aaa bbb");
               d.key(kHome);
               d.type("XY");
             },
             whole10("XYa bbb")},
        // An empty paste changes nothing: typing goes on in overwrite mode.
        Case{"empty_paste", 10, 30,
             [](Desk& d) {
               d.type("abc");
               d.key(kHome);
               d.paste("");
               d.type("X");
             },
             whole10("Xbc")},
        // Two blanks that insert mode pushes onto the last column and past it
        // end the line and go with it.
        Case{"two_blanks_pushed_onto_the_last_column", 0, 9,
             [](Desk& d) {
               d.type("aaaa  bbbb");
               d.key(kHome);
               d.key(kIns);
               d.type("cccccc");
             },
             "ccccccaaaa \r\n" + std::string("bbbb") + blanks(7) + "\r\n"},
        // Blanks that run past the last column end the line and go with it.
        Case{"pasted_blanks_past_the_last_column", 0, 78,
             [](Desk& d) { d.paste(std::string(79, 'x') + "  "); },
             std::string(79, 'x') + blanks(1) + "\r\n"},
        Case{"pasted_blanks_before_a_word", 0, 78,
             [](Desk& d) { d.paste(std::string(78, 'q') + "   r"); },
             std::string(78, 'q') + blanks(2) + "\r\n" + "r" + blanks(79) + "\r\n"},
        Case{"pasted_blanks_then_a_line_end", 0, 78,
             [](Desk& d) { d.paste(std::string(79, 'x') + "  \nnext"); },
             std::string(79, 'x') + blanks(1) + "\r\n" + "next" + blanks(76) + "\r\n"},
        // Enter then adds no line: the blanks have ended it.
        Case{"enter_after_blanks_past_the_last_column", 0, 78,
             [](Desk& d) {
               d.paste(std::string(79, 'x') + "  ");
               d.key(kEnter);
               d.type(std::string(78, 'y') + " ");
               d.key(kEnter);
               d.type("z");
             },
             std::string(79, 'x') + blanks(1) + "\r\n" + std::string(78, 'y') + blanks(2) + "\r\n" +
                 "z" + blanks(79) + "\r\n"},
        Case{"typed_blanks_before_a_word", 0, 78,
             [](Desk& d) { d.type(std::string(78, 'q') + "   r"); },
             std::string(78, 'q') + blanks(2) + "\r\n" + "r" + blanks(79) + "\r\n"},
        // Tab's blanks never end the line: those past the last column are
        // dropped.
        Case{"tab_blanks_past_the_last_column", 10, 30,
             [](Desk& d) {
               d.type("aaa bbb ccc ddd eee");
               for (int i = 0; i < 6; ++i) d.key(kSpace, KeyFrom::tab);
               d.type("f");
             },
             indented(10, "aaa bbb ccc ddd eee ") + whole10("f")},
        // In insert mode they push the text along, which follows on the next
        // line as typed blanks push it.
        Case{"tab_blanks_in_insert_mode", 10, 30,
             [](Desk& d) {
               d.type("aaa bbb ccc ddd eee");
               d.key(kHome);
               d.key(kIns);
               for (int i = 0; i < 10; ++i) d.key(kSpace, KeyFrom::tab);
             },
             whole10(blanks(10) + "aaa bbb ccc") + whole10("ddd eee")},
        // The character on the last column stays, Tab or not.
        Case{"tab_behind_the_last_column", 0, 10,
             [](Desk& d) {
               d.type("abcdefghij k");
               d.key(kSpace, KeyFrom::tab);
               d.type("l");
             },
             "abcdefghij\r\n" + std::string("kl") + blanks(10) + "\r\n"},
        // Backspace behind the character on the last column rubs that one out.
        Case{"backspace_behind_the_last_column", 0, 10,
             [](Desk& d) {
               d.type("abcdefghij k");
               d.key(kBackspace);
               d.type("l");
             },
             "abcdefghij\r\n" + std::string("l") + blanks(11) + "\r\n"},
        // A paste in insert mode: the text right of the cursor comes after
        // all of it, and the cursor in front of that text.
        Case{"insert_mode_paste_with_line_ends", 0, 10,
             [](Desk& d) {
               d.type("END");
               d.key(kHome);
               d.key(kIns);
               d.paste("one\ntwo three four ");
               EXPECT_EQ(d.field().text, "four END    ");
               EXPECT_EQ(d.field().cursor, 5);
               EXPECT_TRUE(d.field().insert);
             },
             "one" + blanks(9) + "\r\n" + "two three\r\n" + "four END" + blanks(4) + "\r\n"},
        // That text does not all fit: the line is printed with what fits,
        // and the cursor stands in front of the rest on the next line.
        Case{"insert_mode_paste_before_a_text_that_does_not_fit", 0, 10,
             [](Desk& d) {
               d.type("ccc ddd");
               d.key(kHome);
               d.key(kIns);
               d.paste("aaa bbb ");
               EXPECT_EQ(d.field().text, "ddd" + blanks(9));
               EXPECT_EQ(d.field().cursor, 0);
               EXPECT_TRUE(d.field().insert);
             },
             "aaa bbb ccc \r\n" + std::string("ddd") + blanks(9) + "\r\n"},
        Case{"insert_mode_paste_glued_to_a_text_that_does_not_fit", 0, 10,
             [](Desk& d) {
               d.type("END");
               d.key(kHome);
               d.key(kIns);
               d.paste("aaa bbbbbb");
               EXPECT_EQ(d.field().text, "bbbbbbEND" + blanks(3));
               EXPECT_EQ(d.field().cursor, 6);
               EXPECT_TRUE(d.field().insert);
             },
             "aaa\r\n" + std::string("bbbbbbEND") + blanks(3) + "\r\n"}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// ---- Random insertions ---------------------------------------------------

// A typist types words with the carriage returning by itself, and now and
// then goes back into the line being typed and types more words in insert
// mode (a typo rubbed out among them), then goes on at its end. The lines
// printed before the insertion stay as they were; from the start of the line
// the insertion was made in, the text is set in lines as the typist sets it.
struct Insertions {
  std::string expected;              // the paper as the typist sets it
  std::string paper;                 // the desk's
  std::vector<std::uint16_t> typed;  // every key typed
  std::string done;                  // what the typist did, for the message
  std::string fault;                 // the field did not show the line being typed
};

Insertions random_insertions(std::uint64_t seed, int left, int right) {
  const std::size_t room = static_cast<std::size_t>(right - left) + 1;
  std::mt19937_64 rng(seed);
  auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto word = [&] {
    std::size_t n = 1 + below(8);
    if (below(25) == 0) n = room - 1 + below(3);
    if (below(60) == 0) n = room + below(2 * room);
    std::string w;
    for (std::size_t i = 0; i < n; ++i) w += static_cast<char>('a' + below(26));
    return w;
  };

  Insertions out;
  Desk desk(left, right, true);
  std::vector<typist::Line> lines;  // of the text before the last insertion's line
  std::string text;                 // typed since
  for (int n = 0; n < 400; ++n) {
    const std::string w = word() + " ";
    desk.type(w);
    text += w;
    out.done += w;
    if (below(4) != 0) continue;

    // Into the line the typing stands on.
    const typist::Set set = typist::set_line(text, room);
    const std::string line = text.substr(set.current);
    if (desk.field().text.substr(0, text_length(desk.field().text)) !=
        line.substr(0, text_length(line))) {
      out.fault = "the field shows [" + desk.field().text + "] for the line [" + line + "]";
      return out;
    }
    std::vector<std::size_t> places = {line.size()};
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) places.push_back(i);
    std::size_t at = places[below(places.size())];
    if (below(8) == 0) at = below(line.size() + 1);
    // Left of the cursor the blanks at the end of the line are nothing more
    // than the field's own.
    const std::string kept = at < line.size() ? line.substr(0, text_length(line)) : line;
    const std::string rest = at < kept.size() ? kept.substr(at) : "";
    desk.key(kHome);
    for (std::size_t i = 0; i < at; ++i) desk.key(kRight);
    if (!desk.field().insert) desk.key(kIns);
    std::string inserted;
    for (std::size_t k = 1 + below(3); k > 0; --k) inserted += word() + " ";
    out.done += "[Home, " + std::to_string(at) + " x Right, Ins: ";
    for (const char ch : inserted) {
      if (below(30) == 0) {
        desk.type("#");
        desk.key(kBackspace);
        out.done += "#<BS>";
      }
      desk.type(std::string(1, ch));
      out.done += ch;
    }
    // On to the end of the text, in overwrite mode. End goes behind the last
    // word: the blank after it is typed again.
    if (!rest.empty()) {
      desk.key(kEnd);
      out.done += ", End";
    }
    if (desk.field().insert) desk.key(kIns);
    if (!rest.empty()) desk.type(" ");
    out.done += rest.empty() ? ", Ins]" : ", Ins, \" \"]";

    const typist::Set before = typist::set_line(text.substr(0, set.current), room, false);
    lines.insert(lines.end(), before.lines.begin(), before.lines.end());
    text = kept.substr(0, std::min(at, kept.size()));
    text += inserted;
    text += rest;
    if (!rest.empty()) text += ' ';
  }
  desk.finish();
  const typist::Set last = typist::set_line(text, room);
  lines.insert(lines.end(), last.lines.begin(), last.lines.end());
  out.expected = typist::printed(lines, left, static_cast<int>(room));
  out.paper = desk.paper();
  out.typed = desk.typed();
  return out;
}

const auto kInsertionMargins =
    ::testing::Values(std::pair{0, 78}, std::pair{10, 30}, std::pair{10, 70}, std::pair{5, 6});

class RandomInsertions : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RandomInsertions, AreSetInLinesAsATypistSetsThem) {
  const auto [left, right] = GetParam();
  const Seed seed = seed_from("KELVARO_FLOW_SEED");
  SCOPED_TRACE(seed.replay);
  const Insertions s = random_insertions(seed.value, left, right);
  ASSERT_EQ(s.fault, "") << "after: " << tail(s.done);
  EXPECT_EQ(typist::paper_difference(s.expected, s.paper), "") << "typed: " << tail(s.done);
}

INSTANTIATE_TEST_SUITE_P(Margins, RandomInsertions, kInsertionMargins);

// The same keys typed into the program: the typing loop sets the field from
// each step, prints the lines, and starts the next line where the step left
// it.
class RandomInsertionsTyped : public AppTest,
                              public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(RandomInsertionsTyped, ReachThePaperAsTheTypistSetsThem) {
  const auto [left, right] = GetParam();
  const Seed seed = seed_from("KELVARO_FLOW_SEED");
  SCOPED_TRACE(seed.replay);
  const Insertions s = random_insertions(seed.value, left, right);
  ASSERT_EQ(s.fault, "") << "after: " << tail(s.done);
  write_file("DEFAULT.RUL", ruler_with(left, right));
  backend.type(s.typed);
  Options o;
  o.auto_return = true;
  EXPECT_EQ(run_program(backend, o), 0);
  EXPECT_EQ(typist::paper_difference(s.expected, read_file("KLVO.PRN")), "")
      << "typed: " << tail(s.done);
}

INSTANTIATE_TEST_SUITE_P(Margins, RandomInsertionsTyped, kInsertionMargins);

}  // namespace
}  // namespace kelvaro::test
