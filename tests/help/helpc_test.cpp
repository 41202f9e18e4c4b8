// The help compiler: what it refuses and where, the bytes it writes, and the
// program's own help text read back through the help file reader.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/help/help_fixture.hpp"
#include "tests/support/file_bytes.hpp"
#include "tools/helpc/helpc.hpp"

namespace kelvaro::test {
namespace {

using helpc::compile;

// One refused source and the error it must give. The error text begins with the name passed to
// compile and a line number, so each case pins the place of the error as well as its wording.
// Where the expected text stops early, as after category number "40000", the rest of the message
// is left open.
struct Refused {
  const char* what;
  std::string source;
  std::string error;  // the first error, whole or its start
};

TEST(HelpCompiler, RefusesWithFileAndLine) {
  // One column over the limit of 61.
  const std::string wide(62, 'w');
  std::string seventeen = "@category 1 A\n";
  for (int i = 1; i <= 17; ++i) seventeen += "line " + std::to_string(i) + "\n";
  std::string many_refs = "@category 1 A\n";
  for (int i = 0; i < 31; ++i) many_refs += i == 16 ? "\n^A^ " : "^A^ ";
  many_refs += "\n";
  const Refused cases[] = {
      {"unknown cross-reference", "@category 1 A\nsee ^B^ here\n",
       "src.help:2: cross-reference to \"B\": no category has that name"},
      {"reference with a leading blank", "@category 1 Alpha\n^ Alpha^\n",
       "src.help:2: cross-reference to \" Alpha\": no category has that name"},
      {"number used twice", "@category 1 A\nx\n@category 1 B\n",
       "src.help:3: category number 1 used twice (first at line 1)"},
      {"number used twice, written otherwise", "@category 7 A\n@category +7 B\n",
       "src.help:2: category number 7 used twice (first at line 1)"},
      {"name used twice", "@category 1 Alpha\n@category 2 ALPHA\n",
       "src.help:2: category name \"ALPHA\" used twice (first at line 1)"},
      {"line too wide", "@category 1 A\n" + wide + "\n",
       "src.help:2: line is 62 columns wide; at most 61 fit"},
      {"page too long", seventeen, "src.help:18: page has more than 16 lines"},
      {"page too long before @page", "@page\n", "src.help:1: @page before the first @category"},
      {"too many references", many_refs, "src.help:3: more than 30 cross-references on one page"},
      {"reference not closed", "@category 1 A\nsee ^A\nA^\n",
       "src.help:2: a cross-reference is not closed on its line"},
      {"text before a category", "\nsome text\n@category 1 A\n",
       "src.help:2: text before the first @category"},
      {"a page mark in the text", "@category 1 A\n*Page two\n",
       "src.help:2: a text line must not begin with *P"},
      {"an end mark in the text", "@category 1 A\n*e\n",
       "src.help:2: a text line must not begin with *E"},
      {"a tab", "@category 1 A\na\tb\n", "src.help:2: character 9 is not printable ASCII"},
      {"number 0", "@category 0 A\n", "src.help:1: category number \"0\" is not a number"},
      {"number too big", "@category 40000 A\n", "src.help:1: category number \"40000\""},
      {"not a number", "@category one A\n", "src.help:1: category number \"one\""},
      {"no name", "@category 3\n", "src.help:1: the category has no name"},
      {"name too long", "@category 3 " + std::string(30, 'n') + "\n",
       "src.help:1: category name \"" + std::string(30, 'n') + "\" is longer than 29"},
      {"unknown directive", "@category 1 A\n@pgae\n", "src.help:2: unknown directive \"@pgae\""},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    const helpc::Result r = compile(c.source, "src.help");
    // An assertion, not an expectation, because errors[0] is read next and must exist.
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0].substr(0, c.error.size()), c.error);
    // A refused source gives no bytes at all, not a partly written help file.
    EXPECT_TRUE(r.bytes.empty());
  }
}

