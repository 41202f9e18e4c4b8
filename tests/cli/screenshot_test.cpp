// The pictures of the screen: the SVG is well formed and, read back, draws
// every cell with its background, its glyph and its foreground in the VGA
// palette; the scenes show what they are meant to; the committed pictures
// are the ones the tool draws now.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/screen.hpp"
#include "tests/cli/run_capture.hpp"
#include "tests/cli/xml_check.hpp"
#include "tools/screenshot/scene.hpp"
#include "tools/screenshot/svg.hpp"

namespace kelvaro::testing {
namespace {

using platform::kCells;
using platform::kCols;
using platform::kRows;
using screenshot::GlyphKind;
using screenshot::kCellHeight;
using screenshot::kCellWidth;

// What the picture draws on one cell.
struct Drawn {
  int bg = -1;
  int backgrounds = 0;  // rectangles of background over the cell
  int glyphs = 0;       // glyphs drawn on the cell
  int fg = -1;
  GlyphKind kind = GlyphKind::Blank;
  std::uint8_t ch = 0;  // shades, blocks and box lines
  char32_t code = 0;    // text
};

struct Picture {
  std::array<Drawn, kCells> cells{};
  std::optional<std::array<int, 4>> cursor;  // x, y, width, height
  std::string title;
  std::string problems;
};

int palette_index(const std::string& fill) {
  for (int i = 0; i < 16; ++i)
    if (fill == screenshot::colour(i)) return i;
  return -1;
}

int number(const XmlElement& e, const char* key) {
  const std::string& v = e.attr(key);
  if (v.empty()) return -1;
  return std::stoi(v);
}

std::vector<char32_t> code_points(const std::string& utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int len = 1;
    char32_t cp = b;
    if (b >= 0xF0) {
      len = 4;
      cp = b & 0x07;
    } else if (b >= 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if (b >= 0xC0) {
      len = 2;
      cp = b & 0x1F;
    }
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// Reads the picture back into cells.
Picture read_picture(const std::string& svg) {
  Picture p;
  std::ostringstream problems;
  const XmlResult doc = parse_xml(svg);
  if (!doc.error.empty()) {
    p.problems = "not well formed: " + doc.error;
    return p;
  }
  const XmlElement& root = *doc.root;
  if (root.name != "svg" || root.attr("xmlns") != "http://www.w3.org/2000/svg")
    problems << "the root is not an SVG element\n";
  const std::string w = std::to_string(kCols * kCellWidth);
  const std::string h = std::to_string(kRows * kCellHeight);
  if (root.attr("width") != w || root.attr("height") != h ||
      root.attr("viewBox") != "0 0 " + w + " " + h)
    problems << "the picture is not 80 x 25 cells\n";
  if (const XmlElement* t = root.child("title")) p.title = t->text;

  auto cell = [&](int x, int y) -> Drawn* {
    const int col = x / kCellWidth;
    const int row = y / kCellHeight;
    if (x < 0 || y < 0 || col >= kCols || row >= kRows) {
      problems << "drawing outside the screen at " << x << "," << y << "\n";
      return nullptr;
    }
    return &p.cells[platform::Screen::index(row, col)];
  };
  auto glyph = [&](int x, int y, int fg, GlyphKind kind, std::uint8_t ch, char32_t code) {
    if (Drawn* d = cell(x, y)) {
      ++d->glyphs;
      d->fg = fg;
      d->kind = kind;
      d->ch = ch;
      d->code = code;
    }
  };

  const XmlElement* background = root.find_id("background");
  const XmlElement* blocks = root.find_id("blocks");
  const XmlElement* lines = root.find_id("lines");
  const XmlElement* text = root.find_id("text");
  if (background == nullptr || blocks == nullptr || lines == nullptr || text == nullptr) {
    p.problems = problems.str() + "a group is missing\n";
    return p;
  }
  for (const auto& r : background->children) {
    const int x = number(*r, "x");
    const int y = number(*r, "y");
    const int rw = number(*r, "width");
    const int rh = number(*r, "height");
    if (r->name != "rect" || x % kCellWidth != 0 || y % kCellHeight != 0 || rw % kCellWidth != 0 ||
        rw <= 0 || rh != kCellHeight) {
      problems << "a background that is not a run of cells\n";
      continue;
    }
    for (int cx = x; cx < x + rw; cx += kCellWidth) {
      if (Drawn* d = cell(cx, y)) {
        ++d->backgrounds;
        d->bg = palette_index(r->attr("fill"));
      }
    }
  }
  for (const auto& r : blocks->children) {
    const int x = number(*r, "x");
    const int y = number(*r, "y");
    const int rw = number(*r, "width");
    const int rh = number(*r, "height");
    const std::string& fill = r->attr("fill");
    if (fill.rfind("url(#shade-", 0) == 0) {
      // url(#shade-XX-RRGGBB)
      const std::string id = fill.substr(5, fill.size() - 6);
      if (root.find_id(id) == nullptr || root.find_id(id)->name != "pattern")
        problems << "no pattern " << id << "\n";
      const auto ch = static_cast<std::uint8_t>(std::stoi(id.substr(6, 2), nullptr, 16));
      const int fg = palette_index("#" + id.substr(9));
      if (x % kCellWidth != 0 || y % kCellHeight != 0 || rw % kCellWidth != 0 || rh != kCellHeight)
        problems << "a shade that is not a run of cells\n";
      for (int cx = x; cx < x + rw; cx += kCellWidth) glyph(cx, y, fg, GlyphKind::Shade, ch, 0);
      continue;
    }
    const int fg = palette_index(fill);
    const int dx = x % kCellWidth;
    const int dy = y % kCellHeight;
    std::uint8_t ch = 0;
    int step = kCellWidth;
    if (dx == 0 && dy == 0 && rh == kCellHeight && rw % kCellWidth == 0) {
      ch = 0xDB;
    } else if (dx == 0 && dy == kCellHeight / 2 && rh == kCellHeight / 2 && rw % kCellWidth == 0) {
      ch = 0xDC;
    } else if (dx == 0 && dy == 0 && rh == kCellHeight / 2 && rw % kCellWidth == 0) {
      ch = 0xDF;
    } else if (dx == 0 && dy == 0 && rh == kCellHeight && rw == kCellWidth / 2) {
      ch = 0xDD;
      step = rw;
    } else if (dx == kCellWidth / 2 && dy == 0 && rh == kCellHeight && rw == kCellWidth / 2) {
      ch = 0xDE;
      step = rw;
    } else {
      problems << "a block of no known shape at " << x << "," << y << "\n";
      continue;
    }
    for (int cx = x - dx; cx < x - dx + std::max(rw, kCellWidth); cx += std::max(step, kCellWidth))
      glyph(cx, y - dy, fg, GlyphKind::Block, ch, 0);
  }
  for (const auto& u : lines->children) {
    const std::string& href = u->attr("href");
    if (u->name != "use" || href.rfind("#box-", 0) != 0) {
      problems << "a line drawing that is not a box character\n";
      continue;
    }
    const XmlElement* def = root.find_id(href.substr(1));
    if (def == nullptr || def->attr("d").empty()) problems << "no lines for " << href << "\n";
    const auto ch = static_cast<std::uint8_t>(std::stoi(href.substr(5), nullptr, 16));
    glyph(number(*u, "x"), number(*u, "y"), palette_index(u->attr("stroke")), GlyphKind::Box, ch,
          0);
  }
  for (const auto& t : text->children) {
    std::vector<int> xs;
    std::istringstream in(t->attr("x"));
    for (int x = 0; in >> x;) xs.push_back(x);
    const std::vector<char32_t> cps = code_points(t->text);
    if (t->name != "text" || xs.size() != cps.size()) {
      problems << "a text whose glyphs are not each placed: '" << t->text << "'\n";
      continue;
    }
    const int y = number(*t, "y");
    const int fg = palette_index(t->attr("fill"));
    for (std::size_t i = 0; i < cps.size(); ++i) {
      if (xs[i] % kCellWidth != 1 || y % kCellHeight != kCellHeight * 3 / 4)
        problems << "a glyph off its cell's place\n";
      glyph(xs[i], y, fg, GlyphKind::Text, 0, cps[i]);
    }
  }
  if (const XmlElement* c = root.find_id("cursor"))
    p.cursor = std::array<int, 4>{number(*c, "x"), number(*c, "y"), number(*c, "width"),
                                  number(*c, "height")};
  p.problems = problems.str();
  return p;
}

// Every cell of the picture as the screen has it; the first few differences.
std::string differences(const platform::Screen& s, const Picture& p) {
  std::ostringstream out;
  int shown = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const platform::Cell& c = s.at(row, col);
      const Drawn& d = p.cells[platform::Screen::index(row, col)];
      const GlyphKind kind = screenshot::glyph_kind(c.ch);
      bool same = d.backgrounds == 1 && d.bg == ((c.attr >> 4) & 7);
      if (kind == GlyphKind::Blank) {
        same = same && d.glyphs == 0;
      } else {
        same = same && d.glyphs == 1 && d.kind == kind && d.fg == (c.attr & 0x0F);
        same = same && (kind == GlyphKind::Text ? d.code == platform::cp437_to_unicode(c.ch)
                                                : d.ch == c.ch);
      }
      if (!same && shown++ < 10) {
        out << "cell " << row << "," << col << " (byte " << int{c.ch} << ", attr " << int{c.attr}
            << "): drawn with " << d.backgrounds << " background(s) " << d.bg << ", " << d.glyphs
            << " glyph(s) in " << d.fg << "\n";
      }
    }
  }
  return out.str();
}

// Every byte, with attributes that change from cell to cell and runs of one
// attribute.
platform::Screen every_byte() {
  platform::Screen s;
  for (int i = 0; i < kCells; ++i) {
    s.cells[static_cast<std::size_t>(i)].ch = static_cast<std::uint8_t>(i % 256);
    const int row = i / kCols;
    s.cells[static_cast<std::size_t>(i)].attr =
        static_cast<std::uint8_t>(row % 3 == 0 ? (i * 37 + row) % 256 : 0x1F + (i / 7 % 3) * 0x20);
  }
  s.cursor.visible = false;
  return s;
}

TEST(ScreenSvg, EveryByteAndAttributeIsDrawnOnItsCell) {
  const platform::Screen s = every_byte();
  const Picture p = read_picture(screenshot::screen_svg(s));
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(s, p), "");
}

TEST(ScreenSvg, MarkupCharactersAreEscaped) {
  platform::Screen s;
  const std::string text = "<a href=\"x\">&amp; 'q'</a>";
  for (std::size_t i = 0; i < text.size(); ++i)
    s.at(3, static_cast<int>(i)).ch = static_cast<std::uint8_t>(text[i]);
  screenshot::SvgOptions o;
  o.title = "Tom & Jerry's <typewriter>";
  const std::string svg = screenshot::screen_svg(s, o);
  const Picture p = read_picture(svg);
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(s, p), "");
  EXPECT_EQ(p.title, o.title);
}

