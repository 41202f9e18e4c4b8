// The carriage beyond the plain typewriter: line spacing, pages with a top
// margin, page eject (Ctrl-L) and one print job per page, and the margin
// bell. With the default options every line ends with one line feed, pages
// never end by themselves and the bell never rings.
#include "app/carriage.hpp"

#include <algorithm>

#include "app/typewriter.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "platform/machine.hpp"

namespace {

// The carriage's state, in one record that carriage_reset sets whole.
struct Carriage {
  kelvaro::Options options;
  int lines_on_page = 0;    // line feeds sent since the page began
  int page = 1;             // the page being printed, counted from 1
  bool line_begun = false;  // a line has been printed this session
  bool in_field = false;    // the typing field is reading keys
  bool bell_armed = false;
  bool bell_rung = false;
};
Carriage carriage;

// A page ends: a form feed, and the job ends so that a spooler prints it now.
void end_page() {
  lprintc(12);
  carriage.lines_on_page = 0;
  ++carriage.page;
  lpendjob();
}

// One line feed has gone to the paper; true when it ended the page.
bool line_fed() {
  ++carriage.lines_on_page;
  if (carriage.options.page_length <= 0 || carriage.lines_on_page < carriage.options.page_length)
    return false;
  end_page();
  return true;
}

// The typing field is reading keys and no dialog is over it.
bool in_typing_field() {
  return carriage.in_field && _winfo.active != nullptr && _winfo.active->handle == typing_window;
}

}  // namespace

void carriage_reset(const kelvaro::Options& o) {
  carriage = Carriage{.options = o};
  kelvaro::Options& options = carriage.options;
  // A page holds its top margin and at least one line.
  const int most = options.page_length > 0 ? options.page_length - 1 : options.top_margin;
  options.top_margin = std::clamp(options.top_margin, 0, std::max(most, 0));
}

void carriage_line_begins() {
  // Sent only with a line to follow: a page is never started empty.
  const bool first =
      carriage.lines_on_page == 0 && (carriage.options.page_length > 0 || !carriage.line_begun);
  carriage.line_begun = true;
  if (!first) return;
  for (int i = 0; i < carriage.options.top_margin; ++i) {
    lprintc(10);
    ++carriage.lines_on_page;
  }
}

void carriage_line_printed() {
  // The line's own CR LF is out: spacing follows, but never past a page end.
  if (line_fed()) return;
  for (int i = 1; i < carriage.options.spacing; ++i) {
    lprintc(10);
    if (line_fed()) return;
  }
}

bool carriage_eject() {
  // A page with nothing on it is not ejected: no blank page, no empty job.
  if (!in_typing_field() || carriage.lines_on_page == 0) return false;
  end_page();
  return true;
}

void carriage_last_page() {
  if (carriage.options.page_length > 0 && carriage.lines_on_page > 0) end_page();
}

PagePlace carriage_place() {
  PagePlace place;
  place.page = carriage.page;
  place.line =
      (carriage.lines_on_page == 0 ? carriage.options.top_margin : carriage.lines_on_page) + 1;
  place.length = std::max(carriage.options.page_length, 0);
  return place;
}

void carriage_new_line(bool reading) {
  carriage.in_field = reading;
  carriage.bell_armed = false;
  carriage.bell_rung = false;
}

void carriage_watch() {
  if (carriage.options.bell <= 0 || carriage.bell_rung || !in_typing_field()) return;
  int row = 0;
  int col = 0;
  readcur(row, col);
  // Rings when the cursor comes to the bell's column from the left of it
  // (right_margin counts from the left margin).
  const int bell_col = left_margin + right_margin - carriage.options.bell;
  if (col < bell_col) {
    carriage.bell_armed = true;
  } else if (carriage.bell_armed) {
    carriage.bell_rung = true;
    kelvaro::platform::backend().bell();
  }
}

bool carriage_auto_return() {
  return carriage.options.auto_return;
}
