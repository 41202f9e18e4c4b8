// The README's table "What the terminal sends, as PC keys" and the decoder's
// key table must tell the same story: every sequence the README lists gives
// its key, and every row of the key table is in the README.
#include "platform/key_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keycodes.hpp"
#include "platform/terminal_keys.hpp"
#include "tests/support/file_bytes.hpp"

namespace kelvaro::platform {
namespace {

using key_table::Pc;
using key_table::Shape;

// Cuts the README from this heading up to the next level-two heading, or to the end of the file if
// none follows. A "###" heading does not match "\n## ", so subsections stay in. If the heading is
// missing the result is empty, which both tests assert against before they read any rows.
std::string readme_section() {
  const std::string all = test::read_bytes(KELVARO_SOURCE_DIR "/README.md");
  const std::size_t begin = all.find("## What the terminal sends, as PC keys");
  if (begin == std::string::npos) return {};
  const std::size_t end = all.find("\n## ", begin);
  return all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The cells of each row of the section's table (the escaped "\|" is a
// character of a cell).
std::vector<std::vector<std::string>> table_rows(const std::string& section) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    // The heading row comes through as a row like the others, and so does each further table in
    // the section, so callers must filter by what the cells hold.
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    std::string cell;
    // Starts past the opening bar. A cell is stored only when its closing bar is met, so text
    // after the last bar is left out.
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
        cell += line[++i];
      } else if (line[i] == '|') {
        // "| a | b |" gives " a " and " b ", trimmed to "a" and "b". Every cell needs its leading
        // space, since substr(1) throws on an empty string.
        cells.push_back(cell.substr(1, cell.size() - 2));  // the spaces about it
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

// Splits on " / " outside `code spans`.
std::vector<std::string> groups(const std::string& s) {
  // Begins with one empty group, so text without a separator comes back as a single group.
  std::vector<std::string> out(1);
  bool code = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '`') code = !code;
    if (!code && s.compare(i, 3, " / ") == 0) {
      out.emplace_back();
      // The loop's own ++i makes up the third character of the separator.
      i += 2;
      continue;
    }
    out.back() += s[i];
  }
  return out;
}

// Takes just upper-case, four-digit codes; one written as 0x4b00 is not found, and the callers'
// counts then no longer match.
std::vector<std::uint16_t> codes_in(const std::string& s) {
  static const std::regex kCode("0x([0-9A-F]{4})");
  std::vector<std::uint16_t> codes;
  for (std::sregex_iterator it(s.begin(), s.end(), kCode), end; it != end; ++it) {
    codes.push_back(static_cast<std::uint16_t>(std::stoul((*it)[1].str(), nullptr, 16)));
  }
  return codes;
}

// The sequences written in `code spans` (CSI ..., SS3 ...).
std::vector<std::string> sequences_in(const std::string& s) {
  static const std::regex kSequence("`((CSI|SS3) [^`]+)`");
  std::vector<std::string> found;
  for (std::sregex_iterator it(s.begin(), s.end(), kSequence), end; it != end; ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

// Spells a row as the README does, so that the text can serve as the map key. The id is a final
// byte in some shapes and a number in others: 'A' under kCsi is "CSI A", 15 under kTilde is "CSI
// 15~".
std::string written(const key_table::Row& r) {
  const std::string ch(1, static_cast<char>(r.id));
  switch (r.shape) {
    case Shape::kCsi:
    case Shape::kRxvt:
      return "CSI " + ch;
    case Shape::kSs3:
      return "SS3 " + ch;
    case Shape::kTilde:
      return "CSI " + std::to_string(r.id) + "~";
    case Shape::kLinux:
      return "CSI [" + ch;
    case Shape::kKitty:
      return "CSI " + std::to_string(r.id) + "u";
  }
  return {};
}

// A row gives either a named key, whose code depends on its modifiers, or a character, with its
// scan code in the high byte: '0' has scan code 0x0B and gives 0x0B30.
std::uint16_t code_of(const key_table::Row& r) {
  if (r.key != Pc::kNone) return key_table::pc_key(r.key, r.mods);
  return static_cast<std::uint16_t>(pc_scan_code(r.text) << 8 | static_cast<unsigned char>(r.text));
}

// Codes are compared as text so that a failure prints them in hex. "0xFFFF" and its terminator
// take 7 of the 8 bytes.
std::string hex(std::uint16_t code) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "0x%04X", code);
  return text;
}

TEST(KeyTable, ReadmeListsEachSequenceWithTheKeyItGives) {
  const std::string section = readme_section();
  ASSERT_FALSE(section.empty()) << "README.md has no table of what the terminal sends";
  // A row lists sequences and, for each group of them split by " / ", one
  // code.
  std::map<std::string, std::uint16_t> readme;
  for (const auto& cells : table_rows(section)) {
    if (cells.size() != 2 || sequences_in(cells[0]).empty()) continue;
    const std::vector<std::string> codes = groups(cells[1]);
    bool one_each = true;
    for (const std::string& g : codes) one_each = one_each && codes_in(g).size() == 1;
    if (!one_each) continue;  // a rule, told in words
    const std::string& left = cells[0];
    // Drops the words before the first sequence, where a " / " would make a false group. A find
    // that fails gives npos, the largest value, so the smaller position is the one that exists;
    // the check above ensures there is one.
    const std::vector<std::string> seqs = groups(left.substr(
        left.find("`CSI ") < left.find("`SS3 ") ? left.find("`CSI ") : left.find("`SS3 ")));
    ASSERT_EQ(seqs.size(), codes.size()) << "sequences and codes do not pair up in: " << left;
    for (std::size_t i = 0; i < seqs.size(); ++i) {
      ASSERT_FALSE(sequences_in(seqs[i]).empty()) << "no sequence for a code in: " << left;
      // Sequences that share a group share its code.
      for (const std::string& s : sequences_in(seqs[i])) readme[s] = codes_in(codes[i])[0];
    }
  }

  std::map<std::string, std::uint16_t> table;
  // Rows written alike, such as kCsi and kRxvt with the same final byte, fall together here and
  // the last one's code stands.
  for (const key_table::Row& r : key_table::kRows) table[written(r)] = code_of(r);

  for (const auto& [seq, code] : table) {
    const auto it = readme.find(seq);
    if (it == readme.end()) {
      ADD_FAILURE() << "README.md does not list `" << seq << "` (" << hex(code) << ")";
    } else {
      EXPECT_EQ(hex(it->second), hex(code)) << "README.md on `" << seq << "`";
    }
  }
  for (const auto& [seq, code] : readme) {
    EXPECT_TRUE(table.count(seq) != 0) << "README.md lists `" << seq << "`, which is no key";
    // And the decoder reads it so.
    KeyDecoder d;
    // Both prefixes are four characters long, so "CSI [A" is fed as ESC [ [ A.
    d.feed((seq.rfind("CSI ", 0) == 0 ? "\x1b[" : "\x1bO") + seq.substr(4));
    // Ends the wait for further bytes, so that nothing is left pending when the key is read.
    d.expire();
    EXPECT_EQ(hex(d.pop_key()), hex(code)) << "decoding `" << seq << "`";
    EXPECT_FALSE(d.has_key()) << "decoding `" << seq << "`";
  }
}

TEST(KeyTable, ReadmeListsTheCodesThatModifiersMake) {
  const std::string section = readme_section();
  ASSERT_FALSE(section.empty());
  // Rows "Ctrl-: Left Right ... | 0x7300 0x7400 ...": the keys in the order
  // of Pc.
  const std::vector<std::string> names = {
      "Up",  "Down", "Left", "Right", "Home", "End",   "PgUp",      "PgDn", "Ins",
      "Del", "F1",   "F2",   "F3",    "F4",   "F5",    "F6",        "F7",   "F8",
      "F9",  "F10",  "F11",  "F12",   "Tab",  "Enter", "Backspace", "Esc"};
  const std::vector<std::pair<std::string, int>> modifiers = {
      {"Shift-:", key_table::kShift}, {"Ctrl-:", key_table::kCtrl}, {"Alt-:", key_table::kAlt}};
  // Keyed by modifier and index in names: "Ctrl-: Left" with 0x7300 is stored under {kCtrl, 2}.
  std::map<std::pair<int, std::size_t>, std::uint16_t> readme;
  for (const auto& cells : table_rows(section)) {
    if (cells.size() != 2) continue;
    for (const auto& [prefix, mods] : modifiers) {
      if (cells[0].rfind(prefix, 0) != 0) continue;
      std::istringstream keys(cells[0].substr(prefix.size()));
      const std::vector<std::uint16_t> codes = codes_in(cells[1]);
      std::size_t i = 0;
      for (std::string name; keys >> name; ++i) {
        const auto at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end()) << "no key " << name << " in: " << cells[0];
        // Must come before codes[i] is read; the assertion leaves the test when the row has more
        // names than codes.
        ASSERT_LT(i, codes.size()) << "too few codes in: " << cells[0];
        readme[{mods, static_cast<std::size_t>(at - names.begin())}] = codes[i];
      }
      EXPECT_EQ(i, codes.size()) << "too many codes in: " << cells[0];
    }
  }
  // Every code that a modifier changes is listed, and listed right.
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The index itself is the enum value, so a key put into the middle of Pc needs its name at the
    // same place in names.
    const auto key = static_cast<Pc>(k);
    for (const auto& [prefix, mods] : modifiers) {
      const std::uint16_t code = key_table::pc_key(key, mods);
      const auto it = readme.find({mods, k});
      if (it != readme.end()) {
        EXPECT_EQ(hex(it->second), hex(code)) << prefix << " " << names[k];
      } else {
        // A combination may go unlisted only if the modifier changes nothing, as with Shift-Up,
        // which decodes to the plain arrow's 0x4800.
        EXPECT_EQ(hex(code), hex(key_table::pc_key(key, 0)))
            << "README.md does not list " << prefix << " " << names[k];
      }
    }
  }
  // rxvt's finals in place of '~'.
  for (const key_table::TildeFinal& f : key_table::kRxvtFinals) {
    const std::string mods = f.mods == (key_table::kCtrl | key_table::kShift) ? "Ctrl-Shift"
                             : f.mods == key_table::kCtrl                     ? "Ctrl"
                                                                              : "Shift";
    const std::string text = std::string("`CSI n") + f.final_byte + "` " + mods;
    // Searches the whole section, prose included, for the exact wording, such as "`CSI n^` Ctrl";
    // a line break between the two would fail it.
    EXPECT_NE(section.find(text), std::string::npos) << "README.md does not say " << text;
  }
}

}  // namespace
}  // namespace kelvaro::platform
