// Line spacing, pages, page eject and the margin bell, through the whole
// program: the printer's bytes and the bells, for each option and their
// combinations; without options the stream is the plain typewriter's.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "tests/app/app_fixture.hpp"

namespace kelvaro::test {
namespace {

// One typed line as printed with the built-in ruler: the field's 80 columns,
// CR, LF.
std::string line(const std::string& text) {
  return text + std::string(80 - text.size(), ' ') + "\r\n";
}

// The keys for a text, '\r' as Enter.
std::vector<std::uint16_t> typing(const std::string& text) {
  std::vector<std::uint16_t> out = keys(text);
  for (std::uint16_t& k : out)
    if ((k & 0xFF) == '\r') k = kEnter;
  return out;
}

// The options, what is typed ('\r' Enter, '\f' Ctrl-L) and what the printer
// must get.
struct PaperCase {
  const char* name;
  Options options;
  std::string typed;
  std::string paper;
};

class Carriage : public AppTest {
 protected:
  // Runs the program with the options on the typed text ('\r' Enter, '\f'
  // Ctrl-L), then Esc; returns what was printed.
  std::string printed(const Options& options, const std::string& typed) {
    std::filesystem::remove(dir / "KLVO.PRN");
    platform::HeadlessBackend b;
    for (std::uint16_t k : typing(typed)) b.type(k);
    b.type(kEsc);
    EXPECT_EQ(run_program(b, options), 0);
    return read_file("KLVO.PRN");
  }

