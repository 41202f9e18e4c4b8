/*
 * Reads a help source into categories, pages and lines, and lays them out as bytes once the whole
 * source has passed its checks. compile() cuts the source into lines, hands each to
 * Compiler::line() and calls finish() last. Directives open categories and pages; text goes to the
 * last page of the last category. Errors are collected rather than ending the run, so one run can
 * report many. Cross-references wait in a list until finish(), since they may name a category that
 * comes later.
 */
#include "tools/helpc/helpc.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace kelvaro::helpc {
namespace {

constexpr int kMaxColumns = 61;
constexpr int kMaxPageLines = 16;
constexpr int kMaxRefs = 30;
constexpr std::size_t kMaxName = 29;
// Two bytes of number, 30 of name and four of offset. With names held to 29 characters, at least
// one zero byte follows each name.
constexpr std::size_t kRecordSize = 36;

struct Line {
  std::string text;
  int line_no;
};

struct Ref {
  std::string name;
  int line_no;
};

struct Category {
  int number;
  std::string name;
  int line_no;
  // Never empty: category() starts it with one empty page, so pages.back() can be used at once.
  std::vector<std::vector<Line>> pages;
};

// Changes ASCII letters alone, whatever the locale. Names are compared in this form, so "Keys" and
// "KEYS" are the same category.
std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

class Compiler {
 public:
  explicit Compiler(std::string file) : file_(std::move(file)) {}

  void line(std::string_view text, int line_no) {
    // A single @ marks a directive. "@@page" is text instead and loses its first @ below, so the
    // page shows "@page".
    if (!text.empty() && text[0] == '@' && !(text.size() >= 2 && text[1] == '@')) {
      directive(text, line_no);
      return;
    }
    if (!text.empty() && text[0] == '@') text.remove_prefix(1);  // "@@" stands for "@"
    if (categories_.empty()) {
      if (!blank(text)) error(line_no, "text before the first @category");
      return;
    }
    text_line(text, line_no);
  }

  Result finish() {
    // No directive follows the last page, so it is trimmed and checked here.
    end_page();
    for (const Ref& ref : refs_) {
      if (names_.find(fold(ref.name)) == names_.end())
        error(ref.line_no, "cross-reference to \"" + ref.name + "\": no category has that name");
    }
    Result result;
    // Overlong pages and unknown references are noticed later than the lines they concern, so the
    // errors are put back in line order. The stable sort keeps errors of one line in the order
    // they were found.
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& e : errors_) result.errors.push_back(e.second);
    if (result.errors.empty()) result.bytes = build();
    return result;
  }

 private:
  void error(int line_no, const std::string& message) {
    errors_.emplace_back(line_no, file_ + ":" + std::to_string(line_no) + ": " + message);
  }

