// The manual page: man shows it without a warning, with the manual's
// sections, and it tells what --help tells.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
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
  write_file(page, ".TH FAULTY 1\n.SH NAME\nfaulty \\- a page\n.XQZ no such macro\n\\*[nosuch]\n");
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
  EXPECT_EQ(section_headings(read_file(kPage)), expected);
}

TEST(ManualPage, NamesTheVersionFilesAndVariablesThatTheUsageNames) {
  const std::string page = read_file(kPage);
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
  // The options, each with its entry.
  for (const std::string option : {"printer", "spacing", "bell", "page-length"}) {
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

}  // namespace
}  // namespace kelvaro::testing
