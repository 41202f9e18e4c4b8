// The program's own help text against the program: every key a page names is
// a key the program knows, and what the pages say the keys do is what they do
// in a whole-program run on the headless backend.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/run.hpp"
#include "app/typewriter.hpp"
#include "platform/keycodes.hpp"
#include "tests/help/help_fixture.hpp"
#include "tests/support/box_answer.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/help_pages.hpp"
#include "tests/support/printer_command.hpp"
#include "tests/support/rulers.hpp"
#include "tests/support/test_clock.hpp"

namespace kelvaro::test {
namespace {

using platform::HeadlessBackend;
using platform::Screen;

// The help source as its pages show (help_pages).
std::map<int, std::vector<std::string>> shown_pages() {
  // Maps a category's number to the text of its pages, counted from 0. The source is read again at
  // each call, so a test that needs several pages keeps the result.
  return help_pages(read_bytes(KELVARO_HELP_SOURCE));
}

// The keys that the program acts on somewhere, by the names the help uses.
const std::set<std::string> kKnownKeys = {
    "Enter",          "Esc",    "Tab",        "Shift-Tab", "F1",         "Ctrl-R",    "Ctrl-T",
    "Ctrl-U",         "Ctrl-Y", "Ctrl-Enter", "Ctrl-Left", "Ctrl-Right", "Ctrl-Home", "Ctrl-End",
    "Home",           "End",    "PgUp",       "PgDn",      "Ins",        "Del",       "Backspace",
    "Ctrl-Backspace", "Up",     "Down",       "Left",      "Right",      "Arrows",    "Ctrl-L",
    "Ctrl-Z",         "F5",     "F6"};

TEST(HelpText, EveryKeyAPageNamesIsAKeyOfTheProgram) {
  const auto pages = shown_pages();
  // With no pages the loops below would run zero times and the test would pass without looking at
  // anything.
  ASSERT_FALSE(pages.empty());
  // Ctrl-, Alt- and Shift- combinations and function keys, with a /Other for
  // the same modifier ("Ctrl-Left/Right").
  const std::regex named(R"(\b((?:Ctrl|Alt|Shift)-[A-Za-z0-9]+|F[0-9]+)(/[A-Za-z]+)?\b)");
  int seen = 0;
  for (const auto& [number, list] : pages) {
    for (std::size_t p = 0; p < list.size(); ++p) {
      const std::string& page = list[p];
      for (auto it = std::sregex_iterator(page.begin(), page.end(), named);
           it != std::sregex_iterator(); ++it) {
        // Group 1 is the key's full name, such as "Ctrl-Left". Plain names such as Enter or Home
        // do not match the pattern. No Alt- key is in the set, so a page that names one fails
        // here.
        const std::string key = (*it)[1];
        EXPECT_EQ(kKnownKeys.count(key), 1U)
            << "category " << number << " page " << p << ": " << key;
        if ((*it)[2].matched) {
          // For "Ctrl-Left/Right" the prefix up to the hyphen, "Ctrl-", is joined to "Right", the
          // second group without its slash. "F5/F6" does not come here: the second group takes
          // letters up to a word's end, so F5 and F6 are matched as two keys.
          const std::string other = key.substr(0, key.find('-') + 1) + (*it)[2].str().substr(1);
          EXPECT_EQ(kKnownKeys.count(other), 1U)
              << "category " << number << " page " << p << ": " << other;
        }
        ++seen;
      }
    }
  }
  // Guards against a pattern or a help source that has changed so that hardly anything matches,
  // which would leave the checks above with nothing to do.
  EXPECT_GT(seen, 10);
}

// The short table of the typing field's keys: two keys to a row, each with
// what it does, in four columns that every row keeps.
TEST(HelpText, TheShortKeyTableKeepsItsFourColumns) {
  std::istringstream in(read_bytes(KELVARO_HELP_SOURCE));
  std::string line;
  // The loop has no body: it stops with the heading read, so the next getline gives the table's
  // first line. Without the heading it runs to the end of the file, which the eof check reports.
  while (std::getline(in, line) && line != "The keys of the field, in short:") {
  }
  ASSERT_FALSE(in.eof()) << "no short key table";
  std::vector<std::string> rows;
  // A row begins with a blank. Empty lines are passed over, and the first line that begins with
  // something else ends the table.
  while (std::getline(in, line) && (line.empty() || line[0] == ' ')) {
    if (!line.empty()) rows.push_back(line);
  }
  // A few rows could share word starts by chance, in the middle of their descriptions, and so show
  // more columns than the table has. The more rows there are, the less likely that is.
  ASSERT_GE(rows.size(), 5U);
  // The columns where a word begins in every row.
  std::set<std::size_t> columns;
  // Starts from every column of the first row as a candidate; each row, the first included, then
  // strikes out the columns where it has no word start.
  for (std::size_t i = 0; i < rows[0].size(); ++i) columns.insert(i);
  for (const std::string& row : rows) {
    std::set<std::size_t> starts;
    // A word starts at a character with a blank before it. Column 0 needs no look, since every row
    // was chosen for its leading blank.
    for (std::size_t i = 1; i < row.size(); ++i)
      if (row[i] != ' ' && row[i - 1] == ' ') starts.insert(i);
    std::set<std::size_t> kept;
    // Keeps what both sets hold: if the rows so far share starts at 2, 8 and 12 and this row has
    // 2, 9 and 12, then 2 and 12 remain.
    for (std::size_t c : columns)
      if (starts.count(c) != 0) kept.insert(c);
    columns = kept;
  }
  EXPECT_EQ(columns.size(), 4U) << "the rows do not line up:\n"
                                << [&] {
                                     // Runs when the check fails, as the message is not built
                                     // otherwise; it shows the rows under each other so that the
                                     // one that slipped can be seen.
                                     std::string all;
                                     for (const std::string& row : rows) all += row + "\n";
                                     return all;
                                   }();
}

std::uint16_t typed(char c) {
  // The cast matters for the code page 437 characters typed below: where char is signed, "\x82" is
  // negative and would be widened to a wrong key.
  return platform::char_key(static_cast<unsigned char>(c));
}

// One key for each character, in order, ready for HeadlessBackend::type. Where a single key is
// wanted, as for answer_box, the claims take front() of a one-letter text.
std::vector<std::uint16_t> text(const std::string& s) {
  std::vector<std::uint16_t> out;
  for (char c : s) out.push_back(typed(c));
  return out;
}

using namespace kelvaro::platform::keys;

const std::string& kBuiltin = kBuiltinRuler;

// Works on a copy, so kBuiltin stays as it is and calls can be nested to change several columns.
// The column must lie within the ruler; it is not checked here.
std::string with(std::string r, int col, char c) {
  r[static_cast<std::size_t>(col)] = c;
  return r;
}

using screen_rows::screen_text;

bool shows(const Screen& s, const std::string& what) {
  // Looks anywhere on the screen and so says nothing about the place. Claims for which the row or
  // column matters read it with cells_text instead.
  return screen_text(s).find(what) != std::string::npos;
}

// What a page says, and a run of the program that shows it: `script` types
// into the program, `after` looks at the files it left in its directory.
// `printer` is the --printer of the run (a path is taken from its directory);
// the other fields are the run's options of the same names.
struct Claim {
  int category;
  // Counted from 0 within the category, as help_pages returns them.
  int page;
  // Must stand in the page's text as one unbroken piece, with the blanks exactly as written here.
  const char* says;
  // May be null: then the page's words are checked and no run is made. It is called before the
  // program starts, so it only queues input; what it hands to at_wait runs later, during the run.
  std::function<void(HeadlessBackend&, const std::filesystem::path&)> script;
  // Called after the run has ended. The default does nothing, so unlike `script` it can be called
  // without a test for null.
  std::function<void(const std::filesystem::path&)> after = [](const std::filesystem::path&) {};
  // From here on the order of the fields matters: many claims give these values by position, and
  // the others name them in the order of declaration, as C++ demands. A new field belongs at the
  // end, or each claim has to be looked through.
  bool mouse = false;
  // Empty for the default printer, whose output the claims find in KLVO.PRN in the run's
  // directory.
  std::string printer = {};
  Charset charset = Charset::ascii;
  bool auto_return = false;
  int status = 0;  // the run's exit status
  // 0 means no pages: the program then sends no form feed of its own, and a top margin comes once,
  // before the first line.
  int page_length = 0;
  int spacing = 1;
  int top_margin = 0;
};

std::string printed(const std::filesystem::path& dir) {
  return read_bytes(dir / "KLVO.PRN");
}

// The printed lines without their line ends and trailing blanks.
std::vector<std::string> lines_of(const std::string& paper) {
  std::vector<std::string> lines;
  std::istringstream in(paper);
  // Splits at the line feeds alone. A form feed therefore stays in the text: at the head of the
  // line that follows it, as in "\fc", or as a last line "\f" when nothing follows.
  for (std::string line; std::getline(in, line);) {
    // A line of nothing but blanks has no last other character, so the search gives npos; npos + 1
    // wraps to 0 and the whole line is erased, leaving an empty string.
    line.erase(line.find_last_not_of(" \r") + 1);
    lines.push_back(line);
  }
  return lines;
}

// Words "w01" to "w<n>", one blank between.
std::string words(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) text += ' ';
    text += 'w';
    // Padding to two digits makes each word three characters wide up to w99, so the length is
    // easily reckoned: 45 words are 135 characters and 44 blanks, 179 in all.
    if (i < 10) text += '0';
    text += std::to_string(i);
  }
  return text;
}

