#include "tools/screenshot/svg.hpp"

#include <array>
#include <cstdio>
#include <set>
#include <string_view>
#include <utility>

#include "platform/cp437.hpp"

namespace kelvaro::screenshot {
namespace {

using platform::Cell;
using platform::kCols;
using platform::kRows;
using platform::Screen;

// The sixteen colours of the VGA text palette, 0xRRGGBB, by PC colour number.
constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr std::uint8_t kFirstShade = 0xB0;
constexpr std::uint8_t kFirstBox = 0xB3;
constexpr std::uint8_t kLastBox = 0xDA;
constexpr std::uint8_t kFirstBlock = 0xDB;

int fg_of(const Cell& c) {
  return c.attr & 0x0F;
}
int bg_of(const Cell& c) {
  return (c.attr >> 4) & 0x07;
}

std::string num(int n) {
  return std::to_string(n);
}

std::string hex(std::uint8_t ch) {
  char buf[4];
  (void)std::snprintf(buf, sizeof buf, "%02x", ch);
  return buf;
}

void append_escaped(std::string& out, std::string_view text) {
  constexpr std::string_view kMarkup = "&<>\"'";
  constexpr std::array<std::string_view, 5> kEntities = {"&amp;", "&lt;", "&gt;", "&quot;",
                                                         "&apos;"};
  for (const char ch : text) {
    const std::size_t i = kMarkup.find(ch);
    if (i == std::string_view::npos) {
      out += ch;
    } else {
      out += kEntities[i];
    }
  }
}

std::string rect(int x, int y, int w, int h, const std::string& fill) {
  return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" +
         num(h) + "\" fill=\"" + fill + "\"/>\n";
}

// Box drawing characters (code page 437 bytes 0xB3 to 0xDA): for each, the
// weight of its arms up, down, left and right; 0 none, 1 single, 2 double.
constexpr std::array<std::string_view, 40> kBoxArms = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",
};
enum Dir : std::uint8_t { kUp, kDown, kLeft, kRight };

// Half the distance between the two lines of a double line.
constexpr int kGap = 2;

// How far past the middle of the cell (negative: short of it) one line of an
// arm runs. `same` is the weight of the arm across it on the line's side,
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

// The path of a box drawing character within one cell: each arm's one or two
// lines, from the cell's edge to near its middle.
std::string box_path(std::uint8_t ch) {
  const std::string_view arms = kBoxArms[ch - kFirstBox];
  auto weight = [&arms](Dir d) { return arms[d] - '0'; };
  std::string d;
  for (const Dir dir : {kLeft, kRight, kUp, kDown}) {
    const bool vertical = dir == kUp || dir == kDown;
    const bool from_zero = dir == kLeft || dir == kUp;
    const int length = vertical ? kCellHeight : kCellWidth;
    // The arms across this one, on the side of its first line and its second.
    const int first = weight(vertical ? kLeft : kUp);
    const int second = weight(vertical ? kRight : kDown);
    const int w = weight(dir);
    for (const int side : {-1, 0, 1}) {
      if (w == 0 || (w == 1) != (side == 0)) continue;
      const int t = side < 0 ? reach(w, first, second) : reach(w, second, first);
      const int at = (vertical ? kCellWidth : kCellHeight) / 2 + side * kGap;
      const int from = from_zero ? 0 : length / 2 - t;
      const int to = from_zero ? length / 2 + t : length;
      if (!d.empty()) d += ' ';
      // Appended piece by piece: g++ 12 at -O3 takes "M" + ... for an
      // overlapping copy (a false -Wrestrict).
      d.append("M").append(num(vertical ? at : from)).append(" ");
      d.append(num(vertical ? from : at)).append(vertical ? "V" : "H").append(num(to));
    }
  }
  return d;
}

// The shade patterns: a 2 x 2 tile with one, two or three of its four dots
// in the foreground colour.
constexpr std::array<std::string_view, 3> kShadeDots = {"M0 0h1v1h-1z", "M0 0h1v1h-1zM1 1h1v1h-1z",
                                                        "M0 0h2v1h-1v1h-1z"};

std::string shade_id(std::uint8_t ch, int fg) {
  return "shade-" + hex(ch) + "-" + colour(fg).substr(1);
}

// The part of each block character's cell (0xDB to 0xDF) that it fills: x,
// y, width, height.
constexpr int kW = kCellWidth;
constexpr int kH = kCellHeight;
constexpr std::array<std::array<int, 4>, 5> kBlockAreas = {{
    {0, 0, kW, kH},
    {0, kH / 2, kW, kH / 2},
    {0, 0, kW / 2, kH},
    {kW / 2, 0, kW / 2, kH},
    {0, 0, kW, kH / 2},
}};

// Calls draw(row, first, end) for each run of cells of a row that `keep`
// takes and that `joins` puts with the run's first cell.
template <class Keep, class Joins, class Draw>
void for_each_run(const Screen& s, Keep keep, Joins joins, Draw draw) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols;) {
      const Cell& first = s.at(row, col);
      if (!keep(first)) {
        ++col;
        continue;
      }
      int end = col + 1;
      while (end < kCols && keep(s.at(row, end)) && joins(first, s.at(row, end))) ++end;
      draw(row, col, end);
      col = end;
    }
  }
}

