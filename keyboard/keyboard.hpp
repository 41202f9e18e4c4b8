// The key reader with hot keys and the mouse as keys, the pending-key queue,
// and printer output.
//
// Layer keyboard/: calls kit/ (the printer box, the cursor, the menu tree's
// item hot keys, the mouse calls) and platform/. It gives the kit's menus
// their key reader through kit/upcalls.hpp (keyboard_layer_link).
#pragma once

#include <cstdint>

namespace kelvaro::platform {
struct Watch;
}

using hotkey_func = void (*)();

// One key that the program has queued for itself.
struct pending_key {
  pending_key* prev;
  pending_key* next;
  std::uint16_t key;
};

// One attached hot key.
struct hot_key_entry {
  hot_key_entry* next;
  hot_key_entry* prev;
  std::uint16_t key;
  hotkey_func func;
  std::uint16_t return_key;
};

// Deletes every node of a list linked through `next` and leaves head empty.
template <class Node>
void free_list(Node*& head) {
  while (head != nullptr) {
    Node* next = head->next;
    delete head;
    head = next;
  }
}

struct KBINFO {
  pending_key* queue_head;
  hot_key_entry* hot_key_list;
  hotkey_func idle_func;
  std::uint8_t menu_waiting;
  std::uint8_t key_source;  // 0 keyboard, 1 pending-key queue, 2 mouse
};

extern KBINFO _kbinfo;

// Key reader and hot keys.
std::uint16_t getxch();
int setonkey(std::uint16_t key, hotkey_func func, std::uint16_t return_key);
hot_key_entry* chgonkey(hot_key_entry* list);
void freonkey();
int waitkey();
// A function that sees every key the key reader is about to hand back, with
// whether the terminal pasted it, and gives the key to hand back instead. It
// sees the end of a paste too (kPasteEnd), which is handed back to no one.
using key_filter_func = std::uint16_t (*)(std::uint16_t key, bool pasted);
// Puts a filter in place (null: none); returns the one in place before.
key_filter_func setkeyfilter(key_filter_func filter);
// A function that the key reader asks for a key when no key is queued, before
// it waits for the keyboard; 0 when it has none. Its keys are never hot keys,
// and the filter sees them as pasted: they go on with a paste.
using key_source_func = std::uint16_t (*)();
// Puts a key source in place (null: none); returns the one in place before.
key_source_func setkeysource(key_source_func source);
// While a box asks a question, the keys that are not its answer are held, in
// order, and read once it has closed, as they came (typed or pasted) and
// before anything typed later: a typist who goes on typing without looking at
// the screen neither answers the box nor loses a key. Held are pasted keys;
// the keys already on their way when the box was shown (in the terminal's
// input, or queued); every typed key that follows the key before it by less
// than platform::kTypingRunMs, as it goes on the run of typing; and a key
// after such a pause that `answers` refuses. Clicks and the mouse's keys are
// never held. Inside a hot key's function (help over the box) nothing is
// held, and the key after it counts as after a pause.
struct KeyHold {
  bool (*answers)(std::uint16_t key) = nullptr;  // null: every key after a pause
  void (*held)(std::size_t count) = nullptr;     // told the count each time a key is held
  // Ring the bell when the box is shown while keys are being typed: some are
  // on their way, or the last came less than platform::kTypingRunMs before.
  bool bell = false;
};
// Starts holding. The box counts as shown when the key reader is next asked
// for a key (it has drawn itself by then): the screen is shown as it stands,
// and what the terminal has sent until then is taken in as on its way.
void kbhold(const KeyHold& hold);
// Stops holding: the held keys are read next.
void kbrelease();

// Pending-key queue.
int kbput(std::uint16_t key);
int kbputs(const char* text);
void kbclear();
int scancode(int c);

// Printer.
// The help category of the printer box (the help file's "The printer").
inline constexpr int kPrinterHelp = 22;
void lprintc(int c);
void lprints(const char* text);
// Before the program ends: a printer command that has ended without reading
// every byte sent to it is reported in the printer box, while the screen is
// still there to show it.
void lpflush();
// Ends the print job (a page): a printer command's input is closed so that a
// spooler prints it now, and the next line starts the command again. A
// command that fails then is reported in the printer box.
void lpendjob();
// Closes the printer device and forgets the line being printed.
void printer_reset();
// The printer box while keys are waited for. With `on`, a printer that needs
// the user (its command has ended with bytes it never read, or has left what
// it was sent unread for the stall limit) brings up the box while the key
// reader waits, as long as the window active now is still the active one (no
// dialog over it) and no printer box is up; `aside` and `back` (or nullptr)
// run before and after the box, to take aside and put back the hot keys that
// must not act inside it. Off: the key reader does not watch the printer.
void lpwatch(bool on, hotkey_func aside, hotkey_func back);
// For the key reader: true when the box is due now; otherwise `watch` is what
// its wait watches meanwhile (nothing when the box may not come).
bool lpdue(kelvaro::platform::Watch& watch);
// Brings up the box when it is due (nothing otherwise).
void lpattend();
// A function the key reader runs each time before it takes a key (none:
// nullptr); it may look at the screen and the cursor, and must not read keys.
void kbwatch(hotkey_func func);

// Puts the key state back to its start (empty queue, no hot keys) and closes
// the printer device.
void keyboard_reset();
// The key layer and the kit under it back to their start, for repeated runs
// in one process: keyboard_reset, then kit_layer_reset.
void keyboard_layer_reset();
// Gives the kit's menus and pick lists the key reader (kit/upcalls.hpp). The
// code that starts a program on the layers calls it once they are reset (for
// the typewriter help_layer_link does), and so do the tests that use the kit
// with the key layer but without help.
void keyboard_layer_link();
