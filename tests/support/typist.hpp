// The typewriter's rule for setting text in lines, as a typist states it,
// for the tests to check the program against: the same rule wherever text
// reaches the paper (a finished line, pasted text, typed text that the
// carriage returns on by itself). It is worked out word by word, not column
// by column as the program does it, so that the two can disagree.
//
// The rule. The field is one column wider than the margins: `room` columns
// between them and the last column just right of the right margin, which
// takes no printed character. A line takes the words of a text in turn with
// the blanks between them as long as they end before the last column. A word
// that runs into the last column goes on at the start of the next line: the
// line is printed up to the blank before it (that one blank is dropped, any
// others before it stay). A word wider than the margins is broken at the
// margin, each piece but the last a line of its own. Blanks that run into the
// last column end the line there, and they and the blanks after them are
// dropped. A line end (Enter) ends the line, unless blanks have just ended it.
// A line that ends so is printed as the whole field, blanks to its width; the
// others only up to their end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace kelvaro::typist {

// A finished line (the whole field, the last column included) as it is
// printed, and the word carried to the next one: the word that covers the
// last column goes over, and the line is printed up to the blank before that
// word. When no word covers the last column the line is printed whole. A word
// that fills the whole field, from its first column on, is broken there: all
// but its last character is printed, and that one goes over.
struct Printed {
  std::string text;
  std::string carry;
};

inline Printed cut(const std::string& field) {
  struct Word {
    std::size_t first;
    std::size_t last;
  };
  std::vector<Word> words;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == ' ') continue;
    if (i == 0 || field[i - 1] == ' ') words.push_back({i, i});
    words.back().last = i;
  }
  const std::size_t last_column = field.size() - 1;
  const auto covering = std::find_if(words.begin(), words.end(),
                                     [&](const Word& w) { return w.last == last_column; });
  if (covering == words.end()) return {field, ""};
  if (covering->first == 0) return {field.substr(0, last_column), field.substr(last_column)};
  return {field.substr(0, covering->first - 1), field.substr(covering->first)};
}

// One printed line: its text, and whether it goes to paper as the whole field
// (it ended there) or only to its end (a word went on from it, or it is a
// piece of a word wider than the margins).
struct Line {
  std::string text;
  bool whole = false;
};

// A text without line ends, set in lines. `ends`: a line end follows it;
// otherwise the word after it goes on to a new line. `current` is where, in
// the text, the line that its end stands on begins (the text's size when that
// line is still empty).
struct Set {
  std::vector<Line> lines;
  std::size_t current = 0;
};

inline Set set_line(const std::string& text, std::size_t room, bool ends = true) {
  Set out;
  std::string line;    // the words on the line so far, and the blanks between them
  std::string blanks;  // the blanks after them
  bool ended_by_blanks = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i;
    if (text[i] == ' ') {
      while (j < text.size() && text[j] == ' ') ++j;
      if (!(ended_by_blanks && line.empty() && blanks.empty())) {
        if (line.empty() && blanks.empty()) out.current = i;
        blanks.append(j - i, ' ');
      }
      if (line.size() + blanks.size() > room) {
        out.lines.push_back({line + blanks, true});
        line.clear();
        blanks.clear();
        ended_by_blanks = true;
        out.current = j;
      }
      i = j;
      continue;
    }
    while (j < text.size() && text[j] != ' ') ++j;
    std::string word = text.substr(i, j - i);
    if (line.empty() && blanks.empty()) out.current = i;
    if (line.size() + blanks.size() + word.size() <= room) {
      line += blanks + word;
      blanks.clear();
    } else {
      if (!line.empty() || !blanks.empty())
        out.lines.push_back({line + blanks.substr(0, blanks.empty() ? 0 : blanks.size() - 1)});
      line.clear();
      blanks.clear();
      out.current = i;
      for (; word.size() > room; word.erase(0, room)) {
        out.lines.push_back({word.substr(0, room)});
        out.current += room;
      }
      line = word;
    }
    ended_by_blanks = false;
    i = j;
  }
  if (ended_by_blanks && line.empty() && blanks.empty()) {
    out.current = text.size();
    return out;
  }
  if (line.empty() && blanks.empty()) out.current = text.size();
  if (ends) {
    out.lines.push_back({line + blanks, true});
  } else if (!line.empty() || !blanks.empty()) {
    out.lines.push_back({line + blanks.substr(0, blanks.empty() ? 0 : blanks.size() - 1)});
  }
  return out;
}

// What the printer gets for the lines: each after `left` blanks, a whole one
// as wide as the field, then CR LF.
inline std::string printed(const std::vector<Line>& lines, int left, int room) {
  const auto width = static_cast<std::size_t>(room) + 1;
  std::string paper;
  for (const Line& l : lines) {
    std::string text = l.text;
    if (l.whole) text.resize(width, ' ');
    paper += std::string(static_cast<std::size_t>(left), ' ') + text + "\r\n";
  }
  return paper;
}

// A text set in lines between margins `room` columns apart, each line after
// `left` blanks: each of its lines on its own, its line ends ending them (the
// end of the text ends the last, as Enter does; after a last line end there is
// no line more). The bytes the printer gets.
inline std::string set_in_lines(const std::string& text, int left, int room) {
  std::vector<Line> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const Set s = set_line(text.substr(at, end - at), static_cast<std::size_t>(room));
    lines.insert(lines.end(), s.lines.begin(), s.lines.end());
    at = end + 1;
  }
  return printed(lines, left, room);
}

// Where the printer's stream `got` differs from `want`: the first line that
// differs, with the lines around it in both; nothing when they are the same.
inline std::string paper_difference(const std::string& want, const std::string& got) {
  if (want == got) return "";
  auto lines_of = [](const std::string& stream) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < stream.size();) {
      std::size_t end = stream.find("\r\n", at);
      if (end == std::string::npos) end = stream.size();
      lines.push_back(stream.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  };
  const std::vector<std::string> w = lines_of(want);
  const std::vector<std::string> g = lines_of(got);
  std::size_t at = 0;
  while (at < w.size() && at < g.size() && w[at] == g[at]) ++at;
  auto around = [at](const std::vector<std::string>& lines) {
    std::string s;
    const std::size_t from = at < 3 ? 0 : at - 3;
    for (std::size_t i = from; i < lines.size() && i < at + 4; ++i)
      s += "  " + std::to_string(i + 1) + (i == at ? " >[" : "  [") + lines[i] + "]\n";
    return s;
  };
  return "printed line " + std::to_string(at + 1) + " differs (of " + std::to_string(w.size()) +
         " lines, " + std::to_string(g.size()) + " printed); the typist's:\n" + around(w) +
         "printed:\n" + around(g);
}

}  // namespace kelvaro::typist