bool is(GlyphKind kind, const Cell& c) {
  return glyph_kind(c.ch) == kind;
}

// The patterns of the shades and the lines of the box characters on screen.
std::string defs(const Screen& s) {
  std::set<std::pair<std::uint8_t, int>> shades;
  std::set<std::uint8_t> boxes;
  for (const Cell& c : s.cells) {
    if (is(GlyphKind::Shade, c)) shades.emplace(c.ch, fg_of(c));
    if (is(GlyphKind::Box, c)) boxes.insert(c.ch);
  }
  std::string out = "<defs>\n";
  for (const auto& [ch, fg] : shades) {
    out += "<pattern id=\"" + shade_id(ch, fg) +
           "\" width=\"2\" height=\"2\" patternUnits=\"userSpaceOnUse\"><path d=\"";
    out += kShadeDots[ch - kFirstShade];
    out += "\" fill=\"" + colour(fg) + "\"/></pattern>\n";
  }
  for (const std::uint8_t ch : boxes)
    out += "<path id=\"box-" + hex(ch) + "\" fill=\"none\" d=\"" + box_path(ch) + "\"/>\n";
  return out + "</defs>\n";
}

// A rectangle for each run of cells of one background colour in a row.
std::string backgrounds(const Screen& s) {
  std::string out = "<g id=\"background\" shape-rendering=\"crispEdges\">\n";
  for_each_run(
      s, [](const Cell&) { return true; },
      [](const Cell& a, const Cell& b) { return bg_of(a) == bg_of(b); },
      [&](int row, int col, int end) {
        out += rect(col * kCellWidth, row * kCellHeight, (end - col) * kCellWidth, kCellHeight,
                    colour(bg_of(s.at(row, col))));
      });
  return out + "</g>\n";
}

// A rectangle for each run of the same shade or block in one colour; half
// blocks side by side do not make one rectangle.
std::string blocks(const Screen& s) {
  std::string out = "<g id=\"blocks\" shape-rendering=\"crispEdges\">\n";
  for_each_run(
      s, [](const Cell& c) { return is(GlyphKind::Shade, c) || is(GlyphKind::Block, c); },
      [](const Cell& a, const Cell& b) {
        return a.ch == b.ch && fg_of(a) == fg_of(b) && a.ch != 0xDD && a.ch != 0xDE;
      },
      [&](int row, int col, int end) {
        const Cell& c = s.at(row, col);
        if (is(GlyphKind::Shade, c)) {
          out += rect(col * kCellWidth, row * kCellHeight, (end - col) * kCellWidth, kCellHeight,
                      "url(#" + shade_id(c.ch, fg_of(c)) + ")");
          return;
        }
        const std::array<int, 4>& a = kBlockAreas[c.ch - kFirstBlock];
        out += rect(col * kCellWidth + a[0], row * kCellHeight + a[1],
                    (end - col - 1) * kCellWidth + a[2], a[3], colour(fg_of(c)));
      });
  return out + "</g>\n";
}

