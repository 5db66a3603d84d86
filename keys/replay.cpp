#include "keys/replay.h"

#include <string_view>

#include "keys/dispatch.h"
#include "keys/entry_keys.h"
#include "keys/operator_key.h"
#include "tape/tape_replay.h"

namespace talven {

void ReplayTapeLines(CalcState& state, ConsoleSurface& console,
                     const std::vector<TapeLine>& lines) {
  for (const TapeLine& line : lines) {
    switch (line.kind) {
      case TapeLine::Kind::kEntry:
        // The entry is typed whole, in whichever mode: its letters were
        // typed in hexadecimal mode even when an H came before the operator.
        PrepareEntry(state, line);
        if (EntryTyped(line)) EntryKey(state, console, line.figure);
        OperatorKey(state, console, std::string_view(&kUnknownKey, 1));
        break;
      case TapeLine::Kind::kClear:
        DispatchKey(state, console, " ");
        break;
      case TapeLine::Kind::kMode:
        if (state.hexMode != line.hexMode) DispatchKey(state, console, "H");
        break;
      case TapeLine::Kind::kHeader:
      case TapeLine::Kind::kPending:
      case TapeLine::Kind::kTotal:
      case TapeLine::Kind::kFault:
        // Nothing on the screen: only what the state keeps.
        ApplyTapeLine(state, line);
        break;
    }
  }
}

}  // namespace talven