TEST(ScreenSvg, EveryCellOfAPlainScreenIsOneBackgroundAndNoGlyph) {
  platform::Screen s;
  for (platform::Cell& c : s.cells) c = {' ', 0x1F};
  s.cursor.visible = false;
  const Picture p = read_picture(screenshot::screen_svg(s));
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(s, p), "");
  EXPECT_EQ(p.cells[0].bg, 1);
}

TEST(ScreenSvg, TheBlinkBitDoesNotChangeTheBackground) {
  platform::Screen s;
  for (platform::Cell& c : s.cells) c = {'x', 0x9E};  // blinking yellow on blue
  const Picture p = read_picture(screenshot::screen_svg(s));
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(s, p), "");
  EXPECT_EQ(p.cells[0].bg, 1);
  EXPECT_EQ(p.cells[0].fg, 14);
}

TEST(ScreenSvg, AVisibleCursorIsDrawnOnItsScanLines) {
  platform::Screen s;
  s.cursor = {12, 20, platform::kUnderlineStart, platform::kUnderlineEnd, true};
  Picture p = read_picture(screenshot::screen_svg(s));
  ASSERT_EQ(p.problems, "");
  ASSERT_TRUE(p.cursor.has_value());
  EXPECT_EQ(*p.cursor, (std::array<int, 4>{20 * kCellWidth, 12 * kCellHeight + 15, kCellWidth, 5}));

  s.cursor = {0, 79, platform::kBlockStart, platform::kBlockEnd, true};
  p = read_picture(screenshot::screen_svg(s));
  ASSERT_TRUE(p.cursor.has_value());
  EXPECT_EQ(*p.cursor, (std::array<int, 4>{79 * kCellWidth, 0, kCellWidth, kCellHeight}));

  s.cursor.visible = false;
  EXPECT_FALSE(read_picture(screenshot::screen_svg(s)).cursor.has_value());
  s.cursor.visible = true;
  screenshot::SvgOptions o;
  o.cursor = false;
  EXPECT_FALSE(read_picture(screenshot::screen_svg(s, o)).cursor.has_value());
}

