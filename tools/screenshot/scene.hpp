// The moments of a session that the pictures show, played on the headless
// backend.
#pragma once

#include <optional>
#include <string>

#include "platform/screen.hpp"

namespace kelvaro::screenshot {

enum class Scene {
  Typing,     // a few lines of a letter typed, a word carried over to the next
  RulerMenu,  // the same, with the ruler menu opened by Ctrl-R
};

// The ruler the session starts with (DEFAULT.RUL): margins at columns 6 and
// 64, tab stops at 11 and 41.
extern const char* const kSceneRuler;

// The paragraph's first line as typed after a Tab: its last word, "machine",
// ends in the typing field's last column and is carried over.
extern const char* const kCarriedLine;

// Runs the program in a fresh temporary directory (so that nothing it writes
// lands anywhere else), plays the scene's keys and returns the screen as it
// is when the program waits for the next key; empty when the program ended
// before that. Changes the working directory and KLVO_PRINTER and KLVO_MOUSE
// for the run only.
std::optional<platform::Screen> capture(Scene scene);

}  // namespace kelvaro::screenshot