// The printer box's title and its Retry line.
constexpr int kBoxTop = 9;
// Row 14, where the mouse claim puts its pointer to click on Retry. It follows kBoxTop if the box
// moves.
constexpr int kRetryRow = kBoxTop + 1 + 4;

bool shows_printer_box(const Screen& s) {
  // The title with its two blanks is 15 characters, columns 11 to 25 inclusive. Testing the exact
  // place keeps the same words elsewhere on the screen, such as on a help page, from counting as
  // the box.
  return cells_text(s, kBoxTop, 11, 25) == " Printer error ";
}

void write_to(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // anything reads it. Binary mode keeps the bytes as given, and a file already there is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Takes from HelpTest the temporary directory `dir` and the return to the old working directory at
// the end. The runs do not use the fixture's backend; each makes its own, in a directory below
// `dir`.
class HelpTextClaims : public HelpTest {
 protected:
  // Each claim's page says what it says, and its run, in a directory of its
  // own with the program's help file, does what its script and `after` look
  // for.
  void check_claims(const std::vector<Claim>& claims) {
    ::unsetenv("KLVO_PRINTER");
    ::setenv("KLVO_MOUSE", "0", 1);
    // The runs read the built help file while the page texts come from its source, so a claim ties
    // the two together only if the one was built from the other.
    const std::string help = read_bytes(KELVARO_BUILT_HELP_FILE);
    ASSERT_FALSE(help.empty());
    const auto pages = shown_pages();
    // Waits as the system's clock does; a typist's pause before an answer to
    // the printer box goes by at once.
    TestClock clock;
    // Counts only the claims that have a script, as the others need no directory; it names them
    // claim1, claim2 and so on.
    int run_claims = 0;
    for (const Claim& c : claims) {
      SCOPED_TRACE("category " + std::to_string(c.category) + " page " + std::to_string(c.page) +
                   ": " + c.says);
      // Tested before the calls of at() below, which would throw. A missing page fails its own
      // claim, and the rest are still checked.
      if (pages.count(c.category) == 0 ||
          static_cast<std::size_t>(c.page) >= pages.at(c.category).size()) {
        ADD_FAILURE() << "no such page";
        continue;
      }
      EXPECT_NE(pages.at(c.category)[static_cast<std::size_t>(c.page)].find(c.says),
                std::string::npos)
          << "the page does not say so:\n"
          << pages.at(c.category)[static_cast<std::size_t>(c.page)];
      // A claim without a script ends here, with its words checked and nothing run.
      if (!c.script) continue;
      const std::filesystem::path here = dir / ("claim" + std::to_string(++run_claims));
      std::filesystem::create_directory(here);
      write_to(here / "KLVO.HLP", help);
      // The program looks for KLVO.HLP and DEFAULT.RUL and leaves its output in the current
      // directory, so each claim needs one of its own: a ruler or a printed line of an earlier
      // claim would change the result.
      std::filesystem::current_path(here);
      // A backend for each claim, so that keys, bells and checks left over from one run cannot
      // reach the next.
      HeadlessBackend b(HeadlessBackend::Options{.mouse = c.mouse});
      // The variable is "0" for the other claims and would switch the mouse off here as well. It
      // is set back to "0" after the run, before the next claim.
      if (c.mouse) ::unsetenv("KLVO_MOUSE");
      // Only queues keys and checks. The script has returned by the time its at_wait functions
      // run, so they must copy its locals and not refer to them; `b`, and what the test itself
      // holds, outlive the run.
      c.script(b, here);
      EXPECT_EQ(run_program(b, Options{.printer = c.printer,
                                       .spacing = c.spacing,
                                       .page_length = c.page_length,
                                       .top_margin = c.top_margin,
                                       .charset = c.charset,
                                       .auto_return = c.auto_return}),
                c.status);
      // Must come after run_program has returned: output may still be on its way while the program
      // runs, and the last form feed is sent when it ends.
      c.after(here);
      ::setenv("KLVO_MOUSE", "0", 1);
      std::filesystem::current_path(dir);
    }
  }
};

TEST_F(HelpTextClaims, WhatThePagesSayTheKeysDoTheyDo) {
  // 5 + 1 + 39 + 1 + 34 = 80 columns, with the two M at columns 5 and 45.
  const std::string margins_5_45 =
      std::string(5, '-') + "M" + std::string(39, '-') + "M" + std::string(34, '-');
  const std::vector<Claim> claims = {
      {1, 0, "Enter prints the line, indented by the left margin",
       [&](HeadlessBackend& b, const std::filesystem::path& d) {
         write_to(d / "DEFAULT.RUL", margins_5_45);
         b.type(text("hi")).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         // The field goes one column past the right margin, from 5 to 46, which is 42 positions.
         // "hi" takes two of them and 40 blanks follow; nothing is sent for the columns to the
         // right.
         EXPECT_EQ(printed(d), std::string(5, ' ') + "hi" + std::string(40, ' ') + "\r\n");
       }},
      {1, 1, "Tab moves the cursor to the next T (tab stop) of the ruler",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         // The ruler gets one tab stop at column 12. The cursor stands at 2 after "ab", so one Tab
         // must bring it to 12.
         write_to(d / "DEFAULT.RUL", with(kBuiltin, 12, 'T'));
         b.type(text("ab")).type(kTab);
         b.at_wait([](const Screen& s) { EXPECT_EQ(s.cursor.col, 12); });
       }},
      {1, 1, "Ctrl-R drops the line (nothing is printed) and opens the ruler menu",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("ab")).type(kCtrlR);
         b.at_wait([](const Screen& s) { EXPECT_TRUE(shows(s, " Load an existing ruler")); });
       },
       [](const std::filesystem::path& d) { EXPECT_EQ(printed(d), ""); }},
      {1, 1, "Esc ends Kelvaro without printing the line",
       [](HeadlessBackend& b, const std::filesystem::path&) { b.type(text("ab")).type(kEsc); },
       [](const std::filesystem::path& d) { EXPECT_EQ(printed(d), ""); }},
      {1, 2, "Home the first column",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // The field starts in overtype mode: the X typed after Home replaces the "a". In insert
         // mode the line would be "Xabc".
         b.type(text("abc")).type(kHome).type(text("X")).type(kEnter);
       },
       [](const std::filesystem::path& d) { EXPECT_EQ(printed(d).substr(0, 4), "Xbc "); }},
      {1, 2, "End behind the text",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // Home first takes the cursor away from the end. If End did nothing, the "c" would
         // overwrite the "a" and the line would read "cb".
         b.type(text("ab")).type(kHome).type(kEnd).type(text("c")).type(kEnter);
       },
       [](const std::filesystem::path& d) { EXPECT_EQ(printed(d).substr(0, 4), "abc "); }},
      {21, 0, "ruler editor and ruler name: the same as Enter",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // In the name prompt Ctrl-R saves; in the editor it checks the ruler.
         b.type(kCtrlR).type(text("s")).type(text("ab")).type(kCtrlR);
         // The "-" replaces one of the ruler's two M, so the check that Ctrl-R starts finds one
         // margin. AB.RUL was saved before this and must still hold the unchanged ruler.
         b.type(text("e")).type(text("-")).type(kCtrlR);
         b.at_wait(
             [](const Screen& s) { EXPECT_TRUE(shows(s, "ERROR: Only one margin defined.")); });
         // "k" closes the error box, the first Esc leaves the editor and the second ends the
         // program.
         b.type(text("k")).type(kEsc).type(kEsc);
       },
       [](const std::filesystem::path& d) { EXPECT_EQ(read_bytes(d / "AB.RUL"), kBuiltin); }},
      {21, 0, "ruler editor and ruler name: leave, changing nothing",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kCtrlR).type(text("e")).type(text("-")).type(kEsc);
         // The "-" had already changed the row on the screen, so finding the built-in ruler there
         // shows that Esc put it back.
         b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 11, 0, 79), kBuiltin); });
         b.type(text("s")).type(text("zz")).type(kEsc).type(kEsc);
       },
       [](const std::filesystem::path& d) { EXPECT_FALSE(std::filesystem::exists(d / "ZZ.RUL")); }},
      {21, 1, "Ins insert mode on or off; in insert mode the cursor is a block",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kIns);
         b.at_wait([](const Screen& s) { EXPECT_EQ(s.cursor.start, platform::kBlockStart); });
       }},
      {24, 0, "its letter (L, E, S or X) chooses it at once",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kCtrlR).type(text("x"));
         b.at_wait([](const Screen& s) {
           EXPECT_FALSE(shows(s, " Load an existing ruler"));
           // The claims' row numbers rest on one layout: 0 to 10 are the paper window, 11 the
           // ruler, 12 the typing field and 13 the place on the page. Row 12 means that the cursor
           // is back in the field.
           EXPECT_EQ(s.cursor.row, 12);
         });
       }},
      {10, 0, "Edit current ruler (E in the ruler menu) puts the cursor on the ruler row",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kCtrlR).type(text("e"));
         b.at_wait([](const Screen& s) { EXPECT_EQ(s.cursor.row, 11); });
         b.type(kEsc).type(kEsc);
       }},
      {10, 1, "ERROR: More than two margins defined.",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kCtrlR).type(text("e"));
         // Moves off the margin, so that the "m" lands on a plain column and makes a third M.
         // Typed over an M it would change nothing.
         for (int i = 0; i < 5; ++i) b.type(kRight);
         b.type(text("m")).type(kEnter);
         b.at_wait([](const Screen& s) {
           EXPECT_TRUE(shows(s, "ERROR: More than two margins defined."));
         });
         b.type(text("k")).type(kEsc).type(kEsc);
       }},
      {11, 0, "the name wide saves WIDE.RUL",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kCtrlR).type(text("s")).type(text("wide")).type(kEnter).type(kEsc);
       },
       [](const std::filesystem::path& d) { EXPECT_EQ(read_bytes(d / "WIDE.RUL"), kBuiltin); }},
      {12, 0,
       "A file that is no ruler (80 columns, two M) gets a red box that says "
       "ERROR: Not a valid ruler file.",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         // Wrong on both counts: nine characters where a ruler has 80, and three M where it has
         // two.
         write_to(d / "BAD.RUL", "M---M---M");
         b.type(kCtrlR).type(text("l")).type(text("b")).type(kEnter);
         b.at_wait(
             [](const Screen& s) { EXPECT_TRUE(shows(s, "ERROR: Not a valid ruler file.")); });
         b.type(text("k")).type(kEsc);
       }},
      {12, 0, "a directory listed (or ERROR: Directory cannot be read.)",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         // The directory has to exist when the list is read, and is removed from within the next
         // wait, before "g" and Enter choose it.
         std::filesystem::create_directory(d / "GONE");
         b.type(kCtrlR).type(text("l"));
         // Listed, then gone by the time it is chosen.
         b.at_wait([d](const Screen&) { std::filesystem::remove(d / "GONE"); });
         b.type(text("g")).type(kEnter);
         b.at_wait([](const Screen& s) {
           EXPECT_TRUE(shows(s, "ERROR: Directory cannot be read."));
           EXPECT_TRUE(shows(s, "GONE\\"));
         });
         b.type(text("k"));
         b.at_wait([](const Screen& s) {
           EXPECT_FALSE(shows(s, "ERROR:"));
           // Closing the box goes back to the same list, which still shows the directory that is
           // gone.
           EXPECT_TRUE(shows(s, "GONE\\"));
         });
         b.type(kEsc).type(kEsc);
       }},
      {12, 0, "a letter the next entry that begins with it",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         // The two rulers differ in their left margin, column 3 or 7, so the ruler row tells which
         // one was loaded. Taking out the M at column 0 first keeps each at exactly two margins.
         write_to(d / "A.RUL", with(with(kBuiltin, 0, '-'), 3, 'M'));
         write_to(d / "B.RUL", with(with(kBuiltin, 0, '-'), 7, 'M'));
         b.type(kCtrlR).type(text("l")).type(text("b")).type(kEnter);
         b.at_wait([](const Screen& s) {
           EXPECT_EQ(cells_text(s, 11, 0, 79), with(with(kBuiltin, 0, '-'), 7, 'M'));
         });
         b.type(kEsc);
       }},
      {25, 0, "Esc leave help; the screen is as it was",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // Shared by the two checks below. They run after this script has returned, so a local
         // Screen would no longer exist by then.
         auto before = std::make_shared<Screen>();
         b.type(text("ab"));
         b.at_wait([before](const Screen& s) { *before = s; });
         b.type(kF1).type(kEsc);
         b.at_wait([before](const Screen& s) { EXPECT_EQ(s, *before); });
       }},
      {25, 0, "PgDn, PgUp the next or the previous page",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kF1).type(kPgDn);
         // The second page has pages on both sides, so the window's lower edge names both keys.
         b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 21, 60, 68), "PgUp/PgDn"); });
         b.type(kPgUp);
         b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 21, 65, 68), "PgDn"); });
         b.type(kEsc);
       }},
      {25, 0, "Enter show that subject",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kF1).type(kEnter);  // the bar is on the first cross-reference: the ruler
         b.at_wait([](const Screen& s) { EXPECT_TRUE(shows(s, "The ruler is the red row")); });
         b.type(kEsc);
       }},
      {25, 1,
       "a left click is Enter (it shows the subject under the bar, wherever the "
       "pointer is) and a right click is Esc",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // click(0) is the left button and click(1) the right one. No pointer position is given:
         // in help the left click takes the subject under the bar.
         b.type(kF1).click(0);
         b.at_wait([](const Screen& s) { EXPECT_TRUE(shows(s, "The ruler is the red row")); });
         b.click(1);
         b.at_wait([](const Screen& s) { EXPECT_FALSE(shows(s, "[ Help ]")); });
       },
       [](const std::filesystem::path&) {}, true},
      {23, 0, "left button click Enter right button click Esc",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("ab")).click(0);
         // Row 10 is the bottom of the paper window. "ab" stands there once the line has been
         // printed, so the left click did what Enter does.
         b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 10, 0, 1), "ab"); });
         b.click(1);
       },
       [](const std::filesystem::path& d) { EXPECT_EQ(printed(d).substr(0, 3), "ab "); }, true},
      {1, 3, "Each line end in it prints the line, as Enter does",
       [](HeadlessBackend& b, const std::filesystem::path&) { b.paste("ab\ncd\n"); },
       [](const std::filesystem::path& d) {
         EXPECT_EQ(lines_of(printed(d)), (std::vector<std::string>{"ab", "cd"}));
       }},
      {1, 3,
       "a line too long for the field goes on at the start of the next one, as a carried word "
       "does, so every pasted character is printed once, in order",
       [](HeadlessBackend& b, const std::filesystem::path&) { b.paste(words(45) + "\n"); },
       [](const std::filesystem::path& d) {
         const std::vector<std::string> lines = lines_of(printed(d));
         // The pasted text is 179 characters and a line holds 80 at most, so fewer than three
         // lines would mean that some of it was lost.
         EXPECT_GE(lines.size(), 3U);
         std::string joined;
         // Each break falls at the blank between two words, and that blank is put back here. A
         // lost, doubled or split word would make the joined text differ from the pasted one.
         for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
         EXPECT_EQ(joined, words(45));
       }},
      {21, 2, "PgUp/PgDn typing field: roll the paper window back by its eleven lines",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         for (int i = 1; i <= 12; ++i) b.type(text("line " + std::to_string(i))).type(kEnter);
         b.type(kPgUp);
         b.at_wait([](const Screen& s) {
           EXPECT_EQ(cells_text(s, 0, 0, 5), "line 1");
           EXPECT_TRUE(shows(s, "lines 1-11 of 12"));
         });
         b.type(kPgDn);
         b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 10, 0, 6), "line 12"); });
       }},
      {21, 2, "Ctrl-L typing field: end the page, with a form feed",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("ab")).type(kEnter).type(kCtrlL);
       },
       [](const std::filesystem::path& d) {
         const std::string paper = printed(d);
         EXPECT_EQ(paper.substr(0, 2), "ab");
         EXPECT_EQ(paper.back(), '\f');
       }},
      {20, 1,
       "Without that file, or when it is no usable ruler (80 columns with exactly two M), "
       "Kelvaro passes it over and uses its own ruler",
       [&](HeadlessBackend& b, const std::filesystem::path& d) {
         // 80 columns but three M, at 5, 45 and 60: the length is right and the count is wrong.
         // The ruler row must show the program's own ruler, with no box to answer.
         write_to(d / "DEFAULT.RUL", with(margins_5_45, 60, 'M'));
         b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 11, 0, 79), kBuiltin); });
       }},
      {24, 0, "Enter or Ctrl-R chooses the item under the bar",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // The bar starts on the first item, Load; one Down puts it on Edit. The cursor on row 11,
         // the ruler row, shows which of them was chosen.
         b.type(kCtrlR).type(kDown).type(kCtrlR);  // Edit current ruler
         b.at_wait([](const Screen& s) { EXPECT_EQ(s.cursor.row, 11); });
         b.type(kEsc).type(kEsc);
       }},
      {25, 0, "the printer box",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         // The claim's printer is later/lp and the directory "later" does not exist yet, so
         // printing the line fails and the box comes.
         b.type(text("ab")).type(kEnter);
         b.at_wait([](const Screen& s) { EXPECT_TRUE(shows_printer_box(s)); });
         // Goes through answer_box and not a plain type(), because the box acts only on a key that
         // comes after a pause; one typed at once is kept for the line instead.
         answer_box(b, kF1);
         b.at_wait([](const Screen& s) {
           EXPECT_TRUE(shows(s, "Every line you finish with Enter goes at once"));
         });
         b.type(kEsc);
         b.at_wait([d](const Screen& s) {
           EXPECT_TRUE(shows_printer_box(s));
           // Made while the box waits again, after help has closed, so that Retry can open the
           // printer. Made any earlier, the directory could let the line through without a box.
           std::filesystem::create_directory(d / "later");
         });
         answer_box(b, text("r").front());  // Retry, now that the printer is there
       },
       [](const std::filesystem::path& d) {
         EXPECT_EQ(lines_of(read_bytes(d / "later" / "lp")), std::vector<std::string>{"ab"});
       },
       false, "later/lp"},
      {25, 0, "the ruler's error boxes",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         write_to(d / "BAD.RUL", "M---M---M");
         b.type(kCtrlR).type(text("l")).type(text("b")).type(kEnter);
         b.at_wait(
             [](const Screen& s) { EXPECT_TRUE(shows(s, "ERROR: Not a valid ruler file.")); });
         b.type(kF1);
         b.at_wait([](const Screen& s) {
           EXPECT_TRUE(shows(s, "[ Help ]"));
           EXPECT_TRUE(shows(s, "Load an existing ruler (L in the ruler menu)"));
         });
         b.type(kEsc);
         b.at_wait([](const Screen& s) {
           // The Esc must close help alone and leave the error box under it open, still waiting
           // for its "k".
           EXPECT_FALSE(shows(s, "[ Help ]"));
           EXPECT_TRUE(shows(s, "ERROR: Not a valid ruler file."));
         });
         b.type(text("k")).type(kEsc);
       }},
      {22, 2, "With a mouse, a click on R or I answers the box",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         b.type(text("ab")).type(kEnter);
         b.at_wait([d](const Screen& s) {
           EXPECT_TRUE(shows_printer_box(s));
           std::filesystem::create_directory(d / "later");
         });
         // The pointer has to be on the Retry line first: in this box the place of the click
         // counts, while in help it does not.
         b.mouse_move(kRetryRow, 20).click(0);
         b.at_wait([](const Screen& s) { EXPECT_FALSE(shows_printer_box(s)); });
         b.click(1);  // Esc in the typing field
       },
       [](const std::filesystem::path& d) {
         EXPECT_EQ(lines_of(read_bytes(d / "later" / "lp")), std::vector<std::string>{"ab"});
       },
       true, "later/lp"},
      {22, 2,
       "When a command fails at the end of a page, Retry sends the whole page again to a new one",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // The command takes both lines without complaint and fails only when Ctrl-L ends its
         // input: its first run makes the file `failed`, throws the page away and exits with 3.
         // Later runs find that file and append to `paper`.
         b.type(text("ab")).type(kEnter).type(text("cd")).type(kEnter).type(kCtrlL);
         b.at_wait([](const Screen& s) {
           EXPECT_TRUE(shows_printer_box(s));
           EXPECT_TRUE(shows(s, "status 3"));
         });
         answer_box(b, text("r").front());  // Retry
         b.at_wait([](const Screen& s) { EXPECT_FALSE(shows_printer_box(s)); });
       },
       [](const std::filesystem::path& d) {
         // The first command took the page and failed; the second has all of it.
         EXPECT_EQ(lines_of(read_bytes(d / "paper")), (std::vector<std::string>{"ab", "cd", "\f"}));
       },
       false, "|if [ -e failed ]; then cat >>paper; else : >failed; cat >/dev/null; exit 3; fi"},
      {1, 4,
       "F5 centres the line you are typing between the margins, an odd blank going to the right",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("hello!")).type(kF5).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         // The margins are columns 0 and 78, 79 columns in all. "hello!" leaves 73 blanks, 36 to
         // the left and 37 to the right; the field's column 79, past the margin, makes the last
         // number 38.
         EXPECT_EQ(printed(d), std::string(36, ' ') + "hello!" + std::string(38, ' ') + "\r\n");
       }},
      {1, 4, "F6 sets it flush right, its last character in the right margin's column",
       [&](HeadlessBackend& b, const std::filesystem::path& d) {
         write_to(d / "DEFAULT.RUL", margins_5_45);
         b.type(text("hi")).type(kF6).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         // 5 blanks of left margin and 39 more put "hi" on columns 44 and 45, the second being the
         // right margin. The blank after it is column 46, the last of the field.
         EXPECT_EQ(printed(d), std::string(5 + 39, ' ') + "hi \r\n");
       }},
      {1, 4, "On an empty field, and on a full one, they do nothing",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(kF5).type(kEnter).type(text(std::string(79, 'x') + "y")).type(kF6).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         // The empty field is printed as 80 blanks and the x begin at column 0, so neither key has
         // shifted anything.
         EXPECT_EQ(printed(d), std::string(80, ' ') + "\r\n" + std::string(79, 'x') + "\r\n");
       }},
      {1, 4,
       "a character typed on the last column, where a character stands already, prints the "
       "line, carries the word that ends there to the next line and follows it",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // 74 x, a blank and "abcde" fill columns 0 to 79, so the "f" meets a character on the
         // last column. The x are printed alone, and "abcde" starts the next line with the "f"
         // behind it.
         b.type(text(std::string(74, 'x') + " abcde" + "f")).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         // The line whose word was carried away ends right after its text, without blanks; the one
         // finished with Enter is filled up to 80 columns, 6 + 74.
         EXPECT_EQ(printed(d), std::string(74, 'x') + "\r\nabcdef" + std::string(74, ' ') + "\r\n");
       },
       false, "", Charset::ascii, true},
      {1, 4, "A blank typed on the empty last column just ends the line",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // The x, a blank and "abcd" fill columns 0 to 78, so the last blank goes on the empty
         // column 79. No Enter is typed: the line is printed, the field cleared and the cursor put
         // at 0 by that blank alone.
         b.type(text(std::string(74, 'x') + " abcd" + " "));
         b.at_wait([](const Screen& s) {
           EXPECT_EQ(cells_text(s, 10, 0, 79), std::string(74, 'x') + " abcd ");
           EXPECT_EQ(cells_text(s, 12, 0, 79), std::string(80, ' '));
           EXPECT_EQ(s.cursor.col, 0);
         });
       },
       [](const std::filesystem::path& d) {
         EXPECT_EQ(printed(d), std::string(74, 'x') + " abcd " + "\r\n");
       },
       false, "", Charset::ascii, true},
      {1, 4, "In insert mode the text right of the cursor flows along",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("END")).type(kHome).type(kIns);
         // 70 x, a blank and "abcdefg" are 78 characters put in front of "END", 81 in all and one
         // too many for the field. What moves to the next line is the whole last word,
         // "abcdefgEND", 10 characters and 70 blanks.
         b.type(text(std::string(70, 'x') + " abcdefg")).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         EXPECT_EQ(printed(d),
                   std::string(70, 'x') + "\r\nabcdefgEND" + std::string(70, ' ') + "\r\n");
       },
       false, "", Charset::ascii, true},
      {21, 2, "F5 typing field: centre the line between the margins",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("ab")).type(kF5);
         b.at_wait([](const Screen& s) {
           // Two characters leave 77 of the 79 columns between the margins, 38 of them on the
           // left, so "ab" stands at 38 and 39 and the cursor behind it at 40.
           EXPECT_EQ(cells_text(s, 12, 38, 40), "ab ");
           EXPECT_EQ(s.cursor.col, 40);
         });
       }},
      {21, 2, "F6 typing field: set the line flush right",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("ab")).type(kF6);
         b.at_wait([](const Screen& s) {
           // "ab" ends on column 78, the right margin, and the cursor goes to 79, the one column
           // that the field has beyond it.
           EXPECT_EQ(cells_text(s, 12, 76, 79), " ab ");
           EXPECT_EQ(s.cursor.col, 79);
         });
       }},
      // e acute, the pound, one half and a box line, as the terminal's keys
      // bring them: code page 437 bytes.
      {1, 5, "leaves out an accented letter that you type or paste",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         // Typed under the ascii set, the middle character is left out altogether and "z" closes
         // up to "a"; no blank or other sign takes its place.
         b.type(text("a\x82z")).type(kEnter);
       },
       [](const std::filesystem::path& d) { EXPECT_EQ(printed(d).substr(0, 3), "az "); }},
      {1, 5,
       "cp437 every letter and sign of code page 437, the PC's own set (accents, the pound, one "
       "half, box lines), each sent as its own byte",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("\x82\x9C\xAB\xC4")).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         // Four characters and 76 blanks: each goes out as the one byte it was typed as.
         EXPECT_EQ(printed(d), "\x82\x9C\xAB\xC4" + std::string(76, ' ') + "\r\n");
       },
       false, "", Charset::cp437},
      {1, 5, "latin1 those that ISO 8859-1 has, sent as its bytes",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("\x82\x9C\xAB\xC4")).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         // The box line is refused, so three characters are in the field and 77 blanks fill it.
         // The other three are sent under different byte values from those typed.
         EXPECT_EQ(printed(d), "\xE9\xA3\xBD" + std::string(77, ' ') + "\r\n");
       },
       false, "", Charset::latin1},
      {1, 5, "utf-8 all of code page 437, sent as UTF-8",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("\x82\x9C\xAB\xC4")).type(kEnter);
       },
       [](const std::filesystem::path& d) {
         // The four characters take 2 + 2 + 2 + 3 bytes, yet the fill is still 76 blanks: the
         // width is counted in characters, not in the bytes sent.
         EXPECT_EQ(printed(d),
                   "\xC3\xA9\xC2\xA3\xC2\xBD\xE2\x94\x80" + std::string(76, ' ') + "\r\n");
       },
       false, "", Charset::utf8},
      {1, 5, "A letter that SET has not is refused",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("a\xC4z")).type(kEnter);  // a box line, which ISO 8859-1 has not
       },
       [](const std::filesystem::path& d) { EXPECT_EQ(printed(d).substr(0, 3), "az "); }, false, "",
       Charset::latin1},
      // The key decoder's, which keys typed here do not pass: the real
      // program types them in tests/e2e (ALookAlikeIsNeverPrintedAsAnotherLetter).
      {1, 5, "also one that only looks like one it has (an o with a stroke is no phi)", nullptr},
      // The printer's box is the printer's own; the page names its two
      // choices as the box shows them.
      {22, 2, "R Retry: send the rest of the line again", nullptr},
      {22, 2, "I Ignore: drop the rest of the line (Esc does the same)", nullptr},
      {22, 2, "F1 in the box shows this help", nullptr},
      // Keys typed on while the box comes, with the device back before the
      // answer.
      {22, 3, "they wait, in order, and go into the line once the box has closed",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         // The "i" is the letter for Ignore but comes too soon after the keys before it to count
         // as an answer. Taken as one it would drop "ab"; instead it waits with the "x" and both
         // reach the field.
         b.type(text("ab")).type(kEnter).type_after(120, 'i').type_after(90, 'x');
         b.at_wait([d](const Screen& s) {
           EXPECT_TRUE(shows_printer_box(s));
           std::filesystem::create_directory(d / "later");
         });
         answer_box(b, text("r").front());
         b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 12, 0, 2), "ix "); });
         b.type(kEnter);
       },
       [](const std::filesystem::path& d) {
         EXPECT_EQ(lines_of(read_bytes(d / "later" / "lp")),
                   (std::vector<std::string>{"ab", "ix"}));
       },
       false, "later/lp"},
      {22, 3,
       "The box rings the bell when it comes while you type, and tells how many keys it keeps",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         b.type(text("ab")).type(kEnter).type_after(120, 'x');
         b.at_wait([&b, d](const Screen& s) {
           EXPECT_TRUE(shows(s, "1 typed key kept for the line"));
           // One bell for the box. `b` is captured by reference, which holds because the backend
           // outlives the run, while `d` is copied like the other directories.
           EXPECT_EQ(b.bells().size(), 1U);
           std::filesystem::create_directory(d / "later");
         });
         answer_box(b, text("r").front());
       },
       [](const std::filesystem::path&) {}, false, "later/lp"},
      {22, 3,
       "Only R, I, Esc or F1 typed after a pause of a second act in the box; any other key is "
       "kept for the line too",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         b.type(text("ab")).type(kEnter);
         // Comes after a pause, so it is not too early; it is kept because it is no answer to the
         // box.
         answer_box(b, text("x").front());
         b.at_wait([d](const Screen& s) {
           EXPECT_TRUE(shows(s, "1 typed key kept for the line"));
           std::filesystem::create_directory(d / "later");
         });
         answer_box(b, text("r").front());
         b.at_wait([](const Screen& s) {
           EXPECT_FALSE(shows_printer_box(s));
           // The kept "x" is now in the field. No Enter follows, so the printer file checked after
           // the run holds "ab" and nothing else.
           EXPECT_EQ(cells_text(s, 12, 0, 1), "x ");
         });
       },
       [](const std::filesystem::path& d) {
         EXPECT_EQ(lines_of(read_bytes(d / "later" / "lp")), std::vector<std::string>{"ab"});
       },
       false, "later/lp"},
      // The command ends without reading the line: the box comes while the
      // field waits, with no line being printed.
      {22, 2,
       "A box that comes while no line is being printed names the bytes not printed yet: R sends "
       "them again",
       [](HeadlessBackend& b, const std::filesystem::path& d) {
         b.type(text("ab")).type(kEnter);
         end_command(b);
         // No key is waiting here: the program has to notice by itself, while idle, that the
         // command has ended. The 82 bytes are the 80 columns of the line with its carriage return
         // and line feed.
         b.idle().at_wait([d](const Screen& s) {
           EXPECT_TRUE(shows_printer_box(s));
           EXPECT_TRUE(shows(s, "82 bytes are not printed yet"));
           EXPECT_TRUE(shows(s, "R  Retry: send the 82 bytes again"));
           // Written while the box is up and before R is typed, so that the command started by
           // Retry can take the line, which then reaches `paper` once.
           write_to(d / "ok", "");
         });
         answer_box(b, text("r").front());
         b.at_wait([](const Screen& s) { EXPECT_FALSE(shows_printer_box(s)); });
       },
       [](const std::filesystem::path& d) {
         EXPECT_EQ(lines_of(read_bytes(d / "paper")), std::vector<std::string>{"ab"});
       },
       false, ends_when_let("exec cat >>paper")},
      {22, 2, "I drops them",
       [](HeadlessBackend& b, const std::filesystem::path&) {
         b.type(text("ab")).type(kEnter);
         end_command(b);
         b.idle().at_wait([](const Screen& s) {
           EXPECT_TRUE(shows_printer_box(s));
           EXPECT_TRUE(shows(s, "I  Ignore: drop them (Esc does the same)"));
         });
         // The bytes are given up, so `paper` is not made at all, and the claim's last value
         // expects the run to end with exit status 1.
         answer_box(b, text("i").front()).idle();
         b.at_wait([](const Screen& s) { EXPECT_FALSE(shows_printer_box(s)); });
       },
       [](const std::filesystem::path& d) { EXPECT_FALSE(std::filesystem::exists(d / "paper")); },
       false, ends_when_let("exec cat >>paper"), Charset::ascii, false, 1},
  };
  check_claims(claims);
}

