// The roll of paper: every line printed this session as the paper window
// showed it, kept compactly so that the window can be rolled back to read
// them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace kelvaro {

// One kept line: its first non-blank character's column and the characters
// from there to the last non-blank one that shows on the 80-column row.
struct PaperLine {
  int col = 0;
  std::string_view text;
};

class PaperLines {
 public:
  // Lines kept at most; the oldest go first.
  static constexpr std::size_t kDefaultLimit = 100000;
  // Lines per block of storage.
  static constexpr std::size_t kBlockLines = 128;

  explicit PaperLines(std::size_t limit = kDefaultLimit);

  // Keeps the line as a window row 80 columns wide shows text printed at col:
  // blanks on either side and whatever runs past column 79 are not kept.
  void add(int col, std::string_view text);
  void clear();

  // Lines kept, and lines added in all, counted from 1 by their numbers.
  [[nodiscard]] std::size_t size() const { return kept_; }
  [[nodiscard]] std::uint64_t total() const { return total_; }
  // The number of the oldest kept line (1 while nothing was dropped).
  [[nodiscard]] std::uint64_t first() const { return total_ - kept_ + 1; }
  // A kept line by its number, first() to total(). The text stays valid until
  // the next add or clear.
  [[nodiscard]] PaperLine line(std::uint64_t number) const;

  // The bottom line of a window of `height` rows after rolling the one whose
  // bottom line is `bottom` by `by` lines (less than 0: back), never showing
  // less than a full window's worth from the oldest kept line nor going past
  // the newest.
  [[nodiscard]] std::uint64_t rolled(std::uint64_t bottom, std::int64_t by, int height) const;

  // Bytes of storage held.
  [[nodiscard]] std::size_t memory() const;

 private:
  // Each line is a column byte followed by its characters; ends[i] is where
  // line i of the block ends in bytes.
  struct Block {
    std::vector<char> bytes;
    std::uint16_t ends[kBlockLines] = {};
    std::uint16_t count = 0;
  };

  std::size_t limit_;
  std::deque<Block> blocks_;
  std::size_t skip_ = 0;  // dropped lines at the start of the first block
  std::size_t kept_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace kelvaro

// The lines that the paper window keeps this session (app/paper_roll.cpp),
// for the tests: the roll reads its own.
const kelvaro::PaperLines& paper_kept();
