// The manual page: man shows it without a warning, with the manual's
// sections, and it tells what --help tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli.hpp"
#include "tests/cli/expected_usage.hpp"
#include "tests/cli/run_capture.hpp"

namespace kelvaro::testing {
namespace {

const std::string kPage = KELVARO_MANUAL;
const std::string kMan = KELVARO_MAN;

bool have_man() {
  return !kMan.empty() && kMan.find("NOTFOUND") == std::string::npos;
}

// man with groff's warnings on, at a fixed width, without a pager.
Finished show(const std::string& page) {
  RunOptions o;
  o.env = {"MANROFFSEQ=", "MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "LC_ALL=C.UTF-8"};
  return run_to_end({kMan, "--warnings", "-l", page}, o);
}

TEST(ManualPage, ManShowsItWithoutWarnings) {
  if (!have_man()) GTEST_SKIP() << "man is not installed (Debian: man-db, groff-base)";
  const Finished r = show(kPage);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* heading :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "FILES", "ENVIRONMENT", "EXIT STATUS"})
    EXPECT_NE(r.out.find(heading), std::string::npos) << heading;
  EXPECT_NE(r.out.find("kelvaro - line-at-a-time electronic typewriter"), std::string::npos)
      << r.out;
}

// The check above would pass on anything if man kept its warnings to itself.
TEST(ManualPage, TheWarningCheckSeesAFaultyPage) {
  if (!have_man()) GTEST_SKIP() << "man is not installed (Debian: man-db, groff-base)";
  const TempDir dir;
  const std::filesystem::path page = dir.path() / "faulty.1";
  write_bytes(page, ".TH FAULTY 1\n.SH NAME\nfaulty \\- a page\n.XQZ no such macro\n\\*[nosuch]\n");
  const Finished r = show(page.string());
  EXPECT_NE(r.err, "");
}

std::vector<std::string> section_headings(const std::string& page) {
  std::vector<std::string> headings;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) != 0) continue;
    std::string h = line.substr(4);
    if (h.size() >= 2 && h.front() == '"' && h.back() == '"') h = h.substr(1, h.size() - 2);
    headings.push_back(h);
  }
  return headings;
}

TEST(ManualPage, HasTheManualsSectionsInTheirOrder) {
  const std::vector<std::string> expected = {"NAME",        "SYNOPSIS",    "DESCRIPTION",
                                             "OPTIONS",     "KEYS",        "FILES",
                                             "ENVIRONMENT", "EXIT STATUS", "SEE ALSO"};
  EXPECT_EQ(section_headings(read_bytes(kPage)), expected);
}

TEST(ManualPage, NamesTheVersionFilesAndVariablesThatTheUsageNames) {
  const std::string page = read_bytes(kPage);
  EXPECT_NE(page.find(".TH KELVARO 1 "), std::string::npos);
  EXPECT_NE(page.find("\"Kelvaro " + version_text() + "\""), std::string::npos);
  for (const char* word :
       {"DEFAULT.RUL", "*.RUL", "KLVO.PRN", "KLVO.HLP", "KLVO_PRINTER", "KLVO_MOUSE", "NO_COLOR"}) {
    EXPECT_NE(usage_text().find(word), std::string::npos) << word;
    EXPECT_NE(page.find(word), std::string::npos) << word;
  }
  for (const char* entry :
       {".B COLORTERM\n", ".B TERM\n", ".BR LANG \", \" LC_ALL \", \" LC_CTYPE\n"})
    EXPECT_NE(page.find(entry), std::string::npos) << entry;
  // The options with a value, each with its entry.
  for (const KnownOption& known : kOptions) {
    if (known.arg.empty()) continue;
    const std::string option(known.name);
    EXPECT_NE(usage_text().find(std::string("--").append(option).append("=")), std::string::npos)
        << option;
    std::string roff = option;
    if (const std::size_t dash = roff.find('-'); dash != std::string::npos) roff.insert(dash, "\\");
    EXPECT_NE(page.find(std::string(".BI \\-\\-").append(roff).append("= ")), std::string::npos)
        << option;
  }
  // Exit statuses 0, 1 and 2 each have their entry.
  for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n"})
    EXPECT_NE(page.find(status), std::string::npos) << status;
}

// roff's form of an option's name: every '-' escaped.
std::string roff_name(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    if (ch == '-') out += '\\';
    out += ch;
  }
  return out;
}

