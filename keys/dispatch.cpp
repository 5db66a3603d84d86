#include "keys/dispatch.h"

#include <optional>

#include "calc/key_rules.h"
#include "calc/paste_rule.h"
#include "console/keys.h"
#include "keys/entry_keys.h"
#include "keys/operator_key.h"
#include "tape/tape_record.h"
#include "view/colours.h"
#include "view/display_field.h"
#include "view/face.h"

namespace talven {

static_assert(kPastedLineBreak == kPasteLineBreak,
              "the console and the rule agree on a line break");

void DispatchKey(CalcState& state, ConsoleSurface& console, std::string_view key, TapeFile* tape) {
  if (IsPastedKey(key)) {
    // Data, not a command: what it acts as is a key typed, with all that the
    // key does on the screen and the tape, and never more.
    const std::optional<char> acts = PastedKeyAction(key[1], state.hexMode, state.numberTyped);
    if (acts) DispatchKey(state, console, std::string_view(&*acts, 1), tape);
    return;
  }
  switch (MatchKey(key, state.hexMode)) {
    case KeyRow::kQuit:
      UseColours(console, kPlainColours);
      console.ClearScreen();
      state.quitRequested = true;
      return;
    case KeyRow::kMode:
      SwitchMode(state);
      ShowModeIndicator(console, state.hexMode);
      if (RecordsWanted(tape)) tape->Append(ModeRecord(state.hexMode));
      return;
    case KeyRow::kClear:
      ClearTotal(state);
      ShowAccumulator(state, console);
      if (RecordsWanted(tape)) tape->Append(ClearRecord(state.hexMode));
      return;
    case KeyRow::kEntry:
      return EntryKey(state, console, key);
    case KeyRow::kOperator:
      return OperatorKey(state, console, key, tape);
    case KeyRow::kBackspace:
      return BackspaceKey(state, console);
    case KeyRow::kIgnored:
      return;
  }
}

}  // namespace talven
