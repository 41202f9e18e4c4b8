// Context help: the help definition, the current help category and its
// stack, and the help window.
//
// Layer help/: calls keyboard/, kit/ and platform/. It gives the kit's menus
// the help stack through kit/upcalls.hpp (help_layer_link).
#pragma once

#include <cstdint>

// The help definition: one record, alive while help is defined.
struct _help {
  std::int16_t stack[20];  // entry 0 is the bottom
  char* file;              // the caller's string, made upper case
  std::int16_t ptr;        // index of the top entry, -1 when empty
  std::uint16_t key;       // the help key
  std::uint8_t winattr;
  std::uint8_t textattr;
  std::uint8_t selattr;
  std::uint8_t barattr;
  std::uint8_t srow, scol, erow, ecol;
  std::uint8_t btype;
  std::uint8_t title;
  void (*open)();
};

int whelpdef(char* file, std::uint16_t key, int winattr, int textattr, int selattr, int barattr,
             void (*open)());
int whelpwin(int srow, int scol, int erow, int ecol, int btype, int title);
int whelpcat(int category);
int whelppcat(int category);
int whelpush();
int whelpushc(int category);
int whelpop();
int whelpopc();
int whelpclr();

// The routine attached to the help key.
void whelpshow();

// Help undefined again.
void help_reset();
// Help and every layer below it back to their start, for repeated runs in
// one process: help_reset, then keyboard_layer_reset. (The forms keep no
// state between runs, so for the typewriter this is every layer under it.)
void help_layer_reset();
// Gives the kit's menus and pick lists the key reader (keyboard_layer_link)
// and the help stack (kit/upcalls.hpp). The typewriter's start-up calls it
// once the layers are reset, and so do the tests that use the kit with help.
void help_layer_link();
