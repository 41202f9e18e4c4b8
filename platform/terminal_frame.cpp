/*
 * Keeps a model of the terminal (cells, cursor position, attribute in force, cursor visibility and
 * shape) and appends only the escape sequences and glyphs that a new Screen needs on top of it.
 * For a cell that must go out, encode runs move_to, set_attr and put_glyph in that order, and they
 * append to one string and advance the model together. The model is right only if the terminal
 * receives those bytes in order and nothing else; after any other output, invalidate has to come
 * before the next encode. The notice for small terminals is built apart from the encoder and
 * leaves its model untouched.
 */
#include "platform/terminal_frame.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/cp437.hpp"

namespace kelvaro::platform {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey)
// to ANSI colour numbers.
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text palette, in PC colour order.
constexpr std::array<std::uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr std::string_view kCsi = "\x1b[";

void append_int(std::string& out, int v) {
  out += std::to_string(v);
}

void append_param(std::string& params, std::string_view p) {
  if (!params.empty()) params += ';';
  params += p;
}

// In 24-bit mode colour 6 gives "38;2;170;85;0" as a foreground. Otherwise foreground 9 maps
// through kAnsiOf[1] = 4 to 90 + 4 = 94, and background 1 to 40 + 4 = 44. The colour must be 0 to
// 15, because it indexes kVga unmasked.
void append_colour(std::string& params, int colour, bool background, ColourMode mode) {
  if (!params.empty()) params += ';';
  if (mode == ColourMode::kTrueColour) {
    std::uint32_t rgb = kVga[static_cast<std::size_t>(colour)];
    params += background ? "48;2;" : "38;2;";
    append_int(params, static_cast<int>(rgb >> 16));
    params += ';';
    append_int(params, static_cast<int>((rgb >> 8) & 0xFF));
    params += ';';
    append_int(params, static_cast<int>(rgb & 0xFF));
    return;
  }
  int ansi = kAnsiOf[static_cast<std::size_t>(colour & 7)];
  if (background) {
    append_int(params, 40 + ansi);
  } else {
    append_int(params, ((colour & 8) != 0 ? 90 : 30) + ansi);
  }
}

constexpr int foreground(std::uint8_t a) {
  return a & 0x0F;
}
// Only three bits: the top bit of the attribute is blink, so backgrounds run from 0 to 7.
constexpr int background(std::uint8_t a) {
  return (a >> 4) & 0x07;
}
constexpr bool blinking(std::uint8_t a) {
  return (a & 0x80) != 0;
}
constexpr bool intense(std::uint8_t a) {
  return (a & 0x08) != 0;
}
// Without colour, any background other than black counts as reverse video.
constexpr bool reversed(std::uint8_t a) {
  return (a & 0x70) != 0;
}
// The monochrome adapter's underline: blue on black, normal or intense.
constexpr bool underlined(std::uint8_t a) {
  return (a & 0x77) == 0x01;
}

// Parameters that change the terminal from attribute `from` to `to`.
std::string sgr_change(std::uint8_t from, std::uint8_t to, ColourMode mode) {
  // Stays empty when both attributes look the same in this mode: in monochrome 0x07 and 0x02 are
  // both plain text. set_attr relies on that to send nothing.
  std::string params;
  if (mode == ColourMode::kMono) {
    if (intense(from) != intense(to)) append_param(params, intense(to) ? "1" : "22");
    if (reversed(from) != reversed(to)) append_param(params, reversed(to) ? "7" : "27");
    if (underlined(from) != underlined(to)) append_param(params, underlined(to) ? "4" : "24");
  } else {
    if (foreground(from) != foreground(to)) append_colour(params, foreground(to), false, mode);
    if (background(from) != background(to)) append_colour(params, background(to), true, mode);
  }
  if (blinking(from) != blinking(to)) append_param(params, blinking(to) ? "5" : "25");
  return params;
}

}  // namespace

bool term_lacks_colour(std::string_view term) {
  if (term.empty() || term == "dumb") return true;
  if (term.size() >= 3 && term.substr(0, 2) == "vt" && term[2] >= '0' && term[2] <= '9') {
    return true;
  }
  auto ends_with = [&](std::string_view suffix) {
    // The name must be longer than the suffix, so a bare "-m" does not match.
    return term.size() > suffix.size() && term.substr(term.size() - suffix.size()) == suffix;
  };
  return ends_with("-m") || ends_with("-mono");
}

