// The option table's kinds (a text, numbers, one bounded by another once all
// settings are read, a choice and a flag) on a table of their own over the
// program's settings, through the command line and the configuration file's
// lines together; and how the file's text is cut into lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/config_file.hpp"
#include "app/option_table.hpp"
#include "platform/cp437.hpp"
#include "tests/cli/run_capture.hpp"

namespace kelvaro::testing {
namespace {

// What the table of these tests sets, under the names its rows give it.
struct Sample {
  std::string path;
  // Starts at 1 because its row takes 1 to 9; the other numbers start at 0, the low end of their
  // own ranges.
  int count = 1;
  int length = 0;
  // The default of 0 fits the default length of 0, since the bound is then max(0, 0 - 1) = 0.
  int top = 0;
  // An index into kSets, so the default 0 means ascii.
  int set = 0;
  bool flag = false;
  // Compares every field, so a case also fails when a setting it does not mention has changed.
  bool operator==(const Sample&) const = default;
};

Sample sample_of(const Options& o) {
  return {.path = o.printer,
          .count = o.spacing,
          .length = o.page_length,
          .top = o.top_margin,
          .set = static_cast<int>(o.charset),
          .flag = o.auto_return};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Sample. It makes a failed comparison show the settings by name.
void PrintTo(const Sample& s, std::ostream* os) {
  *os << "{path '" << s.path << "', count " << s.count << ", length " << s.length << ", top "
      << s.top << ", set " << s.set << ", flag " << s.flag << "}";
}

// The order matters twice: a choice is stored as its index here, so cp437 is 1 and utf-8 is 2, and
// the refusals list the words in this same order.
constexpr std::string_view kSets[] = {"ascii", "cp437", "utf-8"};

constexpr OptionRow kRows[] = {
    {.name = "path",
     .kind = OptionKind::text,
     .field = &Options::printer,
     .arg = "DEST",
     .takes = "a place",
     .file_yields_to = "KELVARO_TEST_PATH",
     .help = "where it goes"},
    {.name = "count",
     .kind = OptionKind::number,
     .field = &Options::spacing,
     .arg = "N",
     .takes = "1 to 9",
     .low = 1,
     .high = 9,
     .help = "how many"},
    {.name = "length",
     .kind = OptionKind::number,
     .field = &Options::page_length,
     .arg = "N",
     .takes = "0 to 100",
     .low = 0,
     .high = 100,
     .help = "how long"},
    {.name = "top",
     .kind = OptionKind::number,
     .field = &Options::top_margin,
     .arg = "N",
     .takes = "0 to the length less one",
     .low = 0,
     .high = 100,
     .high_once_all_read = [](const Options& o) { return std::max(0, o.page_length - 1); },
     .help = "how far down"},
    {.name = "set",
     .kind = OptionKind::choice,
     .field = &Options::charset,
     .arg = "SET",
     .choices = kSets,
     .help = "which set"},
    {.name = "auto-flag",
     .kind = OptionKind::flag,
     .field = &Options::auto_return,
     .help = "on or off"},
};
const std::span<const OptionRow> kTable = kRows;

// The command line, then the file's text (named "F" in the messages), over
// the defaults: the settings, or the message that refuses them.
struct Settled {
  // Holds only the defaults when the command line is refused, since the file step that fills it is
  // then not run.
  Sample settings;
  // Empty when everything was taken.
  std::string message;
};

Settled settle(const std::vector<std::string>& args, const std::string& file) {
  std::vector<const char*> argv = {"kelvaro"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const CommandLine cli = read_command_line(kTable, static_cast<int>(argv.size() - 1), argv.data());
  Settled out;
  out.message = cli.refusal;
  Options settings;
  if (out.message.empty())
    out.message = settle_options(kTable, cli, "F", config_lines(file), settings);
  out.settings = sample_of(settings);
  return out;
}

// Builds the expected settings as the defaults plus a change, so a case names just what differs.
// The parameter is a plain function pointer, so the lambdas given to it cannot capture anything.
Sample with(void (*change)(Sample&)) {
  Sample s;
  change(s);
  return s;
}

struct KindCase {
  const char* name;
  std::vector<std::string> args;
  std::string file;
  Sample settings;      // when taken
  std::string message;  // when refused
  // KELVARO_TEST_PATH, which the file's path yields to while it is set and
  // not empty; nothing: unset.
  std::optional<std::string> variable = {};
};

// Makes GoogleTest show a parameter as its case name instead of a dump of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class OptionKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(OptionKinds, AreTakenOrRefusedAsTheirKindHasIt) {
  const KindCase& c = GetParam();
  const EnvFor variable("KELVARO_TEST_PATH", c.variable ? c.variable->c_str() : nullptr);
  const Settled got = settle(c.args, c.file);
  EXPECT_EQ(got.message, c.message);
  if (c.message.empty()) {
    EXPECT_EQ(got.settings, c.settings);
  } else if (c.variable) {
    // The file's line is checked, but its path is not taken.
    EXPECT_EQ(got.settings.path, c.settings.path);
  }
}

// Follows the refusal of an unknown argument only; a known option with a bad value is refused
// without it.
const std::string kHint = "Try 'kelvaro --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Table, OptionKinds,
    ::testing::Values(
        // A flag: on by its name, off by its --no- form, the last one given
        // counts; in the file yes or no.
        KindCase{"FlagOn", {"--auto-flag"}, "", with([](Sample& s) { s.flag = true; }), ""},
        KindCase{"FlagOffAgain", {"--auto-flag", "--no-auto-flag"}, "", Sample{}, ""},
        KindCase{
            "FlagFromTheFile", {}, "auto-flag = yes\n", with([](Sample& s) { s.flag = true; }), ""},
        KindCase{"FlagOfTheFileTurnedOff", {"--no-auto-flag"}, "auto-flag = on\n", Sample{}, ""},
        KindCase{"FlagOffInTheFile", {}, "auto-flag = true\nauto-flag = no\n", Sample{}, ""},
        KindCase{"FlagTakesNoValue",
                 {"--auto-flag=yes"},
                 "",
                 {},
                 "kelvaro: --auto-flag takes no value, not 'yes'\n"},
        KindCase{"NegatedFlagTakesNoValue",
                 {"--no-auto-flag=1"},
                 "",
                 {},
                 "kelvaro: --no-auto-flag takes no value, not '1'\n"},
        KindCase{"FlagDoesNotTakeTheNextWord",
                 {"--auto-flag", "yes"},
                 "",
                 {},
                 "kelvaro: unknown argument 'yes'\n" + kHint},
        KindCase{"OnlyAFlagHasANoForm",
                 {"--no-count"},
                 "",
                 {},
                 "kelvaro: unknown argument '--no-count'\n" + kHint},
        KindCase{"NoFormIsNoSettingOfTheFile",
                 {},
                 "no-auto-flag = yes\n",
                 {},
                 "kelvaro: F:1: unknown setting 'no-auto-flag'\n"},
        // A choice, stored as the Charset of its index.
        KindCase{"Choice", {"--set=utf-8"}, "", with([](Sample& s) { s.set = 2; }), ""},
        KindCase{
            "ChoiceInTwoWords", {"--set", "cp437"}, "", with([](Sample& s) { s.set = 1; }), ""},
        KindCase{"ChoiceFromTheFile", {}, "set = cp437\n", with([](Sample& s) { s.set = 1; }), ""},
        KindCase{"ChoiceIsExact",
                 {"--set=UTF-8"},
                 "",
                 {},
                 "kelvaro: --set takes ascii, cp437 or utf-8, not 'UTF-8'\n"},
        KindCase{"ChoiceUnknownInTheFile",
                 {},
                 "set = latin9\n",
                 {},
                 "kelvaro: F:1: set takes ascii, cp437 or utf-8, not 'latin9'\n"},
        // A number bounded by another, checked once everything is read, so
        // that the order of the settings does not matter.
        KindCase{"BoundedNumber",
                 {"--length=10", "--top=9"},
                 "",
                 with([](Sample& s) {
                   s.length = 10;
                   s.top = 9;
                 }),
                 ""},
        KindCase{"BoundedNumberBeforeItsBound",
                 {"--top=9", "--length=10"},
                 "",
                 with([](Sample& s) {
                   s.length = 10;
                   s.top = 9;
                 }),
                 ""},
        KindCase{"BoundFromTheFile",
                 {"--top=9"},
                 "length = 10\n",
                 with([](Sample& s) {
                   s.length = 10;
                   s.top = 9;
                 }),
                 ""},
        KindCase{"BoundedNumberOverItsBound",
                 {"--length=10", "--top=10"},
                 "",
                 {},
                 "kelvaro: --top takes 0 to the length less one (9), not '10'\n"},
        KindCase{"BoundedNumberOverTheDefaultBound",
                 {"--top=1"},
                 "",
                 {},
                 "kelvaro: --top takes 0 to the length less one (0), not '1'\n"},
        KindCase{"BoundedNumberOfTheFileOverTheCommandLinesBound",
                 {"--length=3"},
                 "top = 5\nlength = 10\n",
                 {},
                 "kelvaro: F:1: top takes 0 to the length less one (2), not '5'\n"},
        KindCase{"BoundedNumberOfTheFileOverriddenByTheCommandLine",
                 {"--top=2"},
                 "top = 50\nlength = 10\n",
                 with([](Sample& s) {
                   s.length = 10;
                   s.top = 2;
                 }),
                 ""},
        // A text.
        KindCase{"Text", {"--path=|lp -d a"}, "", with([](Sample& s) { s.path = "|lp -d a"; }), ""},
        KindCase{"TextNeedsAValue", {"--path="}, "", {}, "kelvaro: --path needs a place\n"},
        KindCase{
            "TextNeedsAValueInTheFile", {}, "path =\n", {}, "kelvaro: F:1: path needs a place\n"},
        // Precedence and repeats.
        KindCase{"FileOverTheDefault", {}, "count = 5\n", with([](Sample& s) { s.count = 5; }), ""},
        KindCase{"CommandLineOverTheFile",
                 {"--count=4"},
                 "count = 2\n",
                 with([](Sample& s) { s.count = 4; }),
                 ""},
        // A variable that the file's path yields to: set and not empty, it
        // wins over the file but not over the command line, and the file's
        // line is still checked.
        KindCase{"FileWithTheVariableUnset",
                 {},
                 "path = /from/file\n",
                 with([](Sample& s) { s.path = "/from/file"; }),
                 ""},
        KindCase{"FileWithTheVariableEmpty",
                 {},
                 "path = /from/file\n",
                 with([](Sample& s) { s.path = "/from/file"; }),
                 "",
                 ""},
        KindCase{"VariableOverTheFile", {}, "path = /from/file\n", {}, "", "/from/variable"},
        KindCase{"CommandLineOverTheVariable",
                 {"--path=/from/args"},
                 "path = /from/file\n",
                 with([](Sample& s) { s.path = "/from/args"; }),
                 "",
                 "/from/variable"},
        KindCase{"CommandLineOverTheFilesPath",
                 {"--path=/from/args"},
                 "path = /from/file\n",
                 with([](Sample& s) { s.path = "/from/args"; }),
                 ""},
        KindCase{"LineYieldingToTheVariableIsStillChecked",
                 {},
                 "path =\n",
                 {},
                 "kelvaro: F:1: path needs a place\n",
                 "/from/variable"},
        KindCase{"LastOfTheFileCounts",
                 {},
                 "count = 2\ncount = 3\n",
                 with([](Sample& s) { s.count = 3; }),
                 ""},
        KindCase{"OverriddenLineIsStillChecked",
                 {"--count=2"},
                 "count = 10\n",
                 {},
                 "kelvaro: F:1: count takes 1 to 9, not '10'\n"},
        // Lines that are wrong: the first one is told.
        KindCase{"UnknownSetting",
                 {},
                 "count = 2\ncuont = 2\n",
                 {},
                 "kelvaro: F:2: unknown setting 'cuont'\n"},
        KindCase{"DashesAreNoPartOfTheName",
                 {},
                 "--count = 2\n",
                 {},
                 "kelvaro: F:1: unknown setting '--count'\n"},
        KindCase{"ConfigIsNoSetting",
                 {},
                 "config = x\n",
                 {},
                 "kelvaro: F:1: unknown setting 'config'\n"},
        KindCase{"FirstWrongLine",
                 {},
                 "count = 2\n\ncount 3\ncuont = 1\n",
                 {},
                 "kelvaro: F:3: expected 'name = value', not 'count 3'\n"},
        KindCase{"CommandLineIsToldBeforeTheFile",
                 {"--count=0"},
                 "cuont = 1\n",
                 {},
                 "kelvaro: --count takes 1 to 9, not '0'\n"}),
    [](const ::testing::TestParamInfo<KindCase>& param) { return std::string(param.param.name); });

// A flag's words in the file, in any case, as editors and other programs'
// files write them; anything else is refused. Each comes after a line with
// the other value, so that a word taken for the wrong one is seen.
TEST(OptionKinds, AFlagTakesItsSixWordsInAnyCase) {
  const std::pair<const char*, bool> words[] = {
      {"yes", true},    {"YES", true},    {"Yes", true},  {"yEs", true},  {"true", true},
      {"TRUE", true},   {"True", true},   {"on", true},   {"ON", true},   {"On", true},
      {"1", true},      {"no", false},    {"NO", false},  {"No", false},  {"false", false},
      {"FALSE", false}, {"False", false}, {"off", false}, {"OFF", false}, {"oFf", false},
      {"0", false},
  };
  for (const auto& [word, on] : words) {
    SCOPED_TRACE(word);
    const Settled got = settle(
        {}, std::string("auto-flag = ") + (on ? "no" : "yes") + "\nauto-flag = " + word + "\n");
    EXPECT_EQ(got.message, "");
    EXPECT_EQ(got.settings.flag, on);
  }
  for (const char* word : {"Y", "n", "yess", "tru", "o", "01", "+", "enabled", "ja"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(settle({}, std::string("auto-flag = ") + word + "\n").message,
              std::string("kelvaro: F:1: auto-flag takes yes or no, not '") + word + "'\n");
  }
}

TEST(OptionKinds, ConfigAndNoConfigTheLastCounts) {
  struct Case {
    std::vector<std::string> args;
    ConfigChoice choice;
    std::string path;
    std::string refusal;
  };
  const Case cases[] = {
      {{}, ConfigChoice::usual, "", ""},
      {{"--config=a.conf"}, ConfigChoice::named, "a.conf", ""},
      {{"--config", "b.conf"}, ConfigChoice::named, "b.conf", ""},
      {{"--config=a.conf", "--no-config"}, ConfigChoice::none, "", ""},
      {{"--no-config", "--config=b.conf"}, ConfigChoice::named, "b.conf", ""},
      {{"--config="}, ConfigChoice::usual, "", "kelvaro: --config needs the name of a file\n"},
      {{"--config"}, ConfigChoice::usual, "", "kelvaro: --config needs a value\n"},
      {{"--no-config=yes"},
       ConfigChoice::usual,
       "",
       "kelvaro: unknown argument '--no-config=yes'\n" + kHint},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"kelvaro"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine cli = read_command_line(kTable, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(cli.refusal, c.refusal);
    if (!c.refusal.empty()) continue;
    EXPECT_EQ(cli.config, c.choice);
    EXPECT_EQ(cli.config_path, c.path);
  }
}

// A null entry within the argument count is no value for the option before
// it: the option is refused as one given without its value.
TEST(OptionKinds, ANullArgumentIsNoValue) {
  for (const char* name : {"--count", "--path", "--config"}) {
    SCOPED_TRACE(name);
    const char* argv[] = {"kelvaro", name, nullptr};
    const CommandLine cli = read_command_line(kTable, 3, argv);
    EXPECT_EQ(cli.refusal, std::string("kelvaro: ") + name + " needs a value\n");
  }
}

// The entries for --config and --no-config come after the rows and belong to no row, which is why
// the file cannot set "config".
TEST(OptionKinds, UsageHasAnEntryForEachRowAndFlagsWithTheirNoForm) {
  // The help starts in column 20, counted from 0: two blanks, the option, then padding. The widest
  // option, --[no-]auto-flag, has 16 characters and so leaves two blanks before its help.
  EXPECT_EQ(options_usage(kTable),
            "  --path=DEST       where it goes\n"
            "  --count=N         how many\n"
            "  --length=N        how long\n"
            "  --top=N           how far down\n"
            "  --set=SET         which set\n"
            "  --[no-]auto-flag  on or off\n"
            "  --config=FILE     read the settings from FILE, not the usual file (below)\n"
            "  --no-config       read no configuration file\n");
  // This option has 19 characters and, with the two leading blanks, runs past column 20. Its help
  // therefore moves to the next line, and each line of the help is indented by 20 blanks.
  EXPECT_EQ(option_detail::usage_entry("--a-long-name=WORDS", "first\nsecond"),
            "  --a-long-name=WORDS\n"
            "                    first\n"
            "                    second\n");
}

// The file's text as lines: what counts of each, and which are faulty.
TEST(ConfigLines, CutTheTextIntoSettings) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<ConfigLine> lines;
  };
  const Case cases[] = {
      {"Empty", "", {}},
      {"CommentsAndBlankLines", "# a comment\n\n  \t\n   # indented comment\n", {}},
      {"LastLineWithoutLineEnd", "bell = 5", {{1, "bell", "5", ""}}},
      {"BlanksAroundTheEqualsAndAtTheEnds", " \tbell\t =  5 \t\n", {{1, "bell", "5", ""}}},
      {"HashInTheValue",
       "printer = |lp -d office # raw\n",
       {{1, "printer", "|lp -d office # raw", ""}}},
      {"EqualsInTheValue",
       "printer=|sh -c 'x=1; cat'\n",
       {{1, "printer", "|sh -c 'x=1; cat'", ""}}},
      {"BlanksInsideTheValue",
       "printer = my  letter.txt\n",
       {{1, "printer", "my  letter.txt", ""}}},
      {"EmptyValue", "printer =\n", {{1, "printer", "", ""}}},
      {"EightBitValue",
       "printer = /tmp/lettre-\xc3\xa9.txt\n",
       {{1, "printer", "/tmp/lettre-\xc3\xa9.txt", ""}}},
      {"CrLfLineEnds",
       "# Windows\r\nbell = 5\r\n\r\nspacing = 2\r\n",
       {{2, "bell", "5", ""}, {4, "spacing", "2", ""}}},
      {"LineNumbersCountEveryLine", "\n# c\n\nbell = 1\n", {{4, "bell", "1", ""}}},
      // A byte-order mark that an editor put at the start is no part of the
      // text; one anywhere else is part of its line.
      {"ByteOrderMarkAtTheStart",
       "\xef\xbb\xbf"
       "bell = 5\n",
       {{1, "bell", "5", ""}}},
      {"ByteOrderMarkBeforeAComment", "\xef\xbb\xbf# c\r\nbell = 5\r\n", {{2, "bell", "5", ""}}},
      {"OnlyAByteOrderMark", "\xef\xbb\xbf", {}},
      {"ByteOrderMarkLater",
       "bell = 5\n\xef\xbb\xbf"
       "spacing = 2\n",
       {{1, "bell", "5", ""}, {2, "\xef\xbb\xbfspacing", "2", ""}}},
      {"TwoByteOrderMarks",
       "\xef\xbb\xbf\xef\xbb\xbf"
       "bell = 5\n",
       {{1,
         "\xef\xbb\xbf"
         "bell",
         "5", ""}}},
      {"NoEquals", "\n\nbell 5\n", {{3, "", "", "expected 'name = value', not 'bell 5'"}}},
      {"NoName", " = 5\n", {{1, "", "", "expected 'name = value', not '= 5'"}}},
      {"CarriageReturnInside",
       "bell = 5\rspacing = 2\n",
       {{1, "", "", "a control character (\\x0d) in the line"}}},
      {"Nul",
       std::string("bell = 5\0\n", 10),
       {{1, "", "", "a control character (\\x00) in the line"}}},
      {"EscapeInAComment", "# \x1b[2J\n", {{1, "", "", "a control character (\\x1b) in the line"}}},
      {"Delete",
       "bell = 1\n\x7f\n",
       {{1, "bell", "1", ""}, {2, "", "", "a control character (\\x7f) in the line"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ConfigLine> got = config_lines(c.text);
    ASSERT_EQ(got.size(), c.lines.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].number, c.lines[i].number) << i;
      EXPECT_EQ(got[i].name, c.lines[i].name) << i;
      EXPECT_EQ(got[i].value, c.lines[i].value) << i;
      EXPECT_EQ(got[i].fault, c.lines[i].fault) << i;
    }
  }
}

// A message shows a text as it stands where it is printable UTF-8, and every
// other byte as \xNN: control characters (C0, DEL and C1, also as UTF-8),
// bytes of no well-formed UTF-8 character, and the characters that print as
// nothing or steer the text (the byte-order mark, bidirectional controls,
// zero-width characters, line and paragraph separators, noncharacters).
TEST(ConfigLines, AMessageShowsOnlyPrintableUtf8AsItStands) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain 7-bit text ~!", "plain 7-bit text ~!"},
      {"tab\tescape\x1b[2Jnul" + std::string(1, '\0') + "del\x7f",
       "tab\\x09escape\\x1b[2Jnul\\x00del\\x7f"},
      {"caf\xc3\xa9 \xe2\x94\x80 \xce\xa9 \xf0\x9f\x98\x80 \xc2\xa0",
       "caf\xc3\xa9 \xe2\x94\x80 \xce\xa9 \xf0\x9f\x98\x80 \xc2\xa0"},
      // ISO 8859-1's e acute, and a byte that begins no character.
      {"sp\xe9"
       "cing \xff",
       "sp\\xe9cing \\xff"},
      {"cut \xc3", "cut \\xc3"},
      {"cut \xe2\x94x", "cut \\xe2\\x94x"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
      {"C1 \xc2\x9b"
       "2J \xc2\x85",
       "C1 \\xc2\\x9b"
       "2J \\xc2\\x85"},
      {"\xef\xbb\xbfprinter", "\\xef\\xbb\\xbfprinter"},
      {"rtl \xe2\x80\xae"
       "abc",
       "rtl \\xe2\\x80\\xae"
       "abc"},
      {"isolate \xe2\x81\xa6x", "isolate \\xe2\\x81\\xa6x"},
      {"zero\xe2\x80\x8bwidth", "zero\\xe2\\x80\\x8bwidth"},
      {"soft\xc2\xadhyphen", "soft\\xc2\\xadhyphen"},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\\xe2\\x80\\xa8para\\xe2\\x80\\xa9"},
      {"tag \xf3\xa0\x80\x81", "tag \\xf3\\xa0\\x80\\x81"},
      {"non \xef\xbf\xbe \xef\xb7\x90", "non \\xef\\xbf\\xbe \\xef\\xb7\\x90"},
      // The replacement character and a combining accent print.
      {"\xef\xbf\xbd e\xcc\x81", "\xef\xbf\xbd e\xcc\x81"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(shown(text), expected);
    // What is shown shows as itself.
    EXPECT_EQ(shown(shown(text)), shown(text));
  }
}

// Each run of characters that print as nothing (Unicode's format characters
// that do, and the line and paragraph separators) is escaped from its first
// character to its last; the characters on either side show as themselves.
TEST(ConfigLines, TheRunsOfCharactersThatPrintAsNothingAreEscapedToTheirEdges) {
  const std::pair<char32_t, char32_t> runs[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  for (const auto& [first, last] : runs) {
    for (const char32_t cp :
         {static_cast<char32_t>(first - 1), first, last, static_cast<char32_t>(last + 1)}) {
      char bytes[4];
      const std::string text(bytes, static_cast<std::size_t>(platform::encode_utf8(cp, bytes)));
      EXPECT_EQ(shown(text) == text, cp < first || cp > last)
          << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

TEST(ConfigLines, TheUsualPlaceFollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* xdg_config_home;
    const char* home;
    std::string path;
  };
  // A relative or empty XDG_CONFIG_HOME is passed over as if it were unset, and the home directory
  // is used instead. With neither usable the result is an empty path.
  const Case cases[] = {
      {"/cfg", "/home/ann", "/cfg/kelvaro/config"},
      {"/cfg", nullptr, "/cfg/kelvaro/config"},
      {"", "/home/ann", "/home/ann/.config/kelvaro/config"},
      {nullptr, "/home/ann", "/home/ann/.config/kelvaro/config"},
      {"relative/cfg", "/home/ann", "/home/ann/.config/kelvaro/config"},
      {nullptr, nullptr, ""},
      {"", "", ""},
      {"relative", nullptr, ""},
  };
  for (const Case& c : cases) {
    // A std::string must not be built from a null pointer, so unset values are replaced before
    // they are joined.
    SCOPED_TRACE(std::string(c.xdg_config_home ? c.xdg_config_home : "(unset)") + " " +
                 (c.home ? c.home : "(unset)"));
    // Both values are passed in as arguments, so the test need not touch the real environment.
    EXPECT_EQ(default_config_path(c.xdg_config_home, c.home), c.path);
  }
}

// At most the limit is read; one byte more is refused, whatever the file's
// size (a file that grows after it was opened included).
TEST(ConfigLines, AFileOverTheLimitIsRefused) {
  const TempDir dir;
  const std::string path = (dir.path() / "config").string();
  const std::string comment = "# " + std::string(61, 'x') + "\n";  // 64 bytes
  std::string text;
  while (text.size() < kConfigLimit) text += comment;
  ASSERT_EQ(text.size(), kConfigLimit);
  write_bytes(path, text);
  ConfigText read = read_config_text(path, false);
  EXPECT_EQ(read.state, ConfigText::State::read);
  EXPECT_EQ(read.text.size(), kConfigLimit);
  write_bytes(path, text + "\n");
  read = read_config_text(path, false);
  EXPECT_EQ(read.state, ConfigText::State::failed);
  EXPECT_EQ(read.fault, "larger than 64 KiB");
  EXPECT_EQ(read.text, "");
}

TEST(ConfigLines, AMissingFileIsAbsentOnlyWhereItMayBe) {
  const TempDir dir;
  const std::string missing = (dir.path() / "none" / "config").string();
  EXPECT_EQ(read_config_text(missing, true).state, ConfigText::State::absent);
  const ConfigText named = read_config_text(missing, false);
  EXPECT_EQ(named.state, ConfigText::State::failed);
  EXPECT_EQ(named.fault, "No such file or directory");
  // A plain file where a directory on the way should be: nothing there either.
  write_bytes(dir.path() / "none", "");
  EXPECT_EQ(read_config_text(missing, true).state, ConfigText::State::absent);
}

}  // namespace
}  // namespace kelvaro::testing
