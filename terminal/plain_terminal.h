// The terminal for the plain mode: raw mode and the same keys as the face,
// but no alternate screen, no cursor addressing, no colour: only printable
// text, CR, LF and BS go out (and the switch for bracketed paste where the
// terminal has one), so that any terminal shows it and a screen reader reads
// it line by line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/line_backend.h"

namespace talven {

struct TerminalFound;

class PlainTerminal : public LineBackend {
 public:
  // As TerminalBackend's: the tape file's writes wait here, and a message
  // goes out once the terminal has been given back.
  virtual bool WaitToWrite(int fd) = 0;
  virtual void Tell(std::string_view message) = 0;
};

// Whether the terminal on standard input and output cannot position the
// cursor (TERM=dumb, or an entry without cup), so that plain mode starts in
// place of the face: true, with the line that says so in `note`.
bool CannotPositionCursor(const TerminalFound& found, std::string& note);

// Takes over the terminal on standard input and output for the plain mode.
// TERM need not name a known type: nothing but text is sent. Null, with a
// one-line reason in `error`, leaving the terminal untouched, when either is
// not a terminal. Signals as OpenTerminalBackend has them: a terminating
// one or the terminal going away throws EndRequest from the next operation.
std::unique_ptr<PlainTerminal> OpenPlainTerminal(const TerminalFound& found, std::string& error);

}  // namespace talven
