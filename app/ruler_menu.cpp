// The ruler menu: load a ruler from a file chosen in the file picker, edit the
// ruler in place on its own row, save it under a typed name.
#include <array>
#include <cstring>
#include <string>

#include "app/typewriter.hpp"
#include "forms/forms.hpp"
#include "keyboard/keyboard.hpp"
#include "kit/kit.hpp"
#include "kit/menu.hpp"

namespace {

// One group per ruler column: the labels' columns take M, T or their digit,
// the last column only 8, every other column M, - or T. Calls `put` with each
// column's group in turn.
template <class Put>
constexpr void ruler_groups(Put put) {
  for (int col = 0; col < 80; ++col) {
    if (col == 0) {
      put("<Mm-tT>");
    } else if (col == 79) {
      put("<8>");
    } else if (col % 10 == 9) {
      const char label[] = {'<', 'M', 'm', 'T', 't', static_cast<char>('1' + col / 10), '>', '\0'};
      put(label);
    } else {
      put("<Mm-Tt>");
    }
  }
}

// The format's length: its groups' characters.
constexpr std::size_t ruler_format_length() {
  std::size_t n = 0;
  ruler_groups([&n](const char* group) {
    for (const char* p = group; *p != '\0'; ++p) ++n;
  });
  return n;
}

constexpr std::array<char, ruler_format_length() + 1> make_ruler_format() {
  std::array<char, ruler_format_length() + 1> f{};
  std::size_t n = 0;
  ruler_groups([&](const char* group) {
    for (const char* p = group; *p != '\0'; ++p) f[n++] = *p;
  });
  f[n] = '\0';
  return f;
}

constexpr auto kRulerFormat = make_ruler_format();

// The error box over the screen, until a key is pressed.
void ruler_error(const char* message) {
  wopen(14, 20, 17, 60, BT_DOUBLE, 0x4F, 0x4F);
  wshadow(0x08);
  wcenters(0, 0x4F, message);
  wcenters(1, 0x4F, "Press any key to continue.");
  hidecur();
  waitkey();
  wclose();
  showcur();
}

void show_ruler() {
  wactiv(ruler_window);
  wcclear(_winfo.active->wattr);
  wprints(0, 0, kRulerAttr, ruler);
}

}  // namespace

const char* const ruler_format = kRulerFormat.data();

int check_ruler(const char* s) {
  int n = striocc(s, 'M');
  if (n == 2) return 0;
  const char* message = n == 0   ? "ERROR: No margins defined."
                        : n == 1 ? "ERROR: Only one margin defined."
                                 : "ERROR: More than two margins defined.";
  ruler_error(message);
  return 1;
}

void edit_ruler() {
  whide();
  showcur();
  wopen(kRulerRow, 0, kRulerRow, 79, BT_NONE, kRulerAttr, kRulerAttr);
  winpbeg(kRulerAttr, kRulerAttr);
  winpdef(0, 0, ruler, ruler_format, 'U', 1, check_ruler, 0);
  read_form(HotKeys::ruler_editor);
  wclose();
  show_ruler();
  wactiv(typing_window);
  wcclear(_winfo.active->wattr);
  derive_margins();
  wunhide(0);
  hidecur();
}

void load_ruler() {
  whide();
  std::string path = wpickfile(1, 10, 10, 65, BT_DOUBLE, 0x1F, 0x1F, 0x71, 1, "*.rul", pre_menu);
  wunhide(0);
  hidecur();
  if (path.empty()) return;
  char line[81] = {};
  if (!read_ruler_line(path.c_str(), line) || !ruler_usable(line)) {
    // Loading what is not a ruler would leave the margins undefined; a name
    // that cannot be read as a file (a FIFO, a device, no permission) is no
    // ruler either, and the user who chose it learns why nothing changed.
    ruler_error("ERROR: Not a valid ruler file.");
    hidecur();
    return;
  }
  std::memcpy(ruler, line, sizeof ruler);
  show_ruler();
  derive_margins();
}

void save_ruler() {
  whide();
  showcur();
  wopen(3, 25, 5, 54, BT_DOUBLE, 0x4F, 0x4F);
  wshadow(0x08);
  winpbeg(0x4F, 0x70);
  wprints(0, 1, 0x4F, "Enter ruler name:");
  char name[10] = {};
  winpdef(0, 19, name, "FFFFFFFF", 'U', 0, nullptr, 0);
  read_form(HotKeys::ruler_name);
  wclose();
  wunhide(0);
  hidecur();
  strtrim(name);
  if (name[0] == '\0') return;
  char file[14];
  std::strcpy(file, name);
  std::strcat(file, ".RUL");
  // Saying nothing here would let the user believe the ruler was kept.
  if (!write_ruler_file(file)) {
    ruler_error("ERROR: Ruler not saved.");
    hidecur();
  }
}

void change_ruler() {
  wmenubeg(2, 27, 7, 52, BT_DOUBLE, 0x03, 0x13, pre_menu);
  wmenuitem(0, 0, " Load an existing ruler", 'L', 1, 0, load_ruler, 0, kLoadingRulerHelp);
  wmenuitem(1, 0, " Edit current ruler", 'E', 2, 0, edit_ruler, 0, kEditingRulerHelp);
  wmenuitem(2, 0, " Save the current ruler", 'S', 3, 0, save_ruler, 0, kSavingRulerHelp);
  wmenuitem(3, 0, " Exit", 'x', 4, 0, nullptr, 0, kTypingHelp);
  wmenuend(1, M_VERT, 25, 0, 0x1E, 0x1B, 0x1F, 0x5E);
  wmenuget();
  showcur();
}
