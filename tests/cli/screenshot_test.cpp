// The pictures of the screen: the SVG is well-formed XML (libxml2 reads it)
// and, read back, draws every cell with its background, its glyph and its
// foreground in the VGA palette; the scenes show what they are meant to; the
// committed pictures are the ones the tool draws now.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/screen.hpp"
#include "platform/utf8.hpp"
#include "tests/cli/run_capture.hpp"
#include "tests/support/screen_rows.hpp"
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
using test::screen_rows::row_text;

// Lets unique_ptr release the tree with libxml2's own function, since xmlDoc is not made with new.
struct FreeDoc {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// A document as libxml2 reads it: null, with the parser's complaint, when it
// is not well-formed XML.
struct Xml {
  std::unique_ptr<xmlDoc, FreeDoc> doc;
  std::string error;
};

// The options keep the parser off the network and stop it printing to standard error; the
// complaint is still kept in the context, from which it is copied into the result.
Xml parse_xml(const std::string& document) {
  Xml x;
  xmlParserCtxt* ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    x.error = "no parser";
    return x;
  }
  x.doc.reset(xmlCtxtReadMemory(ctxt, document.data(), static_cast<int>(document.size()), nullptr,
                                nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!x.doc) {
    // The error belongs to the context, so its text must be copied before the context is freed
    // below.
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    x.error = e != nullptr && e->message != nullptr
                  ? "line " + std::to_string(e->line) + ": " + e->message
                  : "not well formed";
  }
  // The document does not depend on the context and lives on in x.doc.
  xmlFreeParserCtxt(ctxt);
  return x;
}

std::string str(const xmlChar* s) {
  return s == nullptr ? "" : reinterpret_cast<const char*>(s);
}

// A missing attribute comes back as an empty string, the same as an empty one. libxml2 hands over
// a copy that the caller must free, so it is copied into a std::string first.
std::string attr(const xmlNode* e, const char* key) {
  xmlChar* v = xmlGetNoNsProp(e, reinterpret_cast<const xmlChar*>(key));
  std::string out = str(v);
  xmlFree(v);
  return out;
}

std::string name(const xmlNode* e) {
  return str(e->name);
}

// The character data in an element, entities decoded.
std::string content(const xmlNode* e) {
  xmlChar* v = xmlNodeGetContent(e);
  std::string out = str(v);
  xmlFree(v);
  return out;
}

// Child elements only: the whitespace and text between them are skipped, so the layout of the
// markup does not matter to the reader.
std::vector<xmlNode*> elements(xmlNode* parent) {
  std::vector<xmlNode*> out;
  for (xmlNode* c = xmlFirstElementChild(parent); c != nullptr; c = xmlNextElementSibling(c))
    out.push_back(c);
  return out;
}

// Searches depth first, starting with e itself, and returns the first match in document order, or
// null. The node still belongs to the document.
xmlNode* find_id(xmlNode* e, const std::string& id) {
  if (attr(e, "id") == id) return e;
  for (xmlNode* c : elements(e))
    if (xmlNode* found = find_id(c, id)) return found;
  return nullptr;
}

// What the picture draws on one cell.
struct Drawn {
  // Values start at -1, which no attribute's colour can equal, so a cell that was never drawn
  // can't pass for a drawn one. The counts are needed as well, because a second drawing overwrites
  // the values of the first.
  int bg = -1;
  int backgrounds = 0;  // rectangles of background over the cell
  int glyphs = 0;       // glyphs drawn on the cell
  int fg = -1;
  GlyphKind kind = GlyphKind::Blank;
  std::uint8_t ch = 0;  // shades, blocks and box lines
  char32_t code = 0;    // text
};

// Holds plain values and no nodes, so it outlives the XML document. The cells are worth comparing
// only when problems is empty.
struct Picture {
  std::array<Drawn, kCells> cells{};
  std::optional<std::array<int, 4>> cursor;  // x, y, width, height
  std::string title;
  std::string problems;
};

// The text must match the palette's spelling exactly. An unknown colour gives -1, which later
// shows up as a difference on the cell.
int palette_index(const std::string& fill) {
  for (int i = 0; i < 16; ++i)
    if (fill == screenshot::colour(i)) return i;
  return -1;
}

// A missing attribute gives -1, which cell() rejects as a coordinate; text that does not start
// with a number makes std::stoi throw and fails the test.
int number(const xmlNode* e, const char* key) {
  const std::string v = attr(e, key);
  if (v.empty()) return -1;
  return std::stoi(v);
}

// The code points of a well-formed UTF-8 text; empty when it is not.
std::vector<char32_t> code_points(const std::string& utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t len = platform::utf8_at(utf8, i, cp);
    // Drops what was already decoded, so that a half-read text can't agree with its list of
    // positions by accident.
    if (len == 0) return {};
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Reads a picture back into cells, group by group.
class PictureReader {
 public:
  // The reader borrows the tree, which must stay alive until read() returns. It collects into its
  // members, so each picture needs a reader of its own.
  explicit PictureReader(xmlNode* root) : root_(root) {}

  // Problems are gathered as text instead of stopping at the first, so that a failing test reports
  // them together. Only a missing group ends the reading early, since the loops below need all
  // four.
  Picture read() {
    if (name(root_) != "svg" || root_->ns == nullptr ||
        str(root_->ns->href) != "http://www.w3.org/2000/svg")
      problems_ << "the root is not an SVG element\n";
    const std::string w = std::to_string(kCols * kCellWidth);
    const std::string h = std::to_string(kRows * kCellHeight);
    if (attr(root_, "width") != w || attr(root_, "height") != h ||
        attr(root_, "viewBox") != "0 0 " + w + " " + h)
      problems_ << "the picture is not 80 x 25 cells\n";
    // Only direct children of the root are looked at, and the first title among them counts.
    for (const xmlNode* t : elements(root_))
      if (name(t) == "title") {
        p_.title = content(t);
        break;
      }
    xmlNode* background = find_id(root_, "background");
    xmlNode* blocks = find_id(root_, "blocks");
    xmlNode* lines = find_id(root_, "lines");
    xmlNode* text = find_id(root_, "text");
    if (background == nullptr || blocks == nullptr || lines == nullptr || text == nullptr) {
      p_.problems = problems_.str() + "a group is missing\n";
      return p_;
    }
    for (const xmlNode* r : elements(background)) read_background(r);
    for (const xmlNode* r : elements(blocks)) {
      // Shades share the group with the solid blocks and are told apart by their fill: a reference
      // to a pattern instead of a plain colour.
      if (attr(r, "fill").rfind("url(#shade-", 0) == 0) {
        read_shade(r);
      } else {
        read_block(r);
      }
    }
    for (const xmlNode* u : elements(lines)) read_lines(u);
    for (xmlNode* t : elements(text)) read_text(t);
    // A picture without a cursor is no problem; the field stays empty and the tests decide whether
    // one was due.
    if (const xmlNode* c = find_id(root_, "cursor"))
      p_.cursor = std::array<int, 4>{number(c, "x"), number(c, "y"), number(c, "width"),
                                     number(c, "height")};
    p_.problems = problems_.str();
    return p_;
  }

 private:
  Drawn* cell(int x, int y) {
    const int col = x / kCellWidth;
    const int row = y / kCellHeight;
    // The sign is tested on x and y themselves, because division rounds towards zero: an x of -1
    // would give column 0 and pass as a cell of the screen.
    if (x < 0 || y < 0 || col >= kCols || row >= kRows) {
      problems_ << "drawing outside the screen at " << x << "," << y << "\n";
      return nullptr;
    }
    return &p_.cells[platform::Screen::index(row, col)];
  }

  // Counts every drawing but keeps only the last one's details. Two glyphs on one cell are
  // therefore caught by the count even when the second is the right one.
  void glyph(int x, int y, int fg, GlyphKind kind, std::uint8_t ch, char32_t code) {
    if (Drawn* d = cell(x, y)) {
      ++d->glyphs;
      d->fg = fg;
      d->kind = kind;
      d->ch = ch;
      d->code = code;
    }
  }

  void read_background(const xmlNode* r) {
    const int x = number(r, "x");
    const int y = number(r, "y");
    const int rw = number(r, "width");
    const int rh = number(r, "height");
    // The test for rw <= 0 is needed beside the remainder, which would let a width of 0 through.
    if (name(r) != "rect" || x % kCellWidth != 0 || y % kCellHeight != 0 || rw % kCellWidth != 0 ||
        rw <= 0 || rh != kCellHeight) {
      problems_ << "a background that is not a run of cells\n";
      return;
    }
    // One rectangle may cover several cells of equal background: a width of 3 * kCellWidth counts
    // once on each of three cells. Overlapping rectangles give a cell a count of 2, which
    // differences() reports.
    for (int cx = x; cx < x + rw; cx += kCellWidth) {
      if (Drawn* d = cell(cx, y)) {
        ++d->backgrounds;
        d->bg = palette_index(attr(r, "fill"));
      }
    }
  }

  // A run of cells filled with a shade's pattern, url(#shade-XX-RRGGBB).
  void read_shade(const xmlNode* r) {
    const int x = number(r, "x");
    const int y = number(r, "y");
    const int rw = number(r, "width");
    const std::string fill = attr(r, "fill");
    // Cuts off the five characters "url(#" and the closing bracket: "url(#shade-B0-AAAAAA)" gives
    // "shade-B0-AAAAAA". The byte is then the two hex digits at 6, here 0xB0, and the colour is
    // what follows from 9, here "AAAAAA".
    const std::string id = fill.substr(5, fill.size() - 6);
    const xmlNode* pattern = find_id(root_, id);
    if (pattern == nullptr || name(pattern) != "pattern") problems_ << "no pattern " << id << "\n";
    const auto ch = static_cast<std::uint8_t>(std::stoi(id.substr(6, 2), nullptr, 16));
    const int fg = palette_index("#" + id.substr(9));
    if (x % kCellWidth != 0 || y % kCellHeight != 0 || rw % kCellWidth != 0 ||
        number(r, "height") != kCellHeight)
      problems_ << "a shade that is not a run of cells\n";
    for (int cx = x; cx < x + rw; cx += kCellWidth) glyph(cx, y, fg, GlyphKind::Shade, ch, 0);
  }

  // A block, known by the part of its cells that it fills.
  void read_block(const xmlNode* r) {
    const int x = number(r, "x");
    const int y = number(r, "y");
    const int rw = number(r, "width");
    const int rh = number(r, "height");
    const int fg = palette_index(attr(r, "fill"));
    // The offsets inside the cell, together with the size, tell the five shapes apart. Full,
    // lower-half and upper-half blocks may run over several cells, so their width need only be a
    // multiple of a cell; left and right halves can't join up and must be exactly half a cell
    // wide.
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
      problems_ << "a block of no known shape at " << x << "," << y << "\n";
      return;
    }
    // Starts from the left edge of the cell, not of the shape, and moves by whole cells. A right
    // half in column 2 has x = 2 * kCellWidth + kCellWidth / 2; taking off dx leaves 2 *
    // kCellWidth, and the loop runs once.
    for (int cx = x - dx; cx < x - dx + std::max(rw, kCellWidth); cx += std::max(step, kCellWidth))
      glyph(cx, y - dy, fg, GlyphKind::Block, ch, 0);
  }

  void read_lines(const xmlNode* u) {
    const std::string href = attr(u, "href");
    // attr() reads only attributes without a namespace, so the reference has to be a plain href;
    // an xlink:href would come back empty and be reported here.
    if (name(u) != "use" || href.rfind("#box-", 0) != 0) {
      problems_ << "a line drawing that is not a box character\n";
      return;
    }
    const xmlNode* def = find_id(root_, href.substr(1));
    if (def == nullptr || attr(def, "d").empty()) problems_ << "no lines for " << href << "\n";
    // Skips the five characters "#box-" and reads the rest as hex: "#box-C4" gives 0xC4. The
    // colour of a line is its stroke, where the other groups use fill.
    const auto ch = static_cast<std::uint8_t>(std::stoi(href.substr(5), nullptr, 16));
    glyph(number(u, "x"), number(u, "y"), palette_index(attr(u, "stroke")), GlyphKind::Box, ch, 0);
  }

  void read_text(xmlNode* t) {
    // The x attribute is a list with one position for each glyph, so that no glyph's place depends
    // on the widths of the font.
    std::vector<int> xs;
    std::istringstream in(attr(t, "x"));
    for (int x = 0; in >> x;) xs.push_back(x);
    const std::string glyphs = content(t);
    const std::vector<char32_t> cps = code_points(glyphs);
    // Lengths are compared in code points, not bytes, since a box or accented character takes
    // several bytes in UTF-8. Child elements are refused because content() would merge their text
    // with this one's.
    if (name(t) != "text" || xmlFirstElementChild(t) != nullptr || xs.size() != cps.size()) {
      problems_ << "a text whose glyphs are not each placed: '" << glyphs << "'\n";
      return;
    }
    const int y = number(t, "y");
    const int fg = palette_index(attr(t, "fill"));
    for (std::size_t i = 0; i < cps.size(); ++i) {
      // A glyph starts one unit inside its cell, so column 0 has x = 1, and its baseline lies
      // three quarters of the way down.
      if (xs[i] % kCellWidth != 1 || y % kCellHeight != kCellHeight * 3 / 4)
        problems_ << "a glyph off its cell's place\n";
      glyph(xs[i], y, fg, GlyphKind::Text, 0, cps[i]);
    }
  }

  xmlNode* root_;
  Picture p_;
  std::ostringstream problems_;
};

// The document is freed on return, which is fine because Picture keeps no pointer into it. The
// tests rely on the prefix "not well formed: " to tell a parse failure from a problem of drawing.
Picture read_picture(const std::string& svg) {
  const Xml doc = parse_xml(svg);
  if (!doc.doc) {
    Picture p;
    p.problems = "not well formed: " + doc.error;
    return p;
  }
  return PictureReader(xmlDocGetRootElement(doc.doc.get())).read();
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
      // Bits 4 to 6 are the background and the low four the foreground: 0x1E means 14 on 1. Bit 7
      // is masked off. A blank cell must have no glyph at all, and its foreground is not compared,
      // as nothing shows it.
      bool same = d.backgrounds == 1 && d.bg == ((c.attr >> 4) & 7);
      if (kind == GlyphKind::Blank) {
        same = same && d.glyphs == 0;
      } else {
        same = same && d.glyphs == 1 && d.kind == kind && d.fg == (c.attr & 0x0F);
        // Text is compared by the Unicode character drawn, the other kinds by the code page 437
        // byte the reader worked out from shape or reference.
        same = same && (kind == GlyphKind::Text ? d.code == platform::cp437_to_unicode(c.ch)
                                                : d.ch == c.ch);
      }
      // Differences after the tenth are left out, but the text is already non-empty by then, so
      // the comparison with "" still fails.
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
  // The 2000 cells go through the 256 byte values seven times and more. On every third row the
  // attribute changes at each cell; on the others it stays for seven cells and goes round 0x1F,
  // 0x3F and 0x5F, which gives the writer runs to merge. Cell 80, for example, has 80 / 7 = 11 and
  // 11 % 3 = 2, so 0x5F.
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
  // An assertion, since after a reading problem the comparison of cells would only add noise.
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(s, p), "");
}

