// The console backend for a real colour text terminal, put together from the
// session (terminal modes, signals, job control), the looks of this terminal,
// the frame encoder and the input reader.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/console_backend.h"
#include "console/screen_model.h"
#include "terminal/capabilities.h"

namespace talven {

struct TerminalOptions {
  bool noColour = false;  // the user asked for no colour (NO_COLOR)
  // Where the hidden cursor rests between frames (1-based), for screen
  // readers and braille displays that follow it.
  int restRow = 1;
  int restColumn = 1;
  // The rows and columns from the top left that hold all the program ever
  // draws. A terminal with room for them shows the model, cut where it has
  // not room for it all; a smaller one, a notice of the size needed.
  int neededRows = kRows;
  int neededColumns = kColumns;
};

// What ends the program from outside: a signal whose default action ends the
// process, or the terminal going away. Thrown by the backend's operations
// once it has arrived, through whatever the program was doing, and caught
// only at the top, which gives the terminal back (Restore), says what it has
// to say and then ends: DieBy(signal), or with status 128 + SIGHUP for a
// terminal that went away. Not a std::exception, so that nothing else takes it.
struct EndRequest {
  int signal = 0;  // 0: the terminal went away
};

class TerminalBackend : public ConsoleBackend {
 public:
  // For the program's other writes while the terminal is taken (the tape
  // file): sleeps until `fd` takes bytes and returns true; false once the
  // program must end, and the write is to be given up.
  virtual bool WaitToWrite(int fd) = 0;
  // A message on standard error, once the terminal has been given back.
  // After a terminating signal, only as far as a terminal that has stopped
  // reading takes it at once.
  virtual void Tell(std::string_view message) = 0;
};

// The terminal on standard input and output as TERM describes it, looked up
// once at start-up: the choice of mode and the backend share the one reading
// of its entry.
struct TerminalFound {
  bool terminals = false;  // standard input and output are both terminals
  std::string term;        // TERM, when set
  // Its entry, once read (with or without cursor addressing).
  std::unique_ptr<TerminalCapabilities> capabilities;
  // Why the face cannot take the terminal over; empty when it can.
  std::string error;
};
TerminalFound FindTerminal();

// Takes over the terminal `found` describes: raw mode, hidden cursor, the
// alternate screen where the terminal has one. Returns nullptr and a one-line
// reason in `error`, leaving the terminal untouched, when either stream is
// not a terminal or TERM names no usable terminal type.
//
// From then on the backend owns every signal whose default action ends the
// process, and SIGTSTP, SIGCONT and SIGWINCH. A terminating signal and the
// terminal going away interrupt whatever the backend waits for or writes,
// and its next operation throws EndRequest. SIGTSTP ignored at the start
// stays ignored, and the suspend key then does nothing.
std::unique_ptr<TerminalBackend> OpenTerminalBackend(TerminalFound found, std::string& error,
                                                     const TerminalOptions& options = {});

// Death by `signal`, with its default action, so that the parent sees what
// ended the program. Once the terminal has been given back.
[[noreturn]] void DieBy(int signal) noexcept;

// Whether OpenTerminalBackend would take over the terminal `found`
// describes, asked without touching it: false, with the reason it would give,
// when not. For whatever must not be done (a file created) when start-up
// would fail.
bool TerminalUsable(const TerminalFound& found, std::string& error);

}  // namespace talven
