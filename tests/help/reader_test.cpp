// The help file reader: header, index, look-ups, pages, marks and damaged
// files, on help files built byte by byte.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/help/help_fixture.hpp"
#include "tests/support/seed.hpp"

namespace kelvaro::test {
namespace {

class HelpReader : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    define_help_and_open_window();
  }

  // The assertion inside ends only this helper, not the test that called it, so a failed open
  // shows up again in the look-up that follows.
  void open(const std::string& bytes) {
    write("KLVO.HLP", bytes);
    ASSERT_TRUE(help_open("KLVO.HLP"));
  }

  // Inner row r of the window (0 to 16), all 62 columns.
  static std::string inner(int r) { return cells_text(4 + r, 9, 70); }
  static std::string padded(const std::string& s) { return s + std::string(62 - s.size(), ' '); }

  // The items of the reference menu being defined, in the order defined.
  static std::vector<const _item*> items() {
    // The menu points at its newest item and each item links to the one defined before it, so
    // inserting at the front turns the chain back into the order of definition.
    std::vector<const _item*> out;
    if (_winfo.menu == nullptr) return out;
    for (const _item* it = _winfo.menu->item; it != nullptr; it = it->defined_before)
      out.insert(out.begin(), it);
    return out;
  }

  // Makes the window and the reference state ready for another page without reopening the file. It
  // does not itself set help_now.xref_open, which matters to the test that carries an open
  // reference from one page to the next.
  void clear() {
    wcclear(0x4E);
    menu_reset();
    help_free_refs();
    help_now.menu_begun = false;
    help_now.lines = 0;
  }
};

// ---------------------------------------------------------------------------
// Look-up by number.

struct NumberCase {
  const char* what;
  std::string bytes;
  int number;
  const char* first_row;  // the page's first row, or the message's first row
};

// The text has to bring its own line ends and its *E line; only the header and the index entry are
// added around it.
std::string one_category(const std::string& header, std::int16_t number, const std::string& text) {
  HelpFile f;
  f.header = header;
  f.add(number, "Only", text);
  return f.bytes();
}

std::vector<NumberCase> number_cases() {
  std::vector<NumberCase> cases;
  cases.push_back({"upper-case header", one_category("*I\r\n", 3, "third\r\n*E\r\n"), 3, "third"});
  cases.push_back({"lower-case header", one_category("*i\r\n", 3, "third\r\n*E\r\n"), 3, "third"});
  cases.push_back({"bare line feed", one_category("*I\n", 3, "third\n*E\n"), 3, "third"});
  cases.push_back({"rest of header ignored",
                   one_category("*Index of the help\r\n", 3, "third\r\n*E\r\n"), 3, "third"});
  cases.push_back({"header longer than a line",
                   one_category("*I" + std::string(120, '-') + "\r\n", 3, "third\r\n*E\r\n"), 3,
                   "third"});
  cases.push_back({"bad header", one_category("I*\r\n", 3, "third\r\n*E\r\n"), 3,
                   "Help category not found:  3"});
  cases.push_back({"header without its star", one_category("-I\r\n", 3, "third\r\n*E\r\n"), 3,
                   "Help category not found:  3"});
  cases.push_back({"header of another mark", one_category("*P\r\n", 3, "third\r\n*E\r\n"), 3,
                   "Help category not found:  3"});
  cases.push_back({"empty file", "", 3, "Help category not found:  3"});
  cases.push_back({"header without line feed", "*I", 3, "Help category not found:  3"});
  cases.push_back(
      {"only the closing record", "*I\r\n" + end_record(), 7, "Help category not found:  7"});
  cases.push_back({"number not there", one_category("*I\r\n", 3, "third\r\n*E\r\n"), -12,
                   "Help category not found:  -12"});
  cases.push_back({"negative number", one_category("*I\r\n", -5, "minus\r\n*E\r\n"), -5, "minus"});
  {
    HelpFile f;
    f.add(4, "First", "first of two\r\n*E\r\n").add(4, "Second", "second of two\r\n*E\r\n");
    cases.push_back({"number used twice: the first wins", f.bytes(), 4, "first of two"});
  }
  cases.push_back({"record cut short", "*I\r\n" + record(3, "Cut", 100).substr(0, 20), 3,
                   "Help category not found:  3"});
  {
    HelpFile f;
    f.closed = false;
    f.add(3, "Open", "no closing record\r\n*E\r\n");
    cases.push_back({"index without closing record", f.bytes(), 3, "no closing record"});
    cases.push_back({"index without closing record, number missing", f.bytes(), 9,
                     "Help category not found:  9"});
  }
  cases.push_back(
      {"offset past the end", "*I\r\n" + record(3, "Far", 100000) + end_record(), 3, ""});
  cases.push_back({"negative offset", "*I\r\n" + record(3, "Back", -2) + end_record(), 3,
                   "Help category not found:  3"});
  cases.push_back({"closing record before the match",
                   "*I\r\n" + end_record() + record(3, "After", 80) + "text\r\n", 3,
                   "Help category not found:  3"});
  return cases;
}

