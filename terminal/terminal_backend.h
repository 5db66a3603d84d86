// The console backend for a real colour text terminal, put together from the
// session (terminal modes, signals, job control), the looks of this terminal,
// the frame encoder and the input reader.
#pragma once

#include <memory>
#include <string>

#include "console/console_backend.h"

namespace talven {

struct TerminalOptions {
  bool noColour = false;  // the user asked for no colour (NO_COLOR)
  // Where the hidden cursor rests between frames (1-based), for screen
  // readers and braille displays that follow it.
  int restRow = 1;
  int restColumn = 1;
};

// Takes over the terminal on standard input and output: raw mode, hidden
// cursor, the alternate screen where the terminal has one. Returns nullptr
// and a one-line reason in `error`, leaving the terminal untouched, when
// either is not a terminal or TERM names no usable terminal type.
//
// From then on the backend owns every signal whose default action ends the
// process, and SIGTSTP, SIGCONT and SIGWINCH. A terminating signal gives the
// terminal back, then the process dies by that signal; the terminal going
// away ends it with status 128 + SIGHUP.
std::unique_ptr<ConsoleBackend> OpenTerminalBackend(std::string& error,
                                                    const TerminalOptions& options = {});

// Whether OpenTerminalBackend would find a terminal to take over, asked
// without touching it: false, with the reason it would give, when not. For
// whatever must not be done (a file created) when start-up would fail.
bool TerminalUsable(std::string& error);

}  // namespace talven
