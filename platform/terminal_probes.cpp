// The environment probes: locale, colours and the mouse rule.
#include "platform/terminal_probes.hpp"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvaro::platform::terminal_detail {

bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = ::nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
  }
  (void)std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

TerminalProfile profile_from_environment() {
  return choose_profile(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"),
                        locale_is_utf8());
}

// GNU screen holds back a lone ESC while a mouse mode is on (Esc then comes
// only with the next key), so inside it the mouse is used only when
// KLVO_MOUSE asks for it. tmux, which may also call itself screen, does not.
bool mouse_wanted() {
  const char* asked = std::getenv("KLVO_MOUSE");
  if (asked != nullptr && *asked != '\0') return std::strcmp(asked, "0") != 0;
  const char* sty = std::getenv("STY");
  const char* term = std::getenv("TERM");
  const bool in_screen =
      (sty != nullptr && *sty != '\0') ||
      (term != nullptr && std::strncmp(term, "screen", 6) == 0 && std::getenv("TMUX") == nullptr);
  return !in_screen;
}

}  // namespace kelvaro::platform::terminal_detail