  void expect_papers(const std::vector<PaperCase>& cases) {
    for (const PaperCase& k : cases) {
      SCOPED_TRACE(k.name);
      EXPECT_EQ(printed(k.options, k.typed), k.paper);
    }
  }
};

TEST_F(Carriage, SpacingPagesAndPageEjectMakeTheseBytes) {
  const std::string a = line("a");
  const std::string b = line("b");
  const std::string c = line("c");
  const std::string d = line("d");
  expect_papers({
      {"no options", paper_options(0, 1), "a\rb\r", a + b},
      {"no options, Ctrl-L", paper_options(0, 1), "a\r\fb\r", a + "\f" + b},
      {"double spacing", paper_options(0, 2), "a\rb\r", a + "\r\n" + b + "\r\n"},
      {"triple spacing", paper_options(0, 3), "a\r", a + "\r\n\r\n"},
      {"three lines to a page", paper_options(3, 1), "a\rb\rc\rd\r", a + b + c + "\f" + d + "\f"},
      // The spacing's line feeds count; one that would cross the page's end
      // is not sent: the next page starts at its top.
      {"double spacing, five lines to a page", paper_options(5, 2), "a\rb\rc\rd\r",
       a + "\r\n" + b + "\r\n" + c + "\f" + d + "\r\n\f"},
      {"a page shorter than the spacing", paper_options(2, 3), "a\rb\r",
       a + "\r\n\f" + b + "\r\n\f"},
      {"a page of one line", paper_options(1, 1), "a\rb\r", a + "\f" + b + "\f"},
      // Ctrl-L on a page with nothing on it ejects nothing: no blank pages.
      {"Ctrl-L at the top of a page", paper_options(0, 1), "\fa\r\f\fb\r", a + "\f" + b},
      {"Ctrl-L right after a full page", paper_options(2, 1), "a\rb\r\fc\r",
       a + b + "\f" + c + "\f"},
      // The line being typed stays in the field.
      {"Ctrl-L in the middle of a line", paper_options(0, 1), "a\rxy\fz\r", a + "\f" + line("xyz")},
  });
}

// The top margin's blank lines go out with the first line of every page and
// count in its length; without pages, once before the session's first line.
TEST_F(Carriage, TheTopMarginComesWithTheFirstLineOfEachPage) {
  const std::string a = line("a");
  const std::string b = line("b");
  const std::string c = line("c");
  const std::string d = line("d");
  const std::string e = line("e");
  const std::string n = "\r\n";
  const std::string f = "\f";
  const std::string five = "a\rb\rc\rd\re\r";
  expect_papers({
      {"no margin, pages of 5", paper_options(5, 1, 0), five, a + b + c + d + e + f},
      {"margin 1, pages of 5", paper_options(5, 1, 1), five, n + a + b + c + d + f + n + e + f},
      {"margin 3, pages of 5", paper_options(5, 1, 3), five,
       n + n + n + a + b + f + n + n + n + c + d + f + n + n + n + e + f},
      {"no margin, pages of 5, double spacing", paper_options(5, 2, 0), five,
       a + n + b + n + c + f + d + n + e + n + f},
      {"margin 1, pages of 5, double spacing", paper_options(5, 2, 1), five,
       n + a + n + b + n + f + n + c + n + d + n + f + n + e + n + f},
      {"margin 3, pages of 5, double spacing", paper_options(5, 2, 3), five,
       n + n + n + a + n + f + n + n + n + b + n + f + n + n + n + c + n + f + n + n + n + d + n +
           f + n + n + n + e + n + f},
      // A page ended by Ctrl-L gets its margin with its first line, not before.
      {"Ctrl-L and then a line", paper_options(5, 1, 2), "a\r\fb\r", n + n + a + f + n + n + b + f},
      {"Ctrl-L first, no empty page", paper_options(5, 1, 2), "\f\fa\r", n + n + a + f},
      {"nothing printed, nothing sent", paper_options(5, 1, 2), "", ""},
      {"without pages, once", paper_options(0, 1, 3), "a\rb\r\fc\r", n + n + n + a + b + f + c},
      {"without pages, nothing printed", paper_options(0, 1, 3), "\f", ""},
  });
}

// At exit the last page ends as every page does, but only with pages and only
// when it has lines on it.
TEST_F(Carriage, AtExitOnlyAPageWithLinesEnds) {
  const std::string a = line("a");
  const std::string b = line("b");
  expect_papers({
      {"continuous paper", paper_options(0, 1), "a\r", a},
      {"a page with a line", paper_options(3, 1), "a\r", a + "\f"},
      {"a page with its margin and a line", paper_options(3, 1, 1), "a\r", "\r\n" + a + "\f"},
      {"a full page ended already", paper_options(2, 1), "a\rb\r", a + b + "\f"},
      {"ended by Ctrl-L", paper_options(3, 1), "a\r\f", a + "\f"},
      {"nothing printed", paper_options(3, 1), "", ""},
      {"a line typed, not printed", paper_options(3, 1), "a", ""},
  });
}

TEST_F(Carriage, ThePrinterOptionWinsOverTheVariable) {
  ::setenv("KLVO_PRINTER", (dir / "from-variable").c_str(), 1);
  Options o;
  o.printer = (dir / "from-option").string();
  platform::HeadlessBackend b;
  b.type(typing("a\r"));
  b.type(kEsc);
  EXPECT_EQ(run_program(b, o), 0);
  ::unsetenv("KLVO_PRINTER");
  EXPECT_EQ(read_file("from-option"), line("a"));
  EXPECT_FALSE(std::filesystem::exists(dir / "from-variable"));
}

// The bell rings once a line, when the cursor comes to its column; not again
// on that line, however the cursor moves, until the line is printed. The
// cursor of the ruler editor, crossing the bell's column, rings nothing.
TEST_F(Carriage, TheMarginBellRingsOnceALineAtItsColumn) {
  struct Case {
    int left;
    int right;
    int bell;
    int column;  // where the cursor stands when it rings; -1: never
  };
  const Case cases[] = {
      {0, 78, 8, 70},   {5, 45, 1, 44},
      {10, 60, 40, 20}, {10, 40, 35, -1},  // the bell's column is left of the field
      {0, 78, 0, -1},                      // no bell
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.left) + "-" + std::to_string(k.right) + " bell " +
                 std::to_string(k.bell));
    write_file("DEFAULT.RUL", ruler_with(k.left, k.right));
    Options o;
    o.bell = k.bell;
    const std::string word(static_cast<std::size_t>(k.right - k.left - 1), 'x');
    platform::HeadlessBackend b;
    b.type(keys(word));
    b.type({kHome, kEnd});  // back and forth: no second bell
    b.type(kEnter);         // printed: the next line may ring again
    b.type(keys(word));
    b.type(kCtrlR);                   // dropped
    b.type(keys("e"));                // the ruler editor, on its first column
    b.type({kEnd, kEnter});           // to its last one, the ruler kept as it is
    b.type(kEsc);                     // the ruler menu closed
    b.type(keys(word.substr(0, 3)));  // a short line: no bell
    b.type(kEsc);
    EXPECT_EQ(run_program(b, o), 0);
    if (k.column < 0) {
      EXPECT_TRUE(b.bells().empty());
      continue;
    }
    ASSERT_EQ(b.bells().size(), 2U);
    for (const platform::Cursor& at : b.bells()) {
      EXPECT_EQ(at.row, 12);
      EXPECT_EQ(at.col, k.column);
    }
  }
}

}  // namespace
}  // namespace kelvaro::test
