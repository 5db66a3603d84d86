// What the console surface needs from the outside world: a place to show its
// cell model and a source of decoded keys. A terminal in production, memory in tests.
#pragma once

#include <deque>
#include <string>

#include "console/screen_model.h"

namespace talven {

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // Makes the screen show `model`. Only cells that differ from the previous
  // call need to be sent.
  virtual void Present(const ScreenModel& model) = 0;

  // Whether what Present shows can be seen. False while the screen stands
  // in for it with something else (a window too small for it): the keys
  // still come, but nothing shown by them would be.
  virtual bool ScreenVisible() const { return true; }

  // Appends every key that has arrived to `keys`, in order, without waiting.
  // Keys are texts as the key poll returns them: one character, or code 0
  // followed by a PC scan code.
  virtual void ReadKeys(std::deque<std::string>& keys) = 0;

  // Sleeps until a key may have arrived. Never returns early without cause:
  // an idle program must cost nothing.
  virtual void WaitForInput() = 0;

  // Forgets every key that has arrived and not yet been read.
  virtual void DiscardInput() = 0;

  // Gives the keyboard and screen back as they were found. Safe to call twice.
  virtual void Restore() noexcept = 0;
};

}  // namespace talven