TEST(ScreenSvg, MarkupCharactersAreEscaped) {
  platform::Screen s;
  // The screen really holds the five characters "&amp;", so they must come back as five glyphs and
  // not as one ampersand. The title is escaped separately and is checked on its own.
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
  // Checks the number directly, so the test does not rest on differences() alone: 0x1F has
  // background 1.
  EXPECT_EQ(p.cells[0].bg, 1);
}

TEST(ScreenSvg, TheBlinkBitDoesNotChangeTheBackground) {
  platform::Screen s;
  // 0x9E >> 4 is 9, and 9 & 7 is 1, the same background as 0x1E; the low half gives 14.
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
  // The cursor is given as row 12, column 20, but the picture has x first. The underline covers
  // the last 5 units of the cell, from 15 down; the block cursor below fills a whole cell, here in
  // the last column.
  EXPECT_EQ(*p.cursor, (std::array<int, 4>{20 * kCellWidth, 12 * kCellHeight + 15, kCellWidth, 5}));

  s.cursor = {0, 79, platform::kBlockStart, platform::kBlockEnd, true};
  p = read_picture(screenshot::screen_svg(s));
  ASSERT_TRUE(p.cursor.has_value());
  EXPECT_EQ(*p.cursor, (std::array<int, 4>{79 * kCellWidth, 0, kCellWidth, kCellHeight}));

  s.cursor.visible = false;
  EXPECT_FALSE(read_picture(screenshot::screen_svg(s)).cursor.has_value());
  s.cursor.visible = true;
  // Either switch is enough to leave the cursor out: the screen's own visible flag, or the option
  // of the drawing.
  screenshot::SvgOptions o;
  o.cursor = false;
  EXPECT_FALSE(read_picture(screenshot::screen_svg(s, o)).cursor.has_value());
}