TEST(ScreenSvg, TheReaderRefusesADocumentThatIsNotWellFormed) {
  for (const char* bad : {"<svg><g></svg>", "<svg a=\"1\" a=\"2\"/>", "<svg>&nbsp;</svg>",
                          "<svg a=1/>", "<svg/><svg/>", "<svg>a < b</svg>", "<svg"})
    EXPECT_NE(parse_xml(bad).error, "") << bad;
  EXPECT_EQ(parse_xml("<?xml version=\"1.0\"?>\n<svg x='1'><g/>&lt;&#x2550;</svg>\n").error, "");
}

std::string row_text(const platform::Screen& s, int row, int col, int width) {
  std::string t;
  for (int c = col; c < col + width; ++c) t += static_cast<char>(s.at(row, c).ch);
  return t;
}

TEST(Scene, TypingShowsTheLetterWithTheCarriedWordOnTheTypingRow) {
  const std::optional<platform::Screen> s = screenshot::capture(screenshot::Scene::Typing);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(row_text(*s, 11, 0, 80), screenshot::kSceneRuler);
  EXPECT_EQ(row_text(*s, 6, 41, 11), "22 December");
  EXPECT_EQ(row_text(*s, 8, 6, 9), "Dear Ada,");
  // The paragraph's line was printed without its last word, which the next
  // line starts with.
  const std::string carried = screenshot::kCarriedLine;
  const std::string printed = carried.substr(0, carried.rfind(' '));
  EXPECT_EQ(row_text(*s, 10, 0, 80),
            std::string(11, ' ') + printed + std::string(69 - printed.size(), ' '));
  const std::string typing = "machine types like new again. The margins";
  EXPECT_EQ(row_text(*s, 12, 6, static_cast<int>(typing.size())), typing);
  EXPECT_TRUE(s->cursor.visible);
  EXPECT_EQ(s->cursor.row, 12);
  EXPECT_EQ(s->cursor.col, 6 + static_cast<int>(typing.size()));
  EXPECT_NE(row_text(*s, 17, 13, 54).find("Welcome to the Kelvaro(tm)"), std::string::npos);
  EXPECT_NE(row_text(*s, 24, 0, 80).find("Press [F1] for Help"), std::string::npos);
  const Picture p = read_picture(screenshot::screen_svg(*s));
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(*s, p), "");
  EXPECT_TRUE(p.cursor.has_value());
}

