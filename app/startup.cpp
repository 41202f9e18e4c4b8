// Start-up, the fixed screen layout and the way out of the typewriter.
#include "app/typewriter.hpp"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/carriage.hpp"
#include "app/cli.hpp"
#include "help/help.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"
#include "kit/mouse.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"

std::int16_t paper_window;
std::int16_t ruler_window;
std::int16_t typing_window;

namespace {

// What start-up saved to give back at the exit, in one record that app_reset
// puts back whole.
struct Saved {
  // The cursor's place as initialize found it, put back by normal_exit.
  std::int16_t row = 0;
  std::int16_t col = 0;
  std::unique_ptr<SCRSAVE> screen;
};
Saved saved;

// The help file's name; help makes it upper case in place.
char help_file[] = "KLVO.HLP";

}  // namespace

// The cursor and the screen are read here before any window opens, so that normal_exit gives back
// what stood there before the run.
void initialize() {
  videoinit();
  int row = 0;
  int col = 0;
  readcur(row, col);
  saved.row = static_cast<std::int16_t>(row);
  saved.col = static_cast<std::int16_t>(col);
  saved.screen = ssave();
  if (msinit() != 0) {
    mssupport(3);
    msgotoxy(12, 49);
  }
  attach_keys(HotKeys::everywhere);
  kbwatch(carriage_watch);
  hidecur();
}

void open_back_wind() {
  hidecur();
  // The fill character is set only around the opening, so that windows opened later are filled
  // with blanks again.
  wfillch(kBackgroundChar);
  wopen(0, 0, 24, 79, BT_NONE, 0x7F, kBackgroundAttr);
  wfillch(' ');
}

// Needs the ruler loaded first, since it is drawn here. The fixed rows stack without overlap:
// paper 0 to 10, ruler 11, typing 12, place 13.
void open_all_windows() {
  paper_window =
      static_cast<std::int16_t>(wopen(0, 0, kPaperRows - 1, 79, BT_NONE, kPaperAttr, kPaperAttr));

  ruler_window = static_cast<std::int16_t>(
      wopen(kRulerRow, 0, kRulerRow, 79, BT_NONE, kRulerAttr, kRulerAttr));
  wprints(0, 0, kRulerAttr, ruler);

  typing_window = static_cast<std::int16_t>(wopen(12, 0, 12, 79, BT_NONE, 0x1F, 0x1F));
  open_place_window();

  wopen(16, 12, 21, 67, BT_DOUBLE, 0x1F, 0x1F);
  wshadow(0x08);
  wcenters(0, 0x1F, "Welcome to the Kelvaro(tm)");
  wcenters(1, 0x1F, ("Version " + kelvaro::version_text()).c_str());

  wopen(24, 0, 24, 79, BT_NONE, 0x4F, 0x4F);
  wcenters(0, 0x4F, "Press [F1] for Help -- Press [Ctrl-R] to Edit Ruler -- Press [ESC] to Exit");
}

void pre_menu() {
  wshadow(0x08);
  hidecur();
}

void normal_exit() {
  lpflush();
  // The move leaves the record without a screen. The cursor is placed after the restore.
  if (saved.screen) srestore(std::move(saved.screen));
  gotoxy_(saved.row, saved.col);
  if (_mouse != 0) mshidecur();
  showcur();
  // Unwinds to run_program, which catches it and hands the status 0 to Run::end for the teardown.
  throw kelvaro::platform::ProgramExit{0};
}

void kelvaro_main() {
  initialize();
  whelpdef(help_file, kelvaro::platform::keys::kF1, 0x4E, 0x4E, 0x4F, 0x74, pre_menu);
  whelpcat(kTypingHelp);
  open_back_wind();
  get_default_ruler();
  open_all_windows();
  // Comes back once the typing field's reader returns 1 and the last page has gone out.
  get_line_of_text();
  normal_exit();
}

void app_reset() {
  std::memset(ruler, 0, sizeof ruler);
  left_margin = 0;
  right_margin = 0;
  std::memset(ruler_field, 0, sizeof ruler_field);
  std::memset(leader, 0, sizeof leader);
  std::memset(text_line, 0, sizeof text_line);
  edit_key = 0;
  paper_window = 0;
  ruler_window = 0;
  typing_window = 0;
  // Also frees a screen still held from a run that ended without normal_exit.
  saved = {};
  paper_reset();
}