// Every option has its entry in the manual page and its mention in the
// README, a flag with its --no- form; so have --config and --no-config, and
// the variables that place the configuration file.
TEST(ManualPage, AndTheReadmeNameEveryOption) {
  const std::string page = read_bytes(kPage);
  const std::string readme = read_bytes(KELVARO_SOURCE_DIR "/README.md");
  std::vector<std::pair<std::string, std::string>> wanted;  // in the page, in the README
  for (const KnownOption& known : kOptions) {
    const std::string name(known.name);
    if (known.arg.empty()) {
      wanted.emplace_back(".B \\-\\-" + roff_name(name) + "\n", "`--" + name + "`");
      wanted.emplace_back("\\-\\-no\\-" + roff_name(name), "`--no-" + name + "`");
    } else {
      wanted.emplace_back(".BI \\-\\-" + roff_name(name) + "= " + std::string(known.arg) + "\n",
                          "`--" + name + "=" + std::string(known.arg) + "`");
    }
  }
  wanted.emplace_back(".BI \\-\\-config= FILE\n", "`--config=FILE`");
  wanted.emplace_back(".B \\-\\-no\\-config\n", "`--no-config`");
  wanted.emplace_back(".B XDG_CONFIG_HOME\n", "`XDG_CONFIG_HOME`");
  wanted.emplace_back(".B HOME\n", "`HOME`");
  for (const auto& [in_page, in_readme] : wanted) {
    EXPECT_NE(page.find(in_page), std::string::npos) << in_page;
    EXPECT_NE(readme.find(in_readme), std::string::npos) << in_readme;
  }
  for (const char* word : {"XDG_CONFIG_HOME", "HOME", "--config=FILE", "--no-config"})
    EXPECT_NE(usage_text().find(word), std::string::npos) << word;
}

// The part of `text` from `start` to the first `end` after it; "" without
// `start`.
std::string entry(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return {};
  return text.substr(from, text.find(end, from + start.size()) - from);
}

// Whether the text names the number as a number of its own (not 10 in 100).
bool names_number(const std::string& text, int n) {
  return std::regex_search(text, std::regex("(^|[^0-9])" + std::to_string(n) + "($|[^0-9])"));
}

// Each number option's range is told by --help, the manual page and the
// README alike, at the option's own entry. A bound that depends on another
// setting is said in words (the top margin's), so only the fixed ones are
// looked for.
TEST(ManualPage, AndTheReadmeAndTheUsageTellEachNumbersBounds) {
  const std::string page = read_bytes(kPage);
  const std::string readme = read_bytes(KELVARO_SOURCE_DIR "/README.md");
  const std::string usage = usage_text();
  int checked = 0;
  for (const KnownOption& known : kOptions) {
    if (!known.bounds) continue;
    const auto [low, high] = *known.bounds;
    const std::string name(known.name);
    SCOPED_TRACE(name);
    const std::string option = "--" + name + "=" + std::string(known.arg);
    const std::string entries[] = {
        entry(usage, "  " + option, "\n  --"),
        entry(page,
              std::string(".BI \\-\\-").append(roff_name(name)).append("= ").append(known.arg),
              "\n.TP"),
        entry(readme, "| `" + option + "` |", "\n"),
    };
    for (const std::string& e : entries) {
      ASSERT_FALSE(e.empty());
      EXPECT_TRUE(names_number(e, low)) << low << " in\n" << e;
      EXPECT_TRUE(names_number(e, high)) << high << " in\n" << e;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// A text with every run of blanks and line ends made one blank, and roff's
// escaped minus a plain one.
std::string flat(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\-") == 0) {
      out += '-';
      ++i;
    } else if (text[i] == ' ' || text[i] == '\n') {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// What NO_COLOR draws with is told alike by --help, the manual page and the
// README.
TEST(ManualPage, TellsTheVideoOfNoColorAsTheUsageAndTheReadmeDo) {
  const std::regex video("normal, bold[^.;:]*? reverse video");
  std::smatch m;
  const std::string usage = flat(usage_text());
  ASSERT_TRUE(std::regex_search(usage, m, video)) << usage;
  const std::string told = m.str();
  EXPECT_EQ(told, "normal, bold, underlined and reverse video");
  for (const std::string& path : {kPage, std::string(KELVARO_SOURCE_DIR "/README.md")}) {
    const std::string text = flat(read_bytes(path));
    ASSERT_TRUE(std::regex_search(text, m, video)) << path;
    EXPECT_EQ(m.str(), told) << path;
  }
}

// What the page says a refused argument gets on standard error is what the
// program writes: one line for a malformed option, two (the message and the
// hint) for an unknown argument.
TEST(ManualPage, SaysHowManyLinesARefusedArgumentGets) {
  struct Case {
    const char* says;
    std::vector<std::string> args;
    std::size_t lines;
  };
  const Case cases[] = {
      {"A malformed option is refused with one line on standard error", {"--spacing=4"}, 1},
      {"an unknown argument with two", {"--hepl"}, 2},
      {"an unknown argument with two", {"letter.txt"}, 2},
  };
  const std::string page = flat(read_bytes(kPage));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    EXPECT_NE(page.find(c.says), std::string::npos) << c.says;
    std::vector<std::string> argv = {KELVARO_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Finished r = run_to_end(argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')), c.lines)
        << r.err;
  }
}

}  // namespace
}  // namespace kelvaro::testing
