// Rolling the paper window back over the lines printed this session: PgUp and
// PgDn by the window's height, the mouse wheel over the window by three lines
// a notch. The keys are hot keys only while the typing field waits, so they
// keep their meaning everywhere else (app/hot_keys.cpp attaches them).
#include <cstdio>
#include <cstring>

#include "app/carriage.hpp"
#include "app/paper.hpp"
#include "app/typewriter.hpp"
#include "kit/kit.hpp"
#include "kit/mouse.hpp"

namespace {

constexpr int kWheelLines = 3;

constexpr int kPlaceRow = 13;
constexpr int kPlaceAttr = kPaperAttr;

// The roll's state, in one record that paper_reset puts back whole.
struct Roll {
  kelvaro::PaperLines lines{};  // the lines printed this session
  // The number of the line on the window's bottom row while it is rolled
  // back; 0 while it shows the newest line.
  std::uint64_t bottom = 0;
  // The background row under the typing row, where the place is told (where
  // the next line goes, which lines are in view): a window that looks as the
  // background does until it has something to tell, so that it never covers
  // a printed line.
  std::int16_t place_window = 0;
};
Roll roll;

// Draws on the row of the active paper window the line that the paper steps
// drew there when the window's bottom row showed line `bottom`.
void draw_row(int row, std::uint64_t bottom) {
  const kelvaro::PaperLines& lines = roll.lines;
  const std::int64_t number = static_cast<std::int64_t>(bottom) - (kPaperRows - 1) + row;
  if (number < static_cast<std::int64_t>(lines.first()) ||
      number > static_cast<std::int64_t>(lines.total()))
    return;
  const kelvaro::PaperLine line = lines.line(static_cast<std::uint64_t>(number));
  char text[82];
  std::memcpy(text, line.text.data(), line.text.size());
  text[line.text.size()] = '\0';
  wprints(row, line.col, kPaperAttr, text);
}

// Puts `text` on the place row against its right edge, a blank either side,
// or nothing but the background when it is empty.
void draw_place(const char* text) {
  const int was_active = _winfo.active != nullptr ? _winfo.active->handle : 0;
  if (roll.place_window == 0 || wactiv(roll.place_window) != W_NOERROR) return;
  char row[81];
  std::memset(row, kBackgroundChar, 80);
  row[80] = '\0';
  wprints(0, 0, kBackgroundAttr, row);
  if (*text != '\0') {
    char shown[82];
    const int n = std::snprintf(shown, sizeof shown, " %.78s ", text);
    wprints(0, 80 - n, kPlaceAttr, shown);
  }
  if (was_active != 0) wactiv(was_active);
}

// With pages, where the next printed line goes; else nothing.
void draw_page_place() {
  const PagePlace place = carriage_place();
  char where[64] = "";
  if (place.length > 0)
    (void)std::snprintf(where, sizeof where, "page %d line %d of %d", place.page, place.line,
                        place.length);
  draw_place(where);
}

// Draws the eleven lines that end with `bottom` as the paper steps drew them,
// and on the place row which lines are in view unless it is the newest, or
// else, with pages, where the next line goes.
void show_paper(std::uint64_t bottom) {
  const kelvaro::PaperLines& lines = roll.lines;
  const int was_active = _winfo.active != nullptr ? _winfo.active->handle : 0;
  wactiv(paper_window);
  wcclear(kPaperAttr);
  for (int row = 0; row < kPaperRows; ++row) draw_row(row, bottom);
  if (was_active != 0) wactiv(was_active);
  if (bottom != lines.total()) {
    char where[80];
    (void)std::snprintf(where, sizeof where, "lines %llu-%llu of %llu",
                        static_cast<unsigned long long>(bottom + 1 - kPaperRows),
                        static_cast<unsigned long long>(bottom),
                        static_cast<unsigned long long>(lines.total()));
    draw_place(where);
  } else {
    draw_page_place();
  }
}

void roll_paper(std::int64_t by) {
  const kelvaro::PaperLines& lines = roll.lines;
  const std::uint64_t now = roll.bottom == 0 ? lines.total() : roll.bottom;
  const std::uint64_t to = lines.rolled(now, by, kPaperRows);
  if (to == now) return;
  roll.bottom = to == lines.total() ? 0 : to;
  show_paper(to);
}

// Whether the wheel was turned with the pointer over the paper window.
bool wheel_over_paper() {
  int row = -1;
  int col = -1;
  return mswheelpos(row, col) != 0 && row >= 0 && row < kPaperRows;
}

}  // namespace

void paper_back() {
  roll_paper(-kPaperRows);
}

void paper_forward() {
  roll_paper(kPaperRows);
}

void wheel_back() {
  if (wheel_over_paper()) roll_paper(-kWheelLines);
}

void wheel_forward() {
  if (wheel_over_paper()) roll_paper(kWheelLines);
}

void show_newest_paper() {
  if (roll.bottom == 0) return;
  roll.bottom = 0;
  show_paper(roll.lines.total());
}

void open_place_window() {
  wfillch(kBackgroundChar);
  roll.place_window = static_cast<std::int16_t>(
      wopen(kPlaceRow, 0, kPlaceRow, 79, BT_NONE, kBackgroundAttr, kBackgroundAttr));
  wfillch(' ');
}

void show_page_place() {
  if (roll.bottom != 0 || carriage_place().length <= 0) return;
  draw_page_place();
}

void keep_paper_line(int col, const char* text) {
  roll.lines.add(col, text);
}

const kelvaro::PaperLines& paper_kept() {
  return roll.lines;
}

void paper_reset() {
  roll = {};
}
