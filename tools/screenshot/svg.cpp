#include "tools/screenshot/svg.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/cp437.hpp"

namespace kelvaro::screenshot {
namespace {

using platform::kCols;
using platform::kRows;

constexpr int kWidth = kCols * kCellWidth;
constexpr int kHeight = kRows * kCellHeight;

// The lines of a box drawing character (code page 437 bytes 0xB3 to 0xDA):
// for each arm, up, down, left and right, 0 none, 1 single, 2 double.
constexpr std::array<std::string_view, 40> kBoxArms = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",
};

constexpr std::uint8_t kFirstBox = 0xB3;
constexpr std::uint8_t kLastBox = 0xDA;

struct Arms {
  int up = 0;
  int down = 0;
  int left = 0;
  int right = 0;
};

Arms box_arms(std::uint8_t ch) {
  const std::string_view a = kBoxArms[ch - kFirstBox];
  return {a[0] - '0', a[1] - '0', a[2] - '0', a[3] - '0'};
}

// Half the distance between the two lines of a double line.
constexpr int kGap = 2;
constexpr int kMidX = kCellWidth / 2;
constexpr int kMidY = kCellHeight / 2;

// How far past the middle of the cell (negative: short of it) one line of an
// arm runs. `side` is -1 or +1 for the two lines of a double arm, 0 for a
// single one; `same` is the weight of the arm across it on the line's side,
// `opposite` the one on the other side.
int reach(int weight, int same, int opposite) {
  if (weight == 1) {
    // A single line stops at the near line of a double line running through,
    // and reaches the far line of a double line that ends on it.
    if (same == 2 && opposite == 2) return -kGap;
    if (same == 2 || opposite == 2) return kGap;
    return 0;
  }
  // A double line's inner line stops at the arm on its side, its outer line
  // runs on to the far line of the arm on the other side: corners close.
  if (same != 0) return same == 2 ? -kGap : 0;
  if (opposite != 0) return opposite == 2 ? kGap : 0;
  return 0;
}

std::vector<int> sides(int weight) {
  if (weight == 0) return {};
  if (weight == 1) return {0};
  return {-1, 1};
}

// The path of a box drawing character within one cell.
std::string box_path(std::uint8_t ch) {
  const Arms a = box_arms(ch);
  std::string d;
  char buf[64];
  auto add = [&](int written) {
    if (written <= 0) return;
    if (!d.empty()) d += ' ';
    d += buf;
  };
  for (int s : sides(a.left)) {
    const int y = kMidY + s * kGap;
    const int t =
        s == 0 ? reach(1, a.up, a.down) : reach(2, s < 0 ? a.up : a.down, s < 0 ? a.down : a.up);
    add(std::snprintf(buf, sizeof buf, "M0 %dH%d", y, kMidX + t));
  }
  for (int s : sides(a.right)) {
    const int y = kMidY + s * kGap;
    const int t =
        s == 0 ? reach(1, a.up, a.down) : reach(2, s < 0 ? a.up : a.down, s < 0 ? a.down : a.up);
    add(std::snprintf(buf, sizeof buf, "M%d %dH%d", kMidX - t, y, kCellWidth));
  }
  for (int s : sides(a.up)) {
    const int x = kMidX + s * kGap;
    const int t = s == 0 ? reach(1, a.left, a.right)
                         : reach(2, s < 0 ? a.left : a.right, s < 0 ? a.right : a.left);
    add(std::snprintf(buf, sizeof buf, "M%d 0V%d", x, kMidY + t));
  }
  for (int s : sides(a.down)) {
    const int x = kMidX + s * kGap;
    const int t = s == 0 ? reach(1, a.left, a.right)
                         : reach(2, s < 0 ? a.left : a.right, s < 0 ? a.right : a.left);
    add(std::snprintf(buf, sizeof buf, "M%d %dV%d", x, kMidY - t, kCellHeight));
  }
  return d;
}

// The shade patterns: a 2 x 2 tile with one, two or three of its four dots
// in the foreground colour.
constexpr std::array<std::string_view, 3> kShadeDots = {"M0 0h1v1h-1z", "M0 0h1v1h-1zM1 1h1v1h-1z",
                                                        "M0 0h2v1h-1v1h-1z"};

std::string hex(std::uint8_t ch) {
  char buf[4];
  (void)std::snprintf(buf, sizeof buf, "%02x", ch);
  return buf;
}

std::string shade_id(std::uint8_t ch, int fg) {
  return "shade-" + hex(ch) + "-" + colour(fg).substr(1);
}

void append_escaped(std::string& out, std::string_view text) {
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += ch;
    }
  }
}

