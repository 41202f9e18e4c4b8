// The help source (help/klvo.help-source) as its pages show, for the tests
// that hold what a page says to what the program does.
#pragma once

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kelvaro::test {

// Category number -> pages -> the page's text with the carets of the
// cross-references taken out and every run of blanks and line ends made one
// blank.
inline std::map<int, std::vector<std::string>> help_pages(const std::string& source) {
  std::map<int, std::vector<std::string>> pages;
  std::istringstream in(source);
  int category = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("@#", 0) == 0) continue;
    if (line.rfind("@category ", 0) == 0) {
      category = std::atoi(line.c_str() + 10);
      pages[category].emplace_back();
      continue;
    }
    if (line == "@page") {
      pages[category].emplace_back();
      continue;
    }
    if (category == 0) continue;
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '^') {
        text += line[i];
      } else if (i + 1 < line.size() && line[i + 1] == '^') {
        text += '^';
        ++i;
      }
    }
    pages[category].back() += " " + text;
  }
  for (auto& [number, list] : pages)
    for (std::string& page : list) page = std::regex_replace(page, std::regex(" +"), " ");
  return pages;
}

}  // namespace kelvaro::test