TerminalProfile choose_profile(const char* term, const char* colorterm, const char* no_color,
                               bool utf8_locale) {
  TerminalProfile p;
  p.utf8 = utf8_locale;
  std::string_view ct = colorterm != nullptr ? colorterm : "";
  // An empty no_color counts as unset. This test comes first, so a terminal without colour stays
  // monochrome even when colorterm says "truecolor".
  if ((no_color != nullptr && *no_color != '\0') ||
      term_lacks_colour(term != nullptr ? term : "")) {
    p.colour = ColourMode::kMono;
  } else if (ct == "truecolor" || ct == "24bit") {
    p.colour = ColourMode::kTrueColour;
  }
  return p;
}

// The leading 0 clears whatever was in force, so only the features that are on need adding: 0x9F
// in 16 colours gives "0;97;44;5".
std::string sgr_parameters(std::uint8_t attr, ColourMode mode) {
  std::string params = "0";
  if (mode == ColourMode::kMono) {
    if (intense(attr)) params += ";1";
    if (reversed(attr)) params += ";7";
    if (underlined(attr)) params += ";4";
  } else {
    append_colour(params, foreground(attr), false, mode);
    append_colour(params, background(attr), true, mode);
  }
  if (blinking(attr)) params += ";5";
  return params;
}

void FrameEncoder::invalidate(bool clear) {
  // shown_ keeps its old cells; encode does not compare against them while this is false, and
  // overwrites them all.
  known_ = false;
  clear_ = clear;
  row_ = col_ = -1;
  attr_ = -1;
  visible_ = -1;
  shape_ = -1;
}

std::size_t FrameEncoder::glyph_size(std::uint8_t ch) const {
  return profile_.utf8 ? cp437_utf8(ch).size() : 1;
}

void FrameEncoder::put_glyph(std::uint8_t ch, std::string& out) const {
  if (profile_.utf8) {
    out += cp437_utf8(ch);
  } else {
    out += cp437_ascii(ch);
  }
}

void FrameEncoder::set_attr(std::uint8_t attr, std::string& out) {
  if (attr_ == attr) return;
  out += kCsi;
  if (attr_ < 0) {
    out += sgr_parameters(attr, profile_.colour);
  } else {
    std::string params = sgr_change(static_cast<std::uint8_t>(attr_), attr, profile_.colour);
    // Two attributes can look alike (in monochrome); the terminal needs nothing.
    if (params.empty()) {
      // Take the introducer back: ESC [ m without parameters would reset every attribute.
      out.resize(out.size() - kCsi.size());
      attr_ = attr;
      return;
    }
    out += params;
  }
  out += 'm';
  attr_ = attr;
}

// Picks the shortest way to the zero-based target. From column 10 to 13 in row 4, the absolute
// move ESC[5;14H takes 7 bytes and ESC[3C takes 4, but three one-byte glyphs in the current
// attribute take 3, so the cells are written again.
void FrameEncoder::move_to(const Screen& screen, int row, int col, std::string& out) {
  if (row_ == row && col_ == col) return;
  std::string cup(kCsi);
  append_int(cup, row + 1);
  cup += ';';
  append_int(cup, col + 1);
  cup += 'H';
  if (row_ == row && col_ >= 0 && col > col_) {
    int n = col - col_;
    std::string forward(kCsi);
    if (n > 1) append_int(forward, n);
    forward += 'C';
    const std::string& best = forward.size() < cup.size() ? forward : cup;
    // Writing the cells in between again is cheaper than a move when they are
    // few and use the attribute in force. Each of them shows what the terminal
    // already has: a changed cell before `col` has been written already.
    std::size_t cost = 0;
    // While a full frame is being drawn, nothing may be assumed about what the terminal already
    // has.
    bool same_attr = known_ && attr_ >= 0;
    // Gives up as soon as a cell has another attribute or the glyphs cost more than the best move;
    // a tie goes to the glyphs.
    for (int c = col_; same_attr && c < col && cost <= best.size(); ++c) {
      const Cell& cell = screen.at(row, c);
      same_attr = cell.attr == attr_;
      cost += glyph_size(cell.ch);
    }
    if (same_attr && cost <= best.size()) {
      for (int c = col_; c < col; ++c) put_glyph(screen.at(row, c).ch, out);
    } else {
      out += best;
    }
  } else if (row_ == row && col_ >= 0) {
    std::string back(kCsi);
    if (col_ - col > 1) append_int(back, col_ - col);
    back += 'D';
    out += back.size() < cup.size() ? back : cup;
  } else {
    out += cup;
  }
  row_ = row;
  col_ = col;
}