// Runs each case through a fresh file and checks both outcomes: a found category shows its first
// row, a missing one shows the message and its prompt.
TEST_F(HelpReader, LookUpByNumber) {
  for (const NumberCase& c : number_cases()) {
    SCOPED_TRACE(c.what);
    clear();
    open(c.bytes);
    // "Help category" is 13 characters long, so this compares just the start that the messages
    // share.
    const bool expect_found = std::strncmp(c.first_row, "Help category", 13) != 0;
    // Queued before the call because whelpfind does not return from its message until a key has
    // come.
    if (!expect_found) backend.type(key_of('k'));
    ASSERT_EQ(whelpfind(c.number), expect_found);
    if (expect_found) {
      EXPECT_TRUE(help_show_page());
      EXPECT_EQ(inner(0), padded(c.first_row));
    } else {
      EXPECT_EQ(inner(0), padded(c.first_row));
      EXPECT_EQ(inner(1), padded("Press a key to continue."));
      EXPECT_TRUE(backend.script_done());  // the message waited for the key
    }
  }
}

// ---------------------------------------------------------------------------
// Look-up by name.

TEST_F(HelpReader, LookUpByNameIgnoresCaseButNotBlanks) {
  HelpFile f;
  // 29 characters and a NUL fill the 30-byte name field exactly; the 30-character name below
  // leaves no room for the NUL, so a comparison must stop at the field's end.
  const std::string longest(29, 'n');
  const std::string unterminated(30, 'u');
  // A damaged record's name fills its field without a NUL.
  f.add(5, unterminated, "no terminator\r\n*E\r\n")
      .add(1, "Ruler keys", "ruler keys\r\n*E\r\n")
      .add(2, longest, "longest name\r\n*E\r\n")
      .add(3, "Ruler keys", "the second one\r\n*E\r\n");
  const std::string bytes = f.bytes();

  struct Case {
    std::string name;
    std::string first_row;
  };
  // Upper and lower case are equal, but a blank before or after the name makes it a different one,
  // and so does a missing last letter. The 31-character name shares all 30 bytes of a stored name
  // and must still fail, so comparing the field's length alone is not enough.
  const Case cases[] = {
      {"Ruler keys", "ruler keys"},
      {"RULER KEYS", "ruler keys"},
      {"ruler KEYS", "ruler keys"},
      {" Ruler keys", "Help category not found:   Ruler keys"},
      {"Ruler keys ", "Help category not found:  Ruler keys "},
      {"Ruler key", "Help category not found:  Ruler key"},
      {"", "Help category not found:  "},
      {longest, "longest name"},
      {unterminated, "no terminator"},
      {unterminated + "x", "Help category not found:  " + unterminated + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    clear();
    open(bytes);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    const bool expect_found = c.first_row.rfind("Help category", 0) != 0;
    if (!expect_found) backend.type(key_of('k'));
    ASSERT_EQ(whelpfindn(c.name.c_str()), expect_found);
    if (expect_found) help_show_page();
    // Only the expected length is compared, so what follows on the row is not checked here.
    EXPECT_EQ(inner(0).substr(0, c.first_row.size()), c.first_row);
  }
}

// ---------------------------------------------------------------------------
// Marks in text lines.

TEST_F(HelpReader, TwoCaretsShowOneAndOfferNothing) {
  // Each pair of carets gives one caret: "^^^^" is two pairs and shows "^^", with no reference
  // opened between them.
  open(HelpFile().add(1, "One", "a^^b and ^^^^\r\n*E\r\n").bytes());
  ASSERT_TRUE(whelpfind(1));
  help_show_page();
  EXPECT_EQ(inner(0), padded("a^b and ^^"));
  EXPECT_EQ(help_now.nrefs, 0);
  EXPECT_FALSE(help_now.menu_begun);
  EXPECT_FALSE(help_now.xref_open);
}

TEST_F(HelpReader, CrossReferencesBecomeMenuItemsWhereTheyStand) {
  open(HelpFile().add(1, "One", "See ^Alpha^ and ^Beta^.\r\nx^^ ^Gamma ray^\r\n*E\r\n").bytes());
  ASSERT_TRUE(whelpfind(1));
  help_show_page();
  EXPECT_EQ(inner(0), padded("See Alpha and Beta."));
  EXPECT_EQ(inner(1), padded("x^ Gamma ray"));
  ASSERT_EQ(help_now.nrefs, 3);
  EXPECT_STREQ(help_now.refs[0], "Alpha");
  EXPECT_STREQ(help_now.refs[1], "Beta");
  EXPECT_STREQ(help_now.refs[2], "Gamma ray");
  const std::vector<const _item*> it = items();
  ASSERT_EQ(it.size(), 3U);
  struct Want {
    int row, col, tag, schar;
    const char* text;
  };
  // Marking carets take no column: "See " puts Alpha at column 4, and "See Alpha and " puts Beta
  // at 14. On the second row "x^^ " shows as "x^ ", so Gamma ray starts at 3. Tags count up from
  // 12345 in the order of the references, across rows.
  const Want want[] = {
      {0, 4, 12345, 'A', "Alpha"}, {0, 14, 12346, 'B', "Beta"}, {1, 3, 12347, 'G', "Gamma ray"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(it[i]->wrow, want[i].row);
    EXPECT_EQ(it[i]->wcol, want[i].col);
    EXPECT_EQ(it[i]->tag, want[i].tag);
    EXPECT_EQ(it[i]->schar, want[i].schar);
    EXPECT_EQ(it[i]->text, want[i].text);
    EXPECT_EQ(it[i]->help, 0);
    EXPECT_EQ(it[i]->select, nullptr);
  }
}

TEST_F(HelpReader, AnOpenCrossReferenceCarriesOverLinesAndPages) {
  open(HelpFile()
           .add(1, "One", "open ^here\r\nand^ closed ^on\r\n*P\r\nnext page^ done\r\n*E\r\n")
           .bytes());
  ASSERT_TRUE(whelpfind(1));
  // Taken before the page is shown, because showing it moves the file position on.
  const long start = std::ftell(help_now.file);
  help_show_page();
  EXPECT_EQ(inner(0), padded("open here"));
  EXPECT_EQ(inner(1), padded("and closed on"));
  ASSERT_EQ(help_now.nrefs, 1);
  EXPECT_STREQ(help_now.refs[0], "and");  // only the part on the closing caret's line
  ASSERT_EQ(items().size(), 1U);
  EXPECT_EQ(items()[0]->wrow, 1);
  EXPECT_EQ(items()[0]->wcol, 0);
  // The caret before "on" has no partner on this page, so the reference is still open when the
  // page ends.
  EXPECT_TRUE(help_now.xref_open);

  clear();
  // Goes back to the category's start and passes one page break. The first caret on the second
  // page then closes the reference, and the item holds "next page", the part on that page's line.
  ASSERT_EQ(whelpskip(start, 1), 1);
  help_show_page();
  EXPECT_EQ(inner(0), padded("next page done"));
  ASSERT_EQ(help_now.nrefs, 1);
  EXPECT_STREQ(help_now.refs[0], "next page");
  EXPECT_FALSE(help_now.xref_open);
}

TEST_F(HelpReader, TheThirtyFirstReferenceIsPlainText) {
  std::string line1;
  std::string line2;
  // Each reference takes four bytes, so 31 of them would need 124 and be split at 79. Two lines of
  // 64 and 60 bytes keep every caret pair whole.
  for (int i = 0; i < 16; ++i) line1 += std::string("^") + static_cast<char>('a' + i) + "^ ";
  for (int i = 16; i < 31; ++i) line2 += std::string("^") + static_cast<char>('a' + i) + "^ ";
  open(HelpFile().add(1, "Many", line1 + "\r\n" + line2 + "\r\n*E\r\n").bytes());
  ASSERT_TRUE(whelpfind(1));
  help_show_page();
  EXPECT_EQ(help_now.nrefs, 30);
  EXPECT_EQ(items().size(), 30U);
  EXPECT_STREQ(help_now.refs[29], "~");  // 'a' + 29
  // The 31st still shows, as text.
  EXPECT_EQ(inner(1).substr(0, 30), "q r s t u v w x y z { | } ~ \x7f ");
}

TEST_F(HelpReader, ControlBytesShowAsGlyphs) {
  // The length is passed because the text holds a NUL, at which a plain conversion would stop. The
  // literal is split after \x00 since the following d would otherwise be read as another hex
  // digit.
  const std::string text(
      "a\tb\bc\x01\x1b\x00"
      "d\x7f\r\n*E\r\n",
      15);
  open(HelpFile().add(1, "Raw", text).bytes());
  ASSERT_TRUE(whelpfind(1));
  help_show_page();
  // The last entry is the blank after the text: the carriage return and line feed end the line and
  // leave no glyph, unlike the tab and the backspace.
  const std::uint8_t want[] = {'a', '\t', 'b', '\b', 'c', 0x01, 0x1b, 0x00, 'd', 0x7f, ' '};
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(platform::screen().at(4, 9 + i).ch, want[i]);
    EXPECT_EQ(platform::screen().at(4, 9 + i).attr, 0x4E);
  }
  EXPECT_EQ(help_now.lines, 1);
}

// ---------------------------------------------------------------------------
// Pages.

TEST_F(HelpReader, PageEndings) {
  struct Case {
    const char* what;
    std::string text;  // the category's text, at the end of the file
    std::vector<std::string> rows;
    int lines;
    bool last;
  };
  // The reader takes 79 bytes at a time, so this gives two pieces and counts as two lines. On the
  // 62-column window the first piece wraps after 62 letters and leaves 17 on the next row, where
  // the 21 letters of the second piece follow directly.
  const std::string hundred = std::string(79, 'a') + std::string(21, 'b');
  // The last field tells whether the page ends the category: true at an end mark or the end of the
  // file, false at a page break. A piece cut short by the end of the file is neither shown nor
  // counted, so "one\r\ntwo" gives one line and "lonely" gives none.
  const Case cases[] = {
      {"end mark", "one\r\ntwo\r\n*E\r\nnever\r\n", {"one", "two", ""}, 2, true},
      {"lower-case end mark", "one\r\n*e and more\r\nnever\r\n", {"one", ""}, 1, true},
      {"page break", "one\r\n*P\r\nnext\r\n*E\r\n", {"one", ""}, 1, false},
      {"lower-case page break", "one\r\n*p\r\nnext\r\n*E\r\n", {"one", ""}, 1, false},
      {"first line a page break", "*P\r\nnext\r\n*E\r\n", {""}, 0, false},
      {"end of file without end mark", "one\r\ntwo\r\n", {"one", "two", ""}, 2, true},
      {"last line without line feed", "one\r\ntwo", {"one", ""}, 1, true},
      {"only a line without line feed", "lonely", {""}, 0, true},
      {"a lone asterisk", "*\r\n*x\r\n*E\r\n", {"*", "*x", ""}, 2, true},
      {"bare line feeds", "one\ntwo\n*E\n", {"one", "two", ""}, 2, true},
      {"line of 100 characters",
       hundred + "\r\n*E\r\n",
       {std::string(62, 'a'), std::string(17, 'a') + std::string(21, 'b'), ""},
       2,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    open(HelpFile().add(1, "One", c.text).bytes());
    ASSERT_TRUE(whelpfind(1));
    EXPECT_EQ(help_show_page(), c.last);
    EXPECT_EQ(help_now.lines, c.lines);
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(inner(static_cast<int>(r)), padded(c.rows[r])) << r;
  }
}

TEST_F(HelpReader, SixteenLinesFitAndASeventeenthScrollsTheFirstAway) {
  for (int n : {16, 17}) {
    SCOPED_TRACE(n);
    clear();
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
    open(HelpFile().add(1, "Long", text + "*E\r\n").bytes());
    ASSERT_TRUE(whelpfind(1));
    help_show_page();
    // Counts the lines read, so the one that scrolled away is included.
    EXPECT_EQ(help_now.lines, n);
    if (n == 16) {
      EXPECT_EQ(inner(0), padded("line 1"));
      EXPECT_EQ(inner(15), padded("line 16"));
    } else {
      EXPECT_EQ(inner(0), padded("line 2"));
      EXPECT_EQ(inner(15), padded("line 17"));
    }
    EXPECT_EQ(inner(16), padded(""));
  }
}

TEST_F(HelpReader, SkippingToAPage) {
  struct Case {
    const char* what;
    const char* text;
    int asked;
    int reached;
    const char* first_row;
  };
  const char* three = "zero\r\n*P\r\none\r\n*P\r\ntwo\r\n*E\r\nnot this\r\n";
  // Pages count from 0. Asking for less than 0 gives page 0, and asking beyond the last gives the
  // last page there is: page 5 of three reaches 2. An end mark stops the search, so text after it
  // never becomes a page.
  const Case cases[] = {
      {"page 0", three, 0, 0, "zero"},
      {"page -1", three, -1, 0, "zero"},
      {"page 1", three, 1, 1, "one"},
      {"page 2", three, 2, 2, "two"},
      {"page 5 of 3", three, 5, 2, "two"},
      {"at the end of the file", "zero\r\n*P\r\none\r\n*P\r\ntwo\r\n", 5, 2, "two"},
      {"an empty last page", "zero\r\n*P\r\n*E\r\n", 5, 1, ""},
      {"an empty first page", "*P\r\none\r\n*E\r\n", 1, 1, "one"},
      {"a page break with more after it", "zero\r\n*Page two\r\none\r\n*E\r\n", 1, 1, "one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    open(HelpFile().add(1, "Pages", c.text).bytes());
    ASSERT_TRUE(whelpfind(1));
    const long start = std::ftell(help_now.file);
    EXPECT_EQ(whelpskip(start, c.asked), c.reached);
    help_show_page();
    EXPECT_EQ(inner(0), padded(c.first_row));
    if (c.asked <= 0) {
      // Nothing read: the file is still at the start.
      clear();
      // The page shown above has moved the file on, so this also checks that the skip itself
      // returns to the start.
      whelpskip(start, c.asked);
      EXPECT_EQ(std::ftell(help_now.file), start);
    }
  }
}

// ---------------------------------------------------------------------------
// Damaged and hostile files.

TEST_F(HelpReader, MegabytesWithoutALineFeed) {
  // 1048576 bytes make 13273 full pieces of 79 with 9 bytes left over, and those 9 are dropped as
  // an unfinished line.
  const std::string flood(1 << 20, 'x');
  open(HelpFile().add(1, "Flood", flood).bytes());
  ASSERT_TRUE(whelpfind(1));
  const long start = std::ftell(help_now.file);
  EXPECT_TRUE(help_show_page());
  // Every full 79 bytes is a line; the piece cut short by the end is not.
  EXPECT_EQ(help_now.lines, (1 << 20) / 79);
  // There is no page break to find, so after reading through the flood the skip must return to the
  // start of page 0.
  EXPECT_EQ(whelpskip(start, 3), 0);
  EXPECT_EQ(std::ftell(help_now.file), start);
}

// The help file's rule for any bytes, worked out on the bytes themselves: the
// look-ups, the lines and the pages, as a reader of the file states them.
namespace garbage {

constexpr std::size_t kLine = 79;  // bytes read at a time
constexpr std::size_t kRecord = 36;

int upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Where a look-up leaves the file: found, at the record's text offset; or
// not found (the header is not "*I", the index ended first, or the text is at
// a negative offset, which no file has).
struct Found {
  bool found = false;
  long at = 0;
};

template <typename Match>
Found look_up(const std::string& bytes, Match matches) {
  const std::size_t line_feed = bytes.find('\n');
  if (line_feed == std::string::npos || line_feed < 2 || bytes[0] != '*' ||
      upper(static_cast<unsigned char>(bytes[1])) != 'I')
    return {};
  for (std::size_t at = line_feed + 1; at + kRecord <= bytes.size(); at += kRecord) {
    const auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    const auto number = static_cast<std::int16_t>(byte(0) | byte(1) << 8);
    const auto offset =
        static_cast<std::int32_t>(byte(32) | byte(33) << 8 | byte(34) << 16 | byte(35) << 24);
    if (offset == -1) return {};
    std::string name;
    for (std::size_t i = 2; i < 32 && bytes[at + i] != '\0'; ++i) name += bytes[at + i];
    if (matches(number, name)) return {offset >= 0, offset};
  }
  return {};
}

Found by_number(const std::string& bytes, std::int16_t wanted) {
  return look_up(bytes, [&](std::int16_t number, const std::string&) { return number == wanted; });
}

Found by_name(const std::string& bytes, const std::string& wanted) {
  return look_up(bytes, [&](std::int16_t, const std::string& name) {
    if (name.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (upper(static_cast<unsigned char>(name[i])) !=
          upper(static_cast<unsigned char>(wanted[i])))
        return false;
    return true;
  });
}

// The line read at `at`: up to its line feed, at most 79 bytes; the end of
// the file met on the way ends the category, and so do "*E" and "*e"; "*P"
// and "*p" end a page.
enum class Kind { text, page_break, end };
struct Line {
  Kind kind;
  long next;
};

Line line_at(const std::string& bytes, long at) {
  std::size_t n = 0;
  const auto from = static_cast<std::size_t>(at);
  while (n < kLine) {
    if (from + n >= bytes.size()) return {Kind::end, at};
    if (bytes[from + n++] == '\n') break;
  }
  Kind kind = Kind::text;
  if (n >= 2 && bytes[from] == '*') {
    const int mark = upper(static_cast<unsigned char>(bytes[from + 1]));
    if (mark == 'P') kind = Kind::page_break;
    if (mark == 'E') kind = Kind::end;
  }
  return {kind, at + static_cast<long>(n)};
}

// Whether the page that starts at `at` is the category's last.
bool last_page(const std::string& bytes, long at) {
  for (;;) {
    const Line l = line_at(bytes, at);
    if (l.kind == Kind::end) return true;
    if (l.kind == Kind::page_break) return false;
    at = l.next;
  }
}

// The page reached going to page `asked` of the category that starts at
// `start`, and where its first line is.
struct Reached {
  int page = 0;
  long at = 0;
};

Reached skip_to(const std::string& bytes, long start, int asked) {
  Reached r{0, start};
  for (long at = start; r.page < asked;) {
    const Line l = line_at(bytes, at);
    if (l.kind == Kind::end) break;
    if (l.kind == Kind::page_break) r = {r.page + 1, l.next};
    at = l.next;
  }
  return r;
}

}  // namespace garbage

// Random bytes after a good header: each look-up finds what the rule finds
// in the bytes, or says that it found nothing; a category found shows its
// page and skips to the page that the rule reaches.
TEST_F(HelpReader, BinaryGarbageNeverBreaksTheLookUps) {
  const Seed seed = seed_from("KELVARO_HELP_GARBAGE_SEED");
  SCOPED_TRACE(seed.replay);
  auto state = static_cast<std::uint32_t>(seed.value ^ (seed.value >> 32));
  const auto next_byte = [&state] {
    state = state * 1103515245U + 12345U;
    return static_cast<char>(state >> 16);
  };
  int found = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string bytes = round % 2 == 0 ? "*I\r\n" : "*i\n";
    const std::size_t index = bytes.size();
    const int size = 50 + round * 97;
    // Random bytes, among them now and then the marks and line ends that the
    // reader looks for.
    static const char* const kMarks[] = {"\n", "\r\n", "*P\r\n", "*p", "*E\n", "*e", "^"};
    while (bytes.size() < index + static_cast<std::size_t>(size)) {
      const auto pick = static_cast<unsigned char>(next_byte());
      if (pick < 32) {
        bytes += kMarks[pick % std::size(kMarks)];
      } else {
        bytes += next_byte();
      }
    }
    if (round % 2 == 1) {
      // The first record's text somewhere in the file, so that its pages are
      // read from the garbage.
      const auto offset = static_cast<std::uint32_t>(static_cast<unsigned char>(next_byte()) << 8 |
                                                     static_cast<unsigned char>(next_byte())) %
                          bytes.size();
      for (std::size_t i = 0; i < 4; ++i)
        bytes[index + 32 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    }
    // The fixed numbers, and the number and the name of the first record,
    // which the look-ups then find unless the record is damaged.
    std::vector<std::int16_t> numbers = {1, 10, -1, 0x4141};
    numbers.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[index]) |
                                                static_cast<unsigned char>(bytes[index + 1]) << 8));
    std::string first_name;
    for (std::size_t i = index + 2; i < index + 32 && bytes[i] != '\0'; ++i) first_name += bytes[i];
    open(bytes);
    const auto found_as_the_rule_says = [&](bool got, const garbage::Found& want,
                                            const std::string& asked) {
      ASSERT_EQ(got, want.found);
      if (!want.found) {
        // (A carriage return or a line feed in a name moves the output as
        // in any text, and the message is no longer on its two rows.)
        if (asked.find_first_of("\r\n") == std::string::npos) {
          EXPECT_EQ(inner(0), padded("Help category not found:  " + asked));
          EXPECT_EQ(inner(1), padded("Press a key to continue."));
        }
        EXPECT_TRUE(backend.script_done());  // the message waited for the key
        return;
      }
      ++found;
      const long start = std::ftell(help_now.file);
      EXPECT_EQ(start, want.at);
      EXPECT_EQ(help_show_page(), garbage::last_page(bytes, start));
      clear();
      const garbage::Reached reached = garbage::skip_to(bytes, start, 4);
      EXPECT_EQ(whelpskip(start, 4), reached.page);
      EXPECT_EQ(std::ftell(help_now.file), reached.at);
      EXPECT_EQ(help_show_page(), garbage::last_page(bytes, reached.at));
    };
    for (const std::int16_t number : numbers) {
      SCOPED_TRACE(number);
      clear();
      const garbage::Found want = garbage::by_number(bytes, number);
      if (!want.found) backend.type(key_of('k'));
      found_as_the_rule_says(whelpfind(number), want, std::to_string(number));
    }
    for (const std::string& name : {std::string("^"), first_name}) {
      SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes");
      clear();
      const garbage::Found want = garbage::by_name(bytes, name);
      if (!want.found) backend.type(key_of('k'));
      found_as_the_rule_says(whelpfindn(name.c_str()), want, name);
    }
    clear();
  }
  // The first record's number and name are found at least in the rounds
  // that put its text in the file: the found path is taken, not only the
  // message.
  EXPECT_GE(found, 10);
}

// A stream that gives `data` and then fails with an I/O error.
struct Failing {
  std::string data;
  // Shared by the read and seek functions, so a seek back lets the same data be read again before
  // the next failure.
  std::size_t pos = 0;
};

// Running out of data returns -1 with errno set, since a return of 0 would mean an ordinary end of
// file. A request that reaches past the end first gets the bytes that remain, and only the next
// call fails.
ssize_t failing_read(void* cookie, char* buf, std::size_t size) {
  auto* f = static_cast<Failing*>(cookie);
  if (f->pos >= f->data.size()) {
    errno = EIO;
    return -1;
  }
  const std::size_t n = std::min(size, f->data.size() - f->pos);
  f->data.copy(buf, n, f->pos);
  f->pos += n;
  return static_cast<ssize_t>(n);
}

// Stores the resulting position back through offset, as a fopencookie seek function must. A target
// before the start is refused; one past the end is accepted, and the next read then fails.
int failing_seek(void* cookie, off64_t* offset, int whence) {
  auto* f = static_cast<Failing*>(cookie);
  const off64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off64_t>(f->pos)
                                            : static_cast<off64_t>(f->data.size());
  const off64_t to = base + *offset;
  if (to < 0) return -1;
  f->pos = static_cast<std::size_t>(to);
  *offset = to;
  return 0;
}

TEST_F(HelpReader, AReadErrorEndsTheCategoryThere) {
  Failing source;
  // The text stops in the middle of its third line, without an end of file.
  source.data = HelpFile().add(1, "Broken", "one\r\ntwo\r\nthr").bytes();
  // The order is read, write, seek, close. Only reading and seeking are needed, and source is a
  // local object that closing the stream need not free.
  cookie_io_functions_t io{failing_read, nullptr, failing_seek, nullptr};
  std::FILE* f = fopencookie(&source, "rb", io);
  ASSERT_NE(f, nullptr);
  // Without a buffer every read goes to failing_read directly. The call has to come before any
  // other operation on the stream.
  ASSERT_EQ(setvbuf(f, nullptr, _IONBF, 0), 0);
  help_use_stream(f);
  ASSERT_TRUE(whelpfind(1));
  const long start = std::ftell(help_now.file);
  EXPECT_TRUE(help_show_page());
  // The unfinished "thr" is dropped, just as a piece cut short by the end of a file would be.
  EXPECT_EQ(help_now.lines, 2);
  EXPECT_EQ(inner(0), padded("one"));
  EXPECT_EQ(inner(1), padded("two"));
  EXPECT_EQ(inner(2), padded(""));
  // The same error ends the search for a page break, so the skip stays on page 0.
  EXPECT_EQ(whelpskip(start, 2), 0);
}

// On Linux fopen can succeed on a directory opened for reading and only the first read fails, so a
// stream alone does not prove that there is a help file.
TEST_F(HelpReader, ADirectoryIsNoHelpFile) {
  std::filesystem::create_directory(dir / "KLVO.HLP");
  EXPECT_FALSE(help_open("KLVO.HLP"));
}

// A help file larger than 64 KiB: a category whose text lies past the first
// 64 KiB is read from where its offset says, every byte of the offset counted.
TEST_F(HelpReader, ACategoryFarIntoALargeFileIsFound) {
  std::string filler;
  while (filler.size() < 70000) filler += "filler line\r\n";
  HelpFile f;
  f.add(1, "Filler", filler + "*E\r\n").add(2, "Far", "far away\r\n*E\r\n");
  const std::string bytes = f.bytes();
  // Makes sure the case is a real one: an offset kept in 16 bits would lose its upper part and
  // land in the filler instead.
  ASSERT_GT(bytes.find("far away"), 0x10000U);
  open(bytes);
  ASSERT_TRUE(whelpfind(2));
  EXPECT_TRUE(help_show_page());
  EXPECT_EQ(inner(0), padded("far away"));
  clear();
  ASSERT_TRUE(whelpfindn("far"));
  help_show_page();
  EXPECT_EQ(inner(0), padded("far away"));
}

}  // namespace
}  // namespace kelvaro::test