int fg_of(const platform::Cell& c) {
  return c.attr & 0x0F;
}
int bg_of(const platform::Cell& c) {
  return (c.attr >> 4) & 0x07;
}

std::string num(int n) {
  return std::to_string(n);
}

std::string rect(int x, int y, int w, int h, const std::string& fill) {
  return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" +
         num(h) + "\" fill=\"" + fill + "\"/>\n";
}

// The part of a block character's cell that it fills: x, y, width, height.
std::array<int, 4> block_area(std::uint8_t ch) {
  switch (ch) {
    case 0xDC:
      return {0, kCellHeight / 2, kCellWidth, kCellHeight / 2};
    case 0xDD:
      return {0, 0, kCellWidth / 2, kCellHeight};
    case 0xDE:
      return {kCellWidth / 2, 0, kCellWidth / 2, kCellHeight};
    case 0xDF:
      return {0, 0, kCellWidth, kCellHeight / 2};
    default:
      return {0, 0, kCellWidth, kCellHeight};
  }
}

}  // namespace

std::string colour(int index) {
  char buf[8];
  (void)std::snprintf(buf, sizeof buf, "#%06X",
                      kVgaPalette[static_cast<std::size_t>(index & 0x0F)]);
  return buf;
}

GlyphKind glyph_kind(std::uint8_t ch) {
  if (ch == 0x00 || ch == 0x20 || ch == 0xFF) return GlyphKind::Blank;
  if (ch >= 0xB0 && ch <= 0xB2) return GlyphKind::Shade;
  if (ch >= kFirstBox && ch <= kLastBox) return GlyphKind::Box;
  if (ch >= 0xDB && ch <= 0xDF) return GlyphKind::Block;
  return GlyphKind::Text;
}

