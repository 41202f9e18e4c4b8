// The help window.
#include "help/help.hpp"

void whelpshow() {}