// Each box drawing character a copy of its lines.
std::string lines(const Screen& s) {
  std::string out = "<g id=\"lines\" stroke-width=\"1.5\">\n";
  for_each_run(
      s, [](const Cell& c) { return is(GlyphKind::Box, c); },
      [](const Cell&, const Cell&) { return false; },
      [&](int row, int col, int) {
        const Cell& c = s.at(row, col);
        out += "<use href=\"#box-" + hex(c.ch) + "\" x=\"" + num(col * kCellWidth) + "\" y=\"" +
               num(row * kCellHeight) + "\" stroke=\"" + colour(fg_of(c)) + "\"/>\n";
      });
  return out + "</g>\n";
}

// A text element for each run of glyphs of one colour, each glyph placed on
// its cell.
std::string text(const Screen& s) {
  std::string out =
      "<g id=\"text\" font-family=\"'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', "
      "monospace\" font-size=\"16\">\n";
  for_each_run(
      s, [](const Cell& c) { return is(GlyphKind::Text, c); },
      [](const Cell& a, const Cell& b) { return fg_of(a) == fg_of(b); },
      [&](int row, int col, int end) {
        std::string xs;
        std::string glyphs;
        for (int i = col; i < end; ++i) {
          if (i > col) xs += ' ';
          xs += num(i * kCellWidth + 1);
          append_escaped(glyphs, platform::cp437_utf8(s.at(row, i).ch));
        }
        out += "<text x=\"" + xs + "\" y=\"" + num(row * kCellHeight + kCellHeight * 3 / 4) +
               "\" fill=\"" + colour(fg_of(s.at(row, col))) + "\">" + glyphs + "</text>\n";
      });
  return out + "</g>\n";
}

// The cursor on its scan lines (0 to 7 of the cell), blinking; nothing when
// it is hidden or off the screen.
std::string cursor(const Screen& s) {
  const platform::Cursor& cur = s.cursor;
  if (!cur.visible || cur.row < 0 || cur.row >= kRows || cur.col < 0 || cur.col >= kCols ||
      cur.end < cur.start || cur.end > 7)
    return "";
  const int top = cur.start * kCellHeight / 8;
  const int bottom = (cur.end + 1) * kCellHeight / 8;
  return "<rect id=\"cursor\" x=\"" + num(cur.col * kCellWidth) + "\" y=\"" +
         num(cur.row * kCellHeight + top) + "\" width=\"" + num(kCellWidth) + "\" height=\"" +
         num(bottom - top) + "\" fill=\"" + colour(fg_of(s.at(cur.row, cur.col))) +
         "\"><animate attributeName=\"opacity\" values=\"1;0\" dur=\"1.06s\" "
         "calcMode=\"discrete\" repeatCount=\"indefinite\"/></rect>\n";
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
  if (ch >= kFirstShade && ch < kFirstBox) return GlyphKind::Shade;
  if (ch >= kFirstBox && ch <= kLastBox) return GlyphKind::Box;
  if (ch >= kFirstBlock && ch <= 0xDF) return GlyphKind::Block;
  return GlyphKind::Text;
}

std::string screen_svg(const Screen& screen, const SvgOptions& options) {
  const std::string w = num(kCols * kCellWidth);
  const std::string h = num(kRows * kCellHeight);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\" role=\"img\" aria-labelledby=\"title\">\n";
  out += "<title id=\"title\">";
  append_escaped(out, options.title);
  out += "</title>\n";
  out += defs(screen) + backgrounds(screen) + blocks(screen) + lines(screen) + text(screen);
  if (options.cursor) out += cursor(screen);
  return out + "</svg>\n";
}

}  // namespace kelvaro::screenshot
