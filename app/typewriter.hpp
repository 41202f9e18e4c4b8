// The typewriter: its program-wide state, start-up, screen layout, ruler and
// shutdown.
//
// Layer app/, the top: the typewriter and its command line (the program's
// main() and run_program, app/run.hpp). It calls every layer below it:
// forms/, help/, keyboard/, kit/ and platform/.
#pragma once

#include <cstddef>
#include <cstdint>

// The ruler and what is derived from it.
extern char ruler[81];
extern std::int16_t left_margin;
extern std::int16_t right_margin;
extern char ruler_field[82];
extern char leader[81];
extern char text_line[82];
extern std::int16_t edit_key;

// Handles of the fixed windows.
extern std::int16_t paper_window;
extern std::int16_t ruler_window;
extern std::int16_t typing_window;
// The background: the dark shade block in dark grey on light grey.
inline constexpr int kBackgroundChar = 178;
inline constexpr int kBackgroundAttr = 0x78;
// The paper window: the screen's top rows, white on blue.
inline constexpr int kPaperRows = 11;
inline constexpr int kPaperAttr = 0x1F;
// The ruler's row, under it, white on red (the ruler editor opens over it).
inline constexpr int kRulerRow = kPaperRows;
inline constexpr int kRulerAttr = 0x4F;

// The built-in ruler and its field format.
extern const char builtin_ruler[81];
extern const char builtin_ruler_field[82];

// Ruler.
void get_default_ruler();
void derive_margins();
// A ruler is usable when it holds 80 columns with exactly two margins, the
// second no further right than column 78.
bool ruler_usable(const char* candidate);
// Reads the first line of a ruler file (at most 80 characters) into `into`.
// False when the file cannot be opened.
bool read_ruler_line(const char* path, char (&into)[81]);
// Replaces `ruler` from the file when the file holds a usable ruler.
bool read_ruler_file(const char* path);
// Writes the ruler's 80 characters, replacing the file whole or not at all.
bool write_ruler_file(const char* path);

// Start-up and shutdown.
void initialize();
void open_back_wind();
void open_all_windows();
void pre_menu();
[[noreturn]] void normal_exit();

// Typing.
void get_line_of_text();
void get_key();       // Tab: blanks up to the next tab stop
void edit_key_hit();  // Ctrl-R: end the line and open the ruler menu
void page_eject();    // Ctrl-L: end the page
void centre_line();   // F5: the line centred between the margins
void flush_right();   // F6: the line set flush against the right margin

// Rolling the paper window back over the lines printed this session.
void paper_back();     // PgUp: a window's height back
void paper_forward();  // PgDn: a window's height forward
void wheel_back();     // the wheel up over the paper window: three lines back
void wheel_forward();  // the wheel down: three lines forward
// Brings the paper window back to the newest line when it is rolled back.
void show_newest_paper();
// The place row: the background row under the typing row, on which the
// paper's place is told against the right edge (where the next printed line
// goes with pages, which lines are in view while the paper is rolled back).
// Opened with the fixed windows; it looks as the background does while it
// tells nothing.
void open_place_window();
// With pages, shows on the place row where the next printed line goes,
// unless the paper window is rolled back.
void show_page_place();
// Keeps a line as the paper window shows it, printed at the column.
void keep_paper_line(int col, const char* text);
void paper_reset();

// Where the typewriter's hot keys act, in groups that are attached and
// detached together. app/hot_keys.cpp holds the one table of the keys, a row
// a key with its group.
enum class HotKeys : std::uint8_t {
  everywhere,    // Tab, Ctrl-R, Ctrl-L: from start-up on, wherever a key is read
  typing_field,  // PgUp, PgDn, the wheel, F5, F6: while the typing field reads
  ruler_editor,  // while the ruler editor reads (no keys of its own yet)
  ruler_name,    // while the ruler's name is asked for (none yet)
};
void attach_keys(HotKeys group);
// Tells whether they were attached.
bool detach_keys(HotKeys group);
// Reads the form begun on the active window (winpread) with the group's keys
// attached, and returns the reader's result.
int read_form(HotKeys group);
// The groups that were attached when they were set aside, a bit each.
struct KeysAside {
  std::uint8_t groups = 0;
};
// Detaches every group that is attached, for a while in which the keys must
// not act (a line or a page being printed, the printer box), and tells which
// were; put_keys_back attaches those again.
KeysAside set_keys_aside();
void put_keys_back(const KeysAside& aside);

// The help categories the typewriter asks for, as the help file names them
// (the printer box's own is kPrinterHelp).
inline constexpr int kTypingHelp = 1;         // "Typing"
inline constexpr int kEditingRulerHelp = 10;  // "Editing the ruler"
inline constexpr int kSavingRulerHelp = 11;   // "Saving a ruler"
inline constexpr int kLoadingRulerHelp = 12;  // "Loading a ruler"

// The ruler menu.
void change_ruler();
void load_ruler();
void edit_ruler();
void save_ruler();
// The ruler editor's check: 0 accepts a ruler of exactly two margins.
int check_ruler(const char* s);
// The ruler editor's field format: one group per column, 556 characters.
extern const char* const ruler_format;

// The program's start-up sequence through to its exit; ends by throwing
// kelvaro::platform::ProgramExit.
[[noreturn]] void kelvaro_main();

// Puts the program's state back to what it is at process start.
void app_reset();
