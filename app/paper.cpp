/*
 * Stores printed lines back to back in blocks and finds them again by a running number. Adding
 * past the limit drops the oldest line by advancing skip_ through the first block, whose memory
 * goes once all its lines are dropped. Lookup is plain division because every block but the last
 * is full.
 */
#include "app/paper.hpp"

#include <algorithm>

namespace kelvaro {

namespace {
constexpr int kRowWidth = 80;
}

PaperLines::PaperLines(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

void PaperLines::add(int col, std::string_view text) {
  col = std::clamp(col, 0, kRowWidth);
  text = text.substr(0, static_cast<std::size_t>(kRowWidth - col));
  const std::size_t from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) {
    text = {};
  } else {
    text = text.substr(from, text.find_last_not_of(' ') - from + 1);
    col += static_cast<int>(from);
  }

  if (blocks_.empty() || blocks_.back().count == kBlockLines) {
    // A full block takes no more lines: give back what it reserved.
    if (!blocks_.empty()) blocks_.back().bytes.shrink_to_fit();
    blocks_.emplace_back();
  }
  Block& b = blocks_.back();
  // The column is at most 80 here, so it fits one byte; a blank line stores this byte alone.
  b.bytes.push_back(static_cast<char>(col));
  b.bytes.insert(b.bytes.end(), text.begin(), text.end());
  // Sixteen bits are enough: 128 lines of at most 81 bytes end at 10368.
  b.ends[b.count++] = static_cast<std::uint16_t>(b.bytes.size());
  ++kept_;
  ++total_;

  if (kept_ > limit_) {
    --kept_;
    if (++skip_ == blocks_.front().count) {
      blocks_.pop_front();
      skip_ = 0;
    }
  }
}

void PaperLines::clear() {
  blocks_.clear();
  skip_ = 0;
  kept_ = 0;
  total_ = 0;
}

PaperLine PaperLines::line(std::uint64_t number) const {
  if (number < first() || number > total_) return {};
  // With a limit of 100000 and 100001 lines added, first() is 2 and skip_ is 1, so number 130
  // gives index 129: block 1, position 1.
  const std::size_t index = static_cast<std::size_t>(number - first()) + skip_;
  const Block& b = blocks_[index / kBlockLines];
  const std::size_t pos = index % kBlockLines;
  const std::size_t start = pos == 0 ? 0 : b.ends[pos - 1];
  const char* bytes = b.bytes.data() + start;
  return PaperLine{static_cast<unsigned char>(bytes[0]),
                   std::string_view(bytes + 1, b.ends[pos] - start - 1)};
}

std::uint64_t PaperLines::rolled(std::uint64_t bottom, std::int64_t by, int height) const {
  const auto rows = static_cast<std::uint64_t>(std::max(height, 1));
  // Without a full window of lines, lowest would exceed newest, which std::clamp does not allow.
  if (kept_ < rows) return total_;
  const auto lowest = static_cast<std::int64_t>(first() + rows - 1);
  const auto newest = static_cast<std::int64_t>(total_);
  return static_cast<std::uint64_t>(
      std::clamp(static_cast<std::int64_t>(bottom) + by, lowest, newest));
}

std::size_t PaperLines::memory() const {
  std::size_t bytes = 0;
  for (const Block& b : blocks_) bytes += sizeof(Block) + b.bytes.capacity();
  return bytes;
}

}  // namespace kelvaro