  void directive(std::string_view text, int line_no) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    const std::string_view rest = end == std::string_view::npos ? "" : text.substr(end + 1);
    if (word.substr(0, 2) == "@#") return;
    if (word == "@page") {
      if (categories_.empty())
        error(line_no, "@page before the first @category");
      else if (!blank(rest))
        error(line_no, "@page takes nothing after it");
      else
        end_page(true);
      return;
    }
    if (word == "@category") {
      category(rest, line_no);
      return;
    }
    error(line_no, "unknown directive \"" + std::string(word) +
                       "\" (write @@ for a text line that begins with @)");
  }

  void category(std::string_view rest, int line_no) {
    // Must run before the new category is added, because end_page() works on the last category in
    // the list.
    end_page();
    std::size_t i = rest.find_first_not_of(' ');
    if (i == std::string_view::npos) {
      error(line_no, "@category needs a number and a name");
      return;
    }
    rest.remove_prefix(i);
    const std::size_t num_end = std::min(rest.find(' '), rest.size());
    const std::string number_text(rest.substr(0, num_end));
    rest.remove_prefix(num_end);
    i = rest.find_first_not_of(' ');
    std::string name(i == std::string_view::npos ? "" : rest.substr(i));
    while (!name.empty() && name.back() == ' ') name.pop_back();

    long number = 0;
    // number_text has at least one character here, as the blanks before it are gone and an empty
    // rest has returned above.
    const bool sign = number_text[0] == '-' || number_text[0] == '+';
    std::size_t k = sign ? 1 : 0;
    bool number_ok = k < number_text.size();
    for (; number_ok && k < number_text.size(); ++k) {
      // The limit stops a long run of digits before it can overflow: number is at most 100000 when
      // multiplied, so it never passes 1000009. A value such as 70000 gets through the loop and
      // fails the range test below.
      if (number_text[k] < '0' || number_text[k] > '9' || number > 100000) {
        number_ok = false;
        break;
      }
      number = number * 10 + (number_text[k] - '0');
    }
    if (number_ok && number_text[0] == '-') number = -number;
    if (!number_ok || number < -32768 || number > 32767 || number == 0) {
      error(line_no, "category number \"" + number_text +
                         "\" is not a number from -32768 to 32767 other than 0");
      number_ok = false;
    }
    bool name_ok = true;
    if (name.empty()) {
      error(line_no, "the category has no name");
      name_ok = false;
    } else if (name.size() > kMaxName) {
      error(line_no, "category name \"" + name + "\" is longer than 29 characters");
      name_ok = false;
    } else if (!printable(name)) {
      error(line_no, "category name holds a character that is not printable ASCII");
      name_ok = false;
    }
    if (number_ok) {
      // emplace leaves an existing entry alone, so on a duplicate it->second is still the line of
      // the first use. Refused numbers are not entered and so cannot count as used.
      auto [it, added] = numbers_.emplace(static_cast<int>(number), line_no);
      if (!added)
        error(line_no, "category number " + std::to_string(number) + " used twice (first at line " +
                           std::to_string(it->second) + ")");
    }
    if (name_ok) {
      auto [it, added] = names_.emplace(fold(name), line_no);
      if (!added)
        error(line_no, "category name \"" + name + "\" used twice (first at line " +
                           std::to_string(it->second) + ")");
    }
    // Added even when its number or name was refused, so that the text after it is still checked
    // and is not reported as standing before the first category. The error already noted keeps
    // build() from running.
    categories_.push_back(Category{static_cast<int>(number), name, line_no, {{}}});
    page_refs_ = 0;
  }

  static bool printable(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  }

  void text_line(std::string_view text, int line_no) {
    for (char c : text) {
      // Bytes above 0x7F are caught either way: they are negative where char is signed and greater
      // than 0x7E where it is not.
      if (c < 0x20 || c > 0x7E) {
        error(line_no, "character " + std::to_string(static_cast<unsigned char>(c)) +
                           " is not printable ASCII (tabs included)");
        return;
      }
    }
    // build() writes "*P" and "*E" lines as marks between the texts. Both letter cases are
    // refused, and so is a longer word such as "*Price"; " *Price" passes.
    if (text.size() >= 2 && text[0] == '*') {
      const char kind = fold(text.substr(1, 1))[0];
      if (kind == 'P' || kind == 'E') {
        error(line_no, "a text line must not begin with *" + std::string(1, kind) +
                           ", which the help file takes as a mark (put a blank before it)");
        return;
      }
    }
    int columns = 0;
    bool open = false;
    std::size_t ref_start = 0;
    // Counts the columns shown: "See ^Keys^ ^^" takes 10, four for "See ", four for the name, one
    // for the blank and one for the doubled caret. The single carets take none.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '^') {
        ++columns;
        continue;
      }
      if (i + 1 < text.size() && text[i + 1] == '^') {
        ++columns;
        ++i;
        continue;
      }
      if (!open) {
        ref_start = i + 1;
      } else {
        refs_.push_back(Ref{std::string(text.substr(ref_start, i - ref_start)), line_no});
        // Compares for equality so that a page is reported once, at its 31st reference, and not
        // again for each one after it.
        if (++page_refs_ == kMaxRefs + 1)
          error(line_no, "more than 30 cross-references on one page");
      }
      open = !open;
    }
    if (open) error(line_no, "a cross-reference is not closed on its line");
    if (columns > kMaxColumns)
      error(line_no, "line is " + std::to_string(columns) + " columns wide; at most 61 fit");
    // Stored with its carets, which go into the help file as written.
    categories_.back().pages.back().push_back(Line{std::string(text), line_no});
  }

  // Ends the page on hand, dropping its trailing blank lines; with `another`
  // a new page of the same category begins.
  void end_page(bool another = false) {
    if (categories_.empty()) return;
    std::vector<Line>& page = categories_.back().pages.back();
    while (!page.empty() && blank(page.back().text)) page.pop_back();
    // Checked after the trimming, so blank lines at the end do not count. Index 16 is the 17th
    // line, the first that does not fit, and the error points there.
    if (page.size() > kMaxPageLines)
      error(page[kMaxPageLines].line_no, "page has more than 16 lines");
    if (another) {
      // Adding a page may move the others in memory, so the reference `page` must not be used
      // after this.
      categories_.back().pages.emplace_back();
      page_refs_ = 0;
    }
  }

  // Writes the low byte first whatever the machine's own order. Going through the unsigned type
  // gives negative numbers their two's complement bytes: -2 becomes FE FF.
  static void put16(std::string& out, int v) {
    const auto u = static_cast<std::uint16_t>(v);
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  static void put32(std::string& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
  }

  std::string build() const {
    // The texts are made first because the index, which stands before them in the file, needs
    // their sizes.
    std::vector<std::string> texts;
    for (const Category& c : categories_) {
      std::string t;
      for (std::size_t p = 0; p < c.pages.size(); ++p) {
        if (p > 0) t += "*P\n";
        for (const Line& l : c.pages[p]) t += l.text + "\n";
      }
      t += "*E\n";
      texts.push_back(std::move(t));
    }
    const std::string header = "*I\n";
    // The first text begins after the header and all records, the closing one included. With two
    // categories that is 3 + 36 * 3 = 111; if the first text has 50 bytes, the second begins at
    // 161.
    std::size_t offset = header.size() + kRecordSize * (categories_.size() + 1);
    std::string out = header;
    for (std::size_t i = 0; i < categories_.size(); ++i) {
      put16(out, categories_[i].number);
      std::string name = categories_[i].name;
      name.resize(kRecordSize - 6, '\0');
      out += name;
      put32(out, static_cast<std::int32_t>(offset));
      offset += texts[i].size();
    }
    // The closing record has the same 36 bytes as the others: 32 zeros, then the offset -1.
    out.append(kRecordSize - 4, '\0');
    put32(out, -1);
    for (const std::string& t : texts) out += t;
    return out;
  }

  std::string file_;
  std::vector<Category> categories_;
  std::vector<Ref> refs_;
  std::map<int, int> numbers_;        // number -> line of its @category
  std::map<std::string, int> names_;  // folded name -> line of its @category
  std::vector<std::pair<int, std::string>> errors_;
  int page_refs_ = 0;
};

}  // namespace

Result compile(std::string_view source, const std::string& file_name) {
  Compiler compiler(file_name);
  int line_no = 0;
  while (!source.empty()) {
    ++line_no;
    const std::size_t nl = source.find('\n');
    std::string_view text = source.substr(0, nl);
    // Takes the LF away with the line, so a source that ends in LF yields no extra empty line; a
    // last line without one is still read.
    source.remove_prefix(nl == std::string_view::npos ? source.size() : nl + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    compiler.line(text, line_no);
  }
  return compiler.finish();
}

}  // namespace kelvaro::helpc