TEST(HelpCompiler, ErrorsComeInLineOrder) {
  const helpc::Result r =
      compile("@category 1 A\n^Z^\n@category 1 B\n" + std::string(70, 'x') + "\n", "f");
  ASSERT_EQ(r.errors.size(), 3U);
  EXPECT_EQ(r.errors[0].substr(0, 4), "f:2:");
  EXPECT_EQ(r.errors[1].substr(0, 4), "f:3:");
  EXPECT_EQ(r.errors[2].substr(0, 4), "f:4:");
}

// Sources that stand right at a limit. In "^A^" and 60 x's the reference counts as one column,
// which makes 61. The page with blank lines at its end has 19 source lines, of which 16 count.
TEST(HelpCompiler, WhatFitsIsAccepted) {
  std::string sixteen = "@category 1 A\n";
  for (int i = 1; i <= 16; ++i) sixteen += "line " + std::to_string(i) + "\n";
  const std::string cases[] = {
      // 61 columns; carets do not count, two carets count as one.
      "@category 1 A\n" + std::string(61, 'x') + "\n",
      "@category 1 A\n^A^" + std::string(60, 'x') + "\n",
      "@category 1 A\n^^" + std::string(60, 'x') + "\n",
      // 16 lines, and blank lines at the end of a page do not count.
      sixteen,
      sixteen + "\n\n   \n@page\nmore\n",
      // A reference in another letter case; names of 29 characters.
      "@category 1 Ruler keys\nsee ^RULER KEYS^\n",
      "@category -32768 " + std::string(29, 'n') + "\n@category 32767 B\n",
      // Comments, and "@@" for a line that begins with "@".
      "@# a comment\n@category 1 A\n@@home\n@# another\n",
      // A CR before each line feed, and no line feed at the end.
      "@category 1 A\r\ntext\r\n@page\r\nlast",
  };
  for (const std::string& source : cases) {
    SCOPED_TRACE(source);
    const helpc::Result r = compile(source, "ok.help");
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_FALSE(r.bytes.empty());
  }
}

TEST(HelpCompiler, TheBytesItWrites) {
  const std::string source =
      "@# two categories\n"
      "@category 1 Alpha\n"
      "hello ^beta^ and ^^\n"
      "\n"
      "@page\n"
      "@@bye\n"
      "\n"
      "@category -2 Beta\n"
      "b\n";
  // The blank lines before @page and before the second @category are gone, @page has become *P,
  // and "@@bye" has lost one "@". Carets are kept as written, since the reader interprets them.
  const std::string t1 = "hello ^beta^ and ^^\n*P\n@bye\n*E\n";
  const std::string t2 = "b\n*E\n";
  // Text starts after the 3-byte header and three 36-byte records, two categories and the closing
  // one: 3 + 108 = 111. The first text is 31 bytes long, so Beta's offset is 142.
  const std::int32_t first = 3 + 36 * 3;
  const std::string want = "*I\n" + record(1, "Alpha", first) +
                           record(-2, "Beta", first + static_cast<std::int32_t>(t1.size())) +
                           end_record() + t1 + t2;
  const helpc::Result r = compile(source, "two.help");
  ASSERT_TRUE(r.errors.empty());
  EXPECT_EQ(r.bytes, want);
  EXPECT_EQ(compile(source, "two.help").bytes, r.bytes);  // the same every time
}

class CompiledHelp : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    define_help_and_open_window();
  }

  // Reads every page of the category the file is at: its references, and
  // whether each page fit the window.
  std::vector<std::string> read_category(int& pages) {
    // The caller must have just found the category, so that the file stands at its first page.
    std::vector<std::string> refs;
    // whelpskip counts pages from the category's start, so the position is kept before anything is
    // read.
    const long start = std::ftell(help_now.file);
    pages = 0;
    for (;;) {
      wcclear(0x4E);
      // The line count is compared for each page below, so it starts again from 0 here.
      help_now.lines = 0;
      const bool last = help_show_page();
      // A 17th line would scroll the first one out of the window.
      EXPECT_LE(help_now.lines, 16);
      // The names are copied into strings here because help_free_refs gives up the reader's own
      // list just after.
      for (int i = 0; i < help_now.nrefs; ++i) refs.emplace_back(help_now.refs[i]);
      help_free_refs();
      // The references were also defined as menu items. That unfinished menu is dropped and its
      // flag cleared, so the next page starts a new one.
      menu_reset();
      help_now.menu_begun = false;
      ++pages;
      if (last) break;
      // Going to the next page from the start must reach exactly that page. With two pages, the
      // first pass asks for page 1 and gets 1, and the second pass ends the loop with pages at 2.
      EXPECT_EQ(whelpskip(start, pages), pages);
    }
    return refs;
  }
};