TEST(ScreenSvg, TheReaderRefusesADocumentThatIsNotWellFormed) {
  // Each sample breaks one rule: nesting, a repeated attribute, an undeclared entity, an unquoted
  // value, a second root, a bare "<", an unfinished tag. The good document after them shows that
  // the parser does not simply refuse everything.
  for (const char* bad : {"<svg><g></svg>", "<svg a=\"1\" a=\"2\"/>", "<svg>&nbsp;</svg>",
                          "<svg a=1/>", "<svg/><svg/>", "<svg>a < b</svg>", "<svg"})
    EXPECT_NE(parse_xml(bad).error, "") << bad;
  EXPECT_EQ(parse_xml("<?xml version=\"1.0\"?>\n<svg x='1'><g/>&lt;&#x2550;</svg>\n").error, "");
  // A picture cut short, or with a byte that is not UTF-8 in its text, is
  // refused before any of its cells is read.
  platform::Screen s;
  s.at(0, 0).ch = 'A';
  const std::string svg = screenshot::screen_svg(s);
  ASSERT_EQ(read_picture(svg).problems, "");
  // Eight bytes are more than "</svg>" has, so the root is left unclosed. rfind with position 0
  // tests only the start of the text.
  EXPECT_EQ(read_picture(svg.substr(0, svg.size() - 8)).problems.rfind("not well formed: ", 0), 0U);
  std::string bad_byte = svg;
  // The offset of 1 steps over the ">" to the letter itself; the byte 0xC0 can't occur in UTF-8.
  bad_byte[bad_byte.find(">A</text>") + 1] = '\xC0';
  EXPECT_EQ(read_picture(bad_byte).problems.rfind("not well formed: ", 0), 0U);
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
  // Cuts at the last space, so "one two three" would leave "one two". The row is then 11 blanks,
  // this text, and blanks up to column 80, which also proves that nothing of the carried word
  // stayed behind.
  const std::string printed = carried.substr(0, carried.rfind(' '));
  EXPECT_EQ(row_text(*s, 10, 0, 80),
            std::string(11, ' ') + printed + std::string(69 - printed.size(), ' '));
  const std::string typing = "machine types like new again. The margins";
  EXPECT_EQ(row_text(*s, 12, 6, static_cast<int>(typing.size())), typing);
  EXPECT_TRUE(s->cursor.visible);
  EXPECT_EQ(s->cursor.row, 12);
  // The typed text starts in column 6 and has 41 characters, so the cursor waits in column 47,
  // just after the last of them.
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
  // Reads only the 26 columns from 27 on, where the menu lies. The line breaks keep an item from
  // being found across two rows.
  for (int row = 2; row <= 7; ++row) menu += row_text(*s, row, 27, 26) + "\n";
  for (const char* item :
       {"Load an existing ruler", "Edit current ruler", "Save the current ruler", "Exit"})
    EXPECT_NE(menu.find(item), std::string::npos) << menu;
  // The row just below the menu still shows the letter, so the menu was laid over it and did not
  // clear the screen.
  EXPECT_EQ(row_text(*s, 8, 6, 9), "Dear Ada,");
  const Picture p = read_picture(screenshot::screen_svg(*s));
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(*s, p), "");
}

