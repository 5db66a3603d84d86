// What the console surface needs from the outside world: a place to show its
// cell model and a source of decoded keys. A terminal in production, memory in tests.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "console/screen_model.h"

namespace talven {

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // Makes the screen show `model`. Only cells that differ from the previous
  // call need to be sent.
  virtual void Present(const ScreenModel& model) = 0;

  // Present, with `beforeShowing` run once the frame is made and just before
  // any of it is written: what must be safe before the screen shows it (the
  // tape's lines reaching the disk) finishes while the frame is prepared.
  // Without a frame to prepare, it simply runs first.
  virtual void PresentAfter(const ScreenModel& model, const std::function<void()>& beforeShowing) {
    beforeShowing();
    Present(model);
  }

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