TEST_F(CompiledHelp, AGoodSourceGivesAFileTheReaderReads) {
  const helpc::Result r = compile(
      "@category 1 Typing\nType here. See ^the ruler^.\n@page\nPage two.\n"
      "@category 20 The ruler\nM and T.\n",
      "x.help");
  ASSERT_TRUE(r.errors.empty());
  write("KLVO.HLP", r.bytes);
  ASSERT_TRUE(help_open("KLVO.HLP"));
  ASSERT_TRUE(whelpfind(1));
  int pages = 0;
  const std::vector<std::string> refs = read_category(pages);
  EXPECT_EQ(pages, 2);
  ASSERT_EQ(refs.size(), 1U);
  // The reference is written "the ruler" and the category "The ruler": the look-up by name ignores
  // letter case.
  ASSERT_TRUE(whelpfindn(refs[0].c_str()));
  wcclear(0x4E);
  help_show_page();
  // The window's text begins at row 4, column 9. Nine cells are compared, the eight characters of
  // the line and one blank after it.
  EXPECT_EQ(cells_text(4, 9, 17), "M and T. ");
}

TEST_F(CompiledHelp, TheProgramsHelpText) {
  const std::string source = read_bytes(KELVARO_HELP_SOURCE);
  ASSERT_FALSE(source.empty());
  const helpc::Result r = compile(source, "klvo.help-source");
  // Each error becomes a failure of its own, so one run lists them all before the assertion below
  // stops the test.
  for (const std::string& e : r.errors) ADD_FAILURE() << e;
  ASSERT_TRUE(r.errors.empty());
  // The build made the same file.
  EXPECT_EQ(read_bytes(KELVARO_BUILT_HELP_FILE), r.bytes);

  write("KLVO.HLP", r.bytes);
  ASSERT_TRUE(help_open("KLVO.HLP"));
  // The categories the program asks for, and every one their references
  // reach, each with its pages within the window.
  std::set<std::string> seen;
  // Names still to be visited. The numbered categories supply the first ones, and each category
  // read adds its own references.
  std::vector<std::string> to_read;
  for (int number : {1, 10, 11, 12}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(whelpfind(number));
    int pages = 0;
    for (const std::string& ref : read_category(pages)) to_read.push_back(ref);
  }
  EXPECT_GE(to_read.size(), 4U);
  while (!to_read.empty()) {
    // A copy, since the entry is removed at once and the list grows again below.
    const std::string name = to_read.back();
    to_read.pop_back();
    // Names are compared in upper case, as the look-up ignores case: "The ruler" and "the ruler"
    // are one category.
    std::string folded;
    for (const char ch : name)
      folded += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Categories may refer to each other in a circle. Skipping a name already seen is what lets
    // the loop end.
    if (!seen.insert(folded).second) continue;
    SCOPED_TRACE(name);
    // Fails if a reference in the help text leads to no category.
    ASSERT_TRUE(whelpfindn(name.c_str()));
    int pages = 0;
    for (const std::string& ref : read_category(pages)) to_read.push_back(ref);
  }
  // The subjects the text promises are there.
  for (const char* name : {"THE RULER", "TYPING KEYS", "THE PRINTER", "THE MOUSE", "USING HELP"})
    EXPECT_EQ(seen.count(name), 1U) << name;
  // The set holds only names reached through references. A category opened by number alone does
  // not count here, so these checks also show that a reader can get to each subject from the text.
  EXPECT_EQ(seen.count("PAGES"), 1U);
  EXPECT_EQ(seen.count("THE CONFIGURATION FILE"), 1U);
}

}  // namespace
}  // namespace kelvaro::test