TEST(Scene, RulerMenuShowsTheMenuOverTheLetter) {
  const std::optional<platform::Screen> s = screenshot::capture(screenshot::Scene::RulerMenu);
  ASSERT_TRUE(s.has_value());
  std::string menu;
  for (int row = 2; row <= 7; ++row) menu += row_text(*s, row, 27, 26) + "\n";
  for (const char* item :
       {"Load an existing ruler", "Edit current ruler", "Save the current ruler", "Exit"})
    EXPECT_NE(menu.find(item), std::string::npos) << menu;
  EXPECT_EQ(row_text(*s, 8, 6, 9), "Dear Ada,");
  const Picture p = read_picture(screenshot::screen_svg(*s));
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(*s, p), "");
}

TEST(Scene, CapturingLeavesTheWorkingDirectoryAsItWas) {
  const TempDir dir;
  const InDirectory in(dir.path());
  ASSERT_TRUE(screenshot::capture(screenshot::Scene::Typing).has_value());
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ScreenshotTool, WritesTheSceneAsAWellFormedPicture) {
  const TempDir dir;
  const std::filesystem::path out = dir.path() / "shot.svg";
  const Finished r = run_to_end({KELVARO_SCREENSHOT, out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::optional<platform::Screen> s = screenshot::capture(screenshot::Scene::Typing);
  ASSERT_TRUE(s.has_value());
  const Picture p = read_picture(read_file(out));
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(*s, p), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "shot.svg.tmp"));
}

TEST(ScreenshotTool, RefusesAMissingOrUnknownArgument) {
  EXPECT_EQ(run_to_end({KELVARO_SCREENSHOT}).status, 2);
  EXPECT_EQ(run_to_end({KELVARO_SCREENSHOT, "--colour", "x.svg"}).status, 2);
  EXPECT_EQ(run_to_end({KELVARO_SCREENSHOT, "a.svg", "b.svg"}).status, 2);
}

// The README's pictures are the ones `make picture` draws from the program as
// it is now.
TEST(ScreenshotTool, TheCommittedPicturesAreUpToDate) {
  const TempDir dir;
  for (const auto& [flag, name] :
       {std::pair<std::string, std::string>{"", "kelvaro.svg"},
        std::pair<std::string, std::string>{"--menu", "kelvaro-menu.svg"}}) {
    const std::filesystem::path out = dir.path() / name;
    std::vector<std::string> argv = {KELVARO_SCREENSHOT};
    if (!flag.empty()) argv.push_back(flag);
    argv.push_back(out.string());
    ASSERT_EQ(run_to_end(argv).status, 0);
    EXPECT_EQ(read_file(out), read_file(std::filesystem::path(KELVARO_DOC_DIR) / name))
        << "doc/" << name << " is out of date: run `make picture`";
  }
}

}  // namespace
}  // namespace kelvaro::testing