TEST(Scene, CapturingLeavesTheWorkingDirectoryAsItWas) {
  const TempDir dir;
  // Declared after the TempDir and so destroyed before it: the process leaves the directory before
  // that is removed.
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
  // The scene is captured again in this process and compared with the tool's file, so it must come
  // out the same on each run. Without a flag the tool draws the typing scene.
  const std::optional<platform::Screen> s = screenshot::capture(screenshot::Scene::Typing);
  ASSERT_TRUE(s.has_value());
  const Picture p = read_picture(read_bytes(out));
  ASSERT_EQ(p.problems, "");
  EXPECT_EQ(differences(*s, p), "");
  // A temporary file left beside the finished picture fails the test.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "shot.svg.tmp"));
}

TEST(ScreenshotTool, RefusesAMissingOrUnknownArgument) {
  // Status 2 can't be confused with run_to_end's own results: 126 and 127 when the program could
  // not be started, -1 when it did not exit.
  EXPECT_EQ(run_to_end({KELVARO_SCREENSHOT}).status, 2);
  EXPECT_EQ(run_to_end({KELVARO_SCREENSHOT, "--colour", "x.svg"}).status, 2);
  EXPECT_EQ(run_to_end({KELVARO_SCREENSHOT, "a.svg", "b.svg"}).status, 2);
}

// The README's pictures are the ones `make picture` draws from the program as
// it is now.
TEST(ScreenshotTool, TheCommittedPicturesAreUpToDate) {
  const TempDir dir;
  // The files are compared byte for byte, so a change to the drawing or to what the program shows
  // in these scenes calls for new pictures. The comparison is an EXPECT, so that both outdated
  // pictures are named in one run.
  for (const auto& [flag, name] :
       {std::pair<std::string, std::string>{"", "kelvaro.svg"},
        std::pair<std::string, std::string>{"--menu", "kelvaro-menu.svg"}}) {
    const std::filesystem::path out = dir.path() / name;
    std::vector<std::string> argv = {KELVARO_SCREENSHOT};
    // An empty flag is left out altogether; passed on, it would count as an argument of its own.
    if (!flag.empty()) argv.push_back(flag);
    argv.push_back(out.string());
    ASSERT_EQ(run_to_end(argv).status, 0);
    EXPECT_EQ(read_bytes(out), read_bytes(std::filesystem::path(KELVARO_DOC_DIR) / name))
        << "doc/" << name << " is out of date: run `make picture`";
  }
}

}  // namespace
}  // namespace kelvaro::testing