// The pages on pages: the page length and its form feeds, the place under
// the typing row, Ctrl-L, the last page, the spacing at a page's end and the
// top margin, each in a run with the options it names.
TEST_F(HelpTextClaims, WhatThePagesPageSaysThePagesDo) {
  const auto place = [](const Screen& s, const std::string& text) {
    const std::string told = " " + text + " ";
    return cells_text(s, 13, 80 - static_cast<int>(told.size()), 79) == told;
  };
  const auto lines_are = [](const std::vector<std::string>& want) {
    // The inner function copies `want`, since it is kept in the claim and called long after the
    // argument of lines_are is gone.
    return [want](const std::filesystem::path& d) { EXPECT_EQ(lines_of(printed(d)), want); };
  };
  // Each page a job of its own, in a directory made by the command that
  // took it.
  const std::string jobs =
      "|n=0; until mkdir job$n 2>/dev/null; do n=$((n+1)); done; cat >job$n/page";
  // One character short of the field's 80 columns, so each line is finished by its Enter and not
  // by reaching the end. The row checks read the same 79 columns, 0 to 78.
  const std::string wide(79, 'x');
  const std::vector<Claim> claims = {
      {.category = 27,
       .page = 0,
       .says = "after N lines, line spacing counted, a form feed ends the page, and the next line "
               "begins a new one",
       .script =
           [](HeadlessBackend& b, const std::filesystem::path&) {
             // Two lines fill the page, so the form feed follows "b" and shows at the head of
             // "\fc". The second page has one line on it when the program ends, which brings the
             // last form feed.
             b.type(text("a")).type(kEnter).type(text("b")).type(kEnter).type(text("c")).type(
                 kEnter);
           },
       .after = lines_are({"a", "b", "\fc", "\f"}),
       .page_length = 2},
      {.category = 27,
       .page = 0,
       .says = "N is 1 to 1000 (66 for 11-inch paper at 6 lines an inch)",
       .script = nullptr},
      {.category = 27,
       .page = 0,
       .says = "The row just under the typing row shows at its right end where the next line goes, "
               "such as page 2 line 14 of 66 ; it covers no printed line",
       .script =
           [&](HeadlessBackend& b, const std::filesystem::path&) {
             for (int i = 0; i < 79; ++i) b.type(text(wide)).type(kEnter);
             b.at_wait([&](const Screen& s) {
               EXPECT_TRUE(place(s, "page 2 line 14 of 66")) << cells_text(s, 13, 0, 79);
               for (int r = 0; r < 11; ++r) EXPECT_EQ(cells_text(s, r, 0, 78), wide) << "row " << r;
             });
           },
       .page_length = 66},
      {.category = 27,
       .page = 0,
       .says = "While the paper window is rolled back (PgUp) the same place shows the lines in "
               "view, such as lines 9-19 of 30",
       .script =
           [&](HeadlessBackend& b, const std::filesystem::path&) {
             for (int i = 1; i <= 30; ++i) b.type(text("l" + std::to_string(i))).type(kEnter);
             b.type(kPgUp);
             b.at_wait([&](const Screen& s) {
               EXPECT_TRUE(place(s, "lines 9-19 of 30")) << cells_text(s, 13, 0, 79);
               EXPECT_EQ(cells_text(s, 0, 0, 2), "l9 ");
             });
           },
       .page_length = 66},
      {.category = 27,
       .page = 1,
       .says = "Ctrl-L in the typing field ends the page at once with a form feed",
       .script =
           [](HeadlessBackend& b, const std::filesystem::path&) {
             b.type(text("ab")).type(kEnter).type(kCtrlL).type(text("cd")).type(kEnter);
           },
       .after = lines_are({"ab", "\fcd"})},
      {.category = 27,
       .page = 1,
       .says = "The line you are typing stays. On an empty page Ctrl-L does nothing",
       .script =
           [](HeadlessBackend& b, const std::filesystem::path&) {
             // The first Ctrl-L ends the page while "cd" stays in the field; the second finds an
             // empty page. A form feed from it as well would make the last line "\f\fcd".
             b.type(text("ab")).type(kEnter).type(text("cd")).type(kCtrlL).type(kCtrlL);
             b.at_wait([](const Screen& s) { EXPECT_EQ(cells_text(s, 12, 0, 2), "cd "); });
             b.type(kEnter);
           },
       .after = lines_are({"ab", "\fcd"})},
      {.category = 27,
       .page = 1,
       .says = "With a |command printer its input ends too, so that a spooler such as lp prints "
               "the page now as a job of its own; the next line starts the command again",
       .script =
           [](HeadlessBackend& b, const std::filesystem::path&) {
             b.type(text("ab")).type(kEnter).type(kCtrlL).type(text("cd")).type(kEnter);
           },
       .after =
           [](const std::filesystem::path& d) {
             // Each start of the command makes the next free job directory, so the directories
             // count the starts. The second job has no form feed, as no page length is set and no
             // Ctrl-L ended it; a job2 would mean a start with nothing to print.
             EXPECT_EQ(lines_of(read_bytes(d / "job0" / "page")),
                       (std::vector<std::string>{"ab", "\f"}));
             EXPECT_EQ(lines_of(read_bytes(d / "job1" / "page")), std::vector<std::string>{"cd"});
             EXPECT_FALSE(std::filesystem::exists(d / "job2"));
           },
       .printer = jobs},
      {.category = 27,
       .page = 1,
       .says = "when you leave Kelvaro, a page with lines on it ends in the same way",
       .script = [](HeadlessBackend& b,
                    const std::filesystem::path&) { b.type(text("a")).type(kEnter); },
       .after = lines_are({"a", "\f"}),
       .page_length = 5},
      {.category = 27,
       .page = 1,
       .says = "A line feed of the spacing that would cross the page's end is not sent",
       .script =
           [](HeadlessBackend& b, const std::filesystem::path&) {
             b.type(text("a")).type(kEnter).type(text("b")).type(kEnter);
           },
       .after = lines_are({"a", "", "b", "\f"}),
       .page_length = 3,
       .spacing = 2},
      {.category = 27,
       .page = 2,
       .says = "--top-margin=N puts N blank lines at the top of every page, counted in the page "
               "length, and sends them only when the page's first line is printed, so that no "
               "page is started empty",
       .script =
           [](HeadlessBackend& b, const std::filesystem::path& d) {
             b.type(text("a")).type(kEnter).type(text("b")).type(kEnter);
             // The page is full and ended; the next one's margin waits for
             // its first line.
             b.at_wait([d](const Screen&) {
               EXPECT_EQ(lines_of(printed(d)), (std::vector<std::string>{"", "a", "b", "\f"}));
             });
           },
       .after = lines_are({"", "a", "b", "\f"}),
       .page_length = 3,
       .top_margin = 1},
      {.category = 27,
       .page = 2,
       .says = "N is 0 to the page length less one. Without pages they come once, before the "
               "first line",
       .script =
           [](HeadlessBackend& b, const std::filesystem::path&) {
             // Without a page length the two blank lines come before "a" and not again, and no
             // form feed ends the output.
             b.type(text("a")).type(kEnter).type(text("b")).type(kEnter);
           },
       .after = lines_are({"", "", "a", "b"}),
       .top_margin = 2},
      {.category = 27,
       .page = 2,
       .says = "with --page-length=70 and --top-margin=3 the first line goes to page 1 line 4 of "
               "70",
       .script =
           [&](HeadlessBackend& b, const std::filesystem::path&) {
             b.at_wait([&](const Screen& s) {
               EXPECT_TRUE(place(s, "page 1 line 4 of 70")) << cells_text(s, 13, 0, 79);
             });
           },
       .page_length = 70,
       .top_margin = 3},
  };
  check_claims(claims);

  // The bounds the pages name, as the command line takes them.
  const struct {
    // The margin must stay below the page length, so 4 of 5 is taken and 5 of 5 refused. With
    // length 0 there are no pages to fit into, and a margin of 5 is accepted.
    std::vector<const char*> args;
    int status;  // -1: the program runs
  } bounds[] = {
      {{"--page-length=1000"}, -1},
      {{"--page-length=1001"}, 2},
      {{"--page-length=0", "--top-margin=5"}, -1},
      {{"--page-length=5", "--top-margin=4"}, -1},
      {{"--page-length=5", "--top-margin=5"}, 2},
  };
  for (const auto& bound : bounds) {
    std::vector<const char*> argv = {"kelvaro", "--no-config"};
    argv.insert(argv.end(), bound.args.begin(), bound.args.end());
    std::FILE* null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    // New for each case, so that a length or margin accepted in one does not remain for the next.
    Options options;
    // Both streams go to /dev/null, since the refused cases may write messages that are of no
    // interest here; the returned status is what counts.
    EXPECT_EQ(handle_command_line(static_cast<int>(argv.size()), argv.data(), null, null, options),
              bound.status)
        << bound.args.back();
    (void)std::fclose(null);
  }
}

