// What the plain mode needs from the outside world: lines out, printed one
// after the other and never redrawn, and the same keys the face gets. A
// terminal in production, memory in tests.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace talven {

class LineOutput {
 public:
  virtual ~LineOutput() = default;

  // Sends `text`: printable characters, CR, LF and BS only, so that any
  // terminal shows it and a screen reader reads it as it comes.
  virtual void Write(std::string_view text) = 0;

  // How many characters a line holds before the terminal wraps it; 0 when
  // nobody knows.
  virtual int Columns() = 0;
};

// A discarded line: what the rules are tried on before they are applied.
class NoLineOutput final : public LineOutput {
 public:
  void Write(std::string_view) override {}
  int Columns() override { return 0; }
};

class LineBackend : public LineOutput {
 public:
  // Appends every key that has arrived to `keys`, in order, without waiting,
  // as ConsoleBackend::ReadKeys does.
  virtual void ReadKeys(std::deque<std::string>& keys) = 0;

  // Sends what was written, then sleeps until a key may have arrived.
  virtual void WaitForInput() = 0;

  // Forgets every key that has arrived and not yet been read.
  virtual void DiscardInput() = 0;

  // Sends what was written and gives the keyboard back as it was found.
  // Safe to call twice.
  virtual void Restore() noexcept = 0;
};

}  // namespace talven