std::string screen_svg(const platform::Screen& screen, const SvgOptions& options) {
  std::set<std::pair<std::uint8_t, int>> shades_used;
  std::set<std::uint8_t> boxes_used;
  for (const platform::Cell& c : screen.cells) {
    if (glyph_kind(c.ch) == GlyphKind::Shade) shades_used.emplace(c.ch, fg_of(c));
    if (glyph_kind(c.ch) == GlyphKind::Box) boxes_used.insert(c.ch);
  }

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
         num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
         "\" role=\"img\" aria-labelledby=\"title\">\n";
  out += "<title id=\"title\">";
  append_escaped(out, options.title);
  out += "</title>\n<defs>\n";
  for (const auto& [ch, fg] : shades_used) {
    out += "<pattern id=\"" + shade_id(ch, fg) +
           "\" width=\"2\" height=\"2\" patternUnits=\"userSpaceOnUse\"><path d=\"";
    out += kShadeDots[ch - 0xB0];
    out += "\" fill=\"" + colour(fg) + "\"/></pattern>\n";
  }
  for (const std::uint8_t ch : boxes_used)
    out += "<path id=\"box-" + hex(ch) + "\" fill=\"none\" d=\"" + box_path(ch) + "\"/>\n";
  out += "</defs>\n";

  // Backgrounds, a rectangle for each run of cells of one colour in a row.
  out += "<g id=\"background\" shape-rendering=\"crispEdges\">\n";
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols;) {
      const int bg = bg_of(screen.at(row, col));
      int end = col + 1;
      while (end < kCols && bg_of(screen.at(row, end)) == bg) ++end;
      out += rect(col * kCellWidth, row * kCellHeight, (end - col) * kCellWidth, kCellHeight,
                  colour(bg));
      col = end;
    }
  }
  out += "</g>\n";

  // Shades and blocks, a rectangle for each run of the same glyph and colour.
  out += "<g id=\"blocks\" shape-rendering=\"crispEdges\">\n";
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols;) {
      const platform::Cell& c = screen.at(row, col);
      const GlyphKind kind = glyph_kind(c.ch);
      if (kind != GlyphKind::Shade && kind != GlyphKind::Block) {
        ++col;
        continue;
      }
      // Half blocks side by side do not make one rectangle.
      const bool joins = kind == GlyphKind::Shade || (c.ch != 0xDD && c.ch != 0xDE);
      int end = col + 1;
      while (joins && end < kCols && screen.at(row, end).ch == c.ch &&
             fg_of(screen.at(row, end)) == fg_of(c))
        ++end;
      if (kind == GlyphKind::Shade) {
        out += rect(col * kCellWidth, row * kCellHeight, (end - col) * kCellWidth, kCellHeight,
                    "url(#" + shade_id(c.ch, fg_of(c)) + ")");
      } else {
        const std::array<int, 4> a = block_area(c.ch);
        out += rect(col * kCellWidth + a[0], row * kCellHeight + a[1],
                    (end - col - 1) * kCellWidth + a[2], a[3], colour(fg_of(c)));
      }
      col = end;
    }
  }
  out += "</g>\n";

  // Box drawing characters, each a copy of its lines.
  out += "<g id=\"lines\" stroke-width=\"1.5\">\n";
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const platform::Cell& c = screen.at(row, col);
      if (glyph_kind(c.ch) != GlyphKind::Box) continue;
      out += "<use href=\"#box-" + hex(c.ch) + "\" x=\"" + num(col * kCellWidth) + "\" y=\"" +
             num(row * kCellHeight) + "\" stroke=\"" + colour(fg_of(c)) + "\"/>\n";
    }
  }
  out += "</g>\n";

  // The text, a text element for each run of glyphs of one colour, each glyph
  // placed on its cell.
  out +=
      "<g id=\"text\" font-family=\"'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', "
      "monospace\" font-size=\"16\">\n";
  const int baseline = kCellHeight * 3 / 4;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols;) {
      const platform::Cell& c = screen.at(row, col);
      if (glyph_kind(c.ch) != GlyphKind::Text) {
        ++col;
        continue;
      }
      int end = col + 1;
      while (end < kCols && glyph_kind(screen.at(row, end).ch) == GlyphKind::Text &&
             fg_of(screen.at(row, end)) == fg_of(c))
        ++end;
      out += "<text x=\"";
      for (int i = col; i < end; ++i) {
        if (i > col) out += ' ';
        out += num(i * kCellWidth + 1);
      }
      out +=
          "\" y=\"" + num(row * kCellHeight + baseline) + "\" fill=\"" + colour(fg_of(c)) + "\">";
      for (int i = col; i < end; ++i)
        append_escaped(out, platform::cp437_utf8(screen.at(row, i).ch));
      out += "</text>\n";
      col = end;
    }
  }
  out += "</g>\n";

  const platform::Cursor& cur = screen.cursor;
  if (options.cursor && cur.visible && cur.row >= 0 && cur.row < kRows && cur.col >= 0 &&
      cur.col < kCols && cur.end >= cur.start && cur.end <= 7) {
    // Scan lines 0 to 7 of the cell.
    const int top = cur.start * kCellHeight / 8;
    const int bottom = (cur.end + 1) * kCellHeight / 8;
    out += "<rect id=\"cursor\" x=\"" + num(cur.col * kCellWidth) + "\" y=\"" +
           num(cur.row * kCellHeight + top) + "\" width=\"" + num(kCellWidth) + "\" height=\"" +
           num(bottom - top) + "\" fill=\"" + colour(fg_of(screen.at(cur.row, cur.col))) +
           "\"><animate attributeName=\"opacity\" values=\"1;0\" dur=\"1.06s\" "
           "calcMode=\"discrete\" repeatCount=\"indefinite\"/></rect>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace kelvaro::screenshot
