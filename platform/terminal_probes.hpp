// What the environment tells about the terminal before it is taken over: the
// locale's character set, the colours and glyphs it shows, and whether a
// mouse may be used in it.
#pragma once

#include "platform/terminal_frame.hpp"

namespace kelvaro::platform::terminal_detail {

// Whether the locale that the environment names (LC_ALL, LC_CTYPE, LANG)
// uses UTF-8. The program's own locale is left as it is.
bool locale_is_utf8();

// The colours and glyphs that TERM, COLORTERM, NO_COLOR and the locale ask
// for.
TerminalProfile profile_from_environment();

// Whether the mouse is used: KLVO_MOUSE decides when it is set ("0" is no);
// otherwise everywhere but inside GNU screen.
bool mouse_wanted();

}  // namespace kelvaro::platform::terminal_detail