void FrameEncoder::encode(const Screen& screen, std::string& out) {
  // Read once up front, since known_ changes before the cursor is placed.
  const bool full = !known_;
  if (full && clear_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    row_ = col_ = 0;
    // The reset selects the terminal's own default colours, which need not match any PC attribute,
    // so the first cell must send its attribute in full.
    attr_ = -1;
  }
  const Cursor& cursor = screen.cursor;
  // Hide the cursor before drawing, so that it does not wander over the cells.
  if (!cursor.visible && visible_ != 0) {
    out += "\x1b[?25l";
    visible_ = 0;
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      if (!full && cell == shown_.at(r, c)) continue;
      // move_to weighs the cells in between by the attribute still in force, so it runs before
      // set_attr switches to this cell's.
      move_to(screen, r, c, out);
      set_attr(cell.attr, out);
      put_glyph(cell.ch, out);
      shown_.at(r, c) = cell;
      // After the last column the terminal either waits to wrap or has
      // wrapped already: do not rely on either.
      if (c == kCols - 1) {
        // With the position unknown, the next move is an absolute one.
        row_ = col_ = -1;
      } else {
        ++col_;
      }
    }
  }
  // Set before the cursor is placed, so that move_to may reach it by writing cells again: by now
  // they all match the terminal.
  known_ = true;
  clear_ = false;
  if (cursor.visible) {
    // Clamping keeps the cell lookups inside the screen, including the one below that uses the
    // row_ and col_ set here.
    move_to(screen, std::clamp(cursor.row, 0, kRows - 1), std::clamp(cursor.col, 0, kCols - 1),
            out);
    const int shape = cursor_is_block(cursor) ? 2 : 4;  // steady block, steady underline
    if (shape_ != shape) {
      out += kCsi;
      append_int(out, shape);
      out += " q";
      shape_ = shape;
    }
    if (visible_ != 1) {
      out += "\x1b[?25h";
      visible_ = 1;
    }
    // What is typed next most likely goes at the cursor, in the attribute of
    // the cell there: have the terminal ready for it.
    set_attr(screen.at(row_, col_).attr, out);
  }
}

std::string too_small_notice(int rows, int cols) {
  const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
  // The longest wording that fits.
  const std::vector<std::vector<std::string>> wordings = {
      {"Kelvaro needs a terminal of at least 80x25; this one is " + size},
      {"Kelvaro needs a terminal of at least 80x25;", "this one is " + size},
      {"Kelvaro needs at least 80x25;", "this one is " + size},
      {"need 80x25,", "have " + size},
      {"need 80x25, have " + size},
  };
  const auto width = static_cast<std::size_t>(std::max(cols, 1));
  // The fallback when no wording fits; it is then cut to the width below.
  std::vector<std::string> lines = wordings.back();
  // Ordered from longest to shortest, so the first fit wins. At 40 columns by 10 rows the first
  // two need 61 and 43 columns, and the third fits with 29.
  for (const auto& wording : wordings) {
    const bool fits = static_cast<int>(wording.size()) <= rows &&
                      std::all_of(wording.begin(), wording.end(),
                                  [&](const std::string& l) { return l.size() <= width; });
    if (fits) {
      lines = wording;
      break;
    }
  }
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  const int count = static_cast<int>(lines.size());
  // Zero-based, and never above the first row. For two lines in 10 rows this is 4; a 29-character
  // line in 40 columns gets left = 5, so it starts at ESC[5;6H.
  const int top = std::max(0, (rows - count) / 2);
  for (int i = 0; i < count; ++i) {
    std::string& line = lines[static_cast<std::size_t>(i)];
    if (line.size() > width) line.resize(width);
    const int left = (static_cast<int>(width) - static_cast<int>(line.size())) / 2;
    out += kCsi;
    append_int(out, top + i + 1);
    out += ';';
    append_int(out, left + 1);
    out += 'H';
    out += line;
  }
  return out;
}

}  // namespace kelvaro::platform