// The pages that the menu shows before its dialog opens lead back to the
// menu, and each dialog's page names the item that opens it.
TEST(HelpText, TheMenuItemsPagesLeadToTheRulerMenu) {
  const std::string source = read_bytes(KELVARO_HELP_SOURCE);
  for (const auto& [number, item] :
       std::map<int, std::string>{{10, "Edit current ruler (E in the ruler menu)"},
                                  {11, "Save the current ruler (S in the ruler menu)"},
                                  {12, "Load an existing ruler (L in the ruler menu)"}}) {
    SCOPED_TRACE(number);
    // The blank after the number keeps a longer number with the same first digits from matching.
    const std::size_t start = source.find("@category " + std::to_string(number) + " ");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = source.find("@category ", start + 1);
    // For the last category `end` is npos. The length is then larger than what is left, and substr
    // stops at the end of the source.
    const std::string category = source.substr(start, end - start);
    std::string folded = category;
    // Folded to small letters so that the reference is found however the page writes it, for
    // instance with a capital at the start of a sentence. The cast is needed because tolower is
    // undefined for negative values.
    for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(folded.find("^the ruler menu^"), std::string::npos);
    // Looked for on the first page as shown and not in the source, where line breaks or marks
    // could split the words.
    EXPECT_NE(shown_pages().at(number)[0].find(item), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvaro::test
