#include "app/key_loop.h"

#include <string>

#include "keys/dispatch.h"

namespace talven {

void KeyLoop(CalcState& state, ConsoleSurface& console, TapeFile* tape) {
  while (!state.quitRequested) {
    const std::string key = console.PollKey();
    if (key.empty()) {
      // Nothing waits: show the screen and sleep in the kernel until input arrives.
      console.WaitForInput();
      continue;
    }
    DispatchKey(state, console, key, tape);
  }
}

}  // namespace talven
