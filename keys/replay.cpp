#include "keys/replay.h"

#include <string_view>

#include "keys/dispatch.h"
#include "keys/entry_keys.h"
#include "view/face.h"

namespace talven {

void ReplayTapeLines(CalcState& state, ConsoleSurface& console, const ResumeSession& session) {
  if (session.skipped) {
    // The lines before the last screenful were worked out by the rules: the
    // steps then fill every row of the tape and draw the total, and the mode
    // shown is the mode in force, as the last H key left it.
    state.accumulator = session.total;
    state.pendingOperator = session.waiting;
    state.hexMode = session.hexMode;
    ShowModeIndicator(console, state.hexMode);
  }
  for (const ReplayStep& step : session.steps) {
    if (step.waiting != 0) state.pendingOperator = step.waiting;
    if (step.entryLine) {
      state.entryText.clear();
      state.numberTyped = false;
      // The entry is typed whole, in whichever mode: its letters were
      // typed in hexadecimal mode even when an H came before the operator.
      if (step.typed) EntryKey(state, console, step.entry);
    }
    if (step.key != 0) DispatchKey(state, console, std::string_view(&step.key, 1));
  }
}

}  // namespace talven
