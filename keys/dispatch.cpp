/*
 * Blanks a leftover paste notice, hands pasted text to the paste code, and otherwise runs the one
 * action MatchKey picks for the key in the current mode. Mode and clear are carried out here in a
 * fixed order: state, then screen, then tape record. Entry, operator and backspace keys go to
 * handlers that do their own drawing.
 */
#include "keys/dispatch.h"

#include "calc/key_rules.h"
#include "console/keys.h"
#include "keys/entry_keys.h"
#include "keys/operator_key.h"
#include "keys/paste_keys.h"
#include "tape/tape_record.h"
#include "view/colours.h"
#include "view/display_field.h"
#include "view/face.h"
#include "view/paste_notice.h"

namespace talven {

void DispatchKey(CalcState& state, ConsoleSurface& console, std::string_view key, TapeFile* tape) {
  // What a paste left to tell stands until the next key, which then does its own work.
  if (state.paste.noticeShown) {
    state.paste.noticeShown = false;
    BlankPasteNotice(console);
  }
  // Tested before the table, so pasted text is not itself matched as a quit, mode or clear key.
  if (IsPastedKey(key)) return PasteKeys(state, console, key, tape);
  switch (MatchKey(key, state.hexMode)) {
    case KeyRow::kQuit:
      UseColours(console, kPlainColours);
      console.ClearScreen();
      state.quitRequested = true;
      return;
    case KeyRow::kMode:
      // Comes first because the indicator and the record both read the new hexMode.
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
