// Video mode, hardware cursor, attribute mapping and whole-screen copies.

#include <new>

#include "kit/kit.hpp"
#include "platform/machine.hpp"

VINFO _vinfo;

namespace {

using kelvaro::platform::Cursor;

Cursor& cursor() {
  return kelvaro::platform::screen().cursor;
}

int clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Perceived brightness of the VGA palette's colours 0-15 (ITU-R 601 weights
// over the palette's RGB levels 0x00, 0x55, 0xAA and 0xFF).
constexpr int kBrightness[16] = {
    0,       // black         00 00 00
    19380,   // blue          00 00 AA
    99790,   // green         00 AA 00
    119170,  // cyan          00 AA AA
    50830,   // red           AA 00 00
    70210,   // magenta       AA 00 AA
    100725,  // brown         AA 55 00
    170000,  // light grey    AA AA AA
    85000,   // dark grey     55 55 55
    104380,  // light blue    55 55 FF
    184790,  // light green   55 FF 55
    204170,  // light cyan    55 FF FF
    135830,  // light red     FF 55 55
    155210,  // light magenta FF 55 FF
    235620,  // yellow        FF FF 55
    255000,  // white         FF FF FF
};

constexpr int kBlink = 0x80;
constexpr int kIntense = 0x08;
constexpr int kNormal = 0x07;
constexpr int kIntenseVideo = 0x0F;
constexpr int kReverse = 0x70;
constexpr int kUnderline = 0x01;  // as on the monochrome adapter: blue on black
// Backgrounds at least this bright (green, cyan, magenta, brown, light grey)
// mark a bar or a highlight; black, blue and red are the dialogs' own.
constexpr int kHighlightBackground = 60000;
constexpr int kYellow = 0x0E;
constexpr int kLightCyan = 0x0B;
constexpr int kWhite = 0x0F;

// The monochrome attribute that best shows a colour attribute, chosen so
// that what the colours tell apart in one dialog stays apart: a bar in
// reverse video; on a dialog's own background white (the emphasis) intense,
// yellow (its plain text) normal, blue and light cyan (quick-select letters)
// underlined, the other light colours intense and the rest normal.
int to_monochrome(int attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  int mono = kNormal;
  if (kBrightness[bg] > kBrightness[fg] || kBrightness[bg] >= kHighlightBackground)
    mono = kReverse;
  else if ((fg & 0x07) == 0x01 || fg == kLightCyan)
    mono = kUnderline;
  else if (fg == kWhite || ((fg & kIntense) != 0 && fg != kYellow))
    mono = kIntenseVideo;
  return mono | (attr & kBlink);
}

}  // namespace

void videoinit() {
  const bool mono = kelvaro::platform::has_backend() && kelvaro::platform::backend().monochrome();
  _vinfo.mono = mono;
  _vinfo.mapattr = mono;
}

void readcur(int& row, int& col) {
  row = cursor().row;
  col = cursor().col;
}

void gotoxy_(int row, int col) {
  cursor().row = clamp(row, 0, kelvaro::platform::kRows - 1);
  cursor().col = clamp(col, 0, kelvaro::platform::kCols - 1);
}

void hidecur() {
  cursor().visible = false;
}
void showcur() {
  cursor().visible = true;
}

// As on the PC, a hidden cursor is a shape whose start line has bit 5 set, so
// that saving and restoring the shape also keeps the cursor hidden or shown.
void getcursz(int& start, int& end) {
  start = cursor().start | (cursor().visible ? 0 : kHiddenShape);
  end = cursor().end;
}

void setcursz(int start, int end) {
  cursor().visible = (start & kHiddenShape) == 0;
  start &= ~kHiddenShape;
  cursor().start = static_cast<std::uint8_t>(clamp(start, 0, kelvaro::platform::kBlockEnd));
  cursor().end = static_cast<std::uint8_t>(clamp(end, 0, kelvaro::platform::kBlockEnd));
}

CURSOR savecur() {
  CURSOR c{};
  readcur(c.row, c.col);
  getcursz(c.start, c.end);
  return c;
}

void restorecur(const CURSOR& saved) {
  gotoxy_(saved.row, saved.col);
  setcursz(saved.start, saved.end);
}

void smcursor() {
  setcursz(kelvaro::platform::kUnderlineStart, kelvaro::platform::kUnderlineEnd);
  showcur();
}

void lgcursor() {
  setcursz(kelvaro::platform::kBlockStart, kelvaro::platform::kBlockEnd);
  showcur();
}

int mapattr(int attr) {
  attr &= 0xFF;
  return _vinfo.mapattr ? to_monochrome(attr) : attr;
}

// Swaps the foreground and background colours; the blink bit (7) and the
// intensity bit (3) stay where they are. On a monochrome display the result is
// then mapped like any other attribute, so reverse and normal video swap.
int revsattr(int attr) {
  attr &= 0xFF;
  const int swapped = (attr & (kBlink | kIntense)) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07);
  return mapattr(swapped);
}

std::unique_ptr<SCRSAVE> ssave() {
  std::unique_ptr<SCRSAVE> saved(new (std::nothrow) SCRSAVE);
  if (saved) saved->screen = kelvaro::platform::screen();
  return saved;
}

void srestore(std::unique_ptr<SCRSAVE> saved) {
  if (saved) kelvaro::platform::screen() = saved->screen;
}
