// Stopping and going on again: the terminal given back before the program
// stops on SIGTSTP (the suspend key among its senders) and taken over again
// when it goes on, and whether a shell is there to take it back.
#pragma once

namespace kelvaro::platform::terminal_detail {

// Puts SIGTSTP's handler in place: it gives the terminal back, stops the
// process as the default action would, and takes the terminal over again when
// the process goes on. Async-signal-safe.
void handle_stop();

// Whether the shell can take the program back after it stops.
bool has_job_control();

}  // namespace kelvaro::platform::terminal_detail
