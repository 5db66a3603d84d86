// The console backend for a real colour text terminal: ncursesw draws the cell
// model, and our own KeyDecoder reads the raw bytes of standard input.
#pragma once

#include <memory>
#include <string>

#include "console/console_backend.h"

namespace talven {

struct TerminalOptions {
  // Draw without colour, in the bold and reverse looks of a terminal that has none.
  bool noColour = false;
};

// Takes over the terminal on standard input and output: raw mode, hidden
// cursor, the alternate screen where the terminal has one. Returns nullptr and
// a one-line reason in `error`, leaving the terminal untouched, when either is
// not a terminal or TERM names no usable terminal type.
//
// From then on the backend owns SIGWINCH, SIGTSTP, SIGCONT, the terminating
// signals and the crash signals. A terminating signal or a hang-up restores
// the terminal and ends the process with status 128 + the signal number, at
// the next ReadKeys or WaitForInput.
std::unique_ptr<ConsoleBackend> OpenTerminalBackend(std::string& error,
                                                    const TerminalOptions& options);

}  // namespace talven
