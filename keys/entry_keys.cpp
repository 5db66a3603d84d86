/*
 * Changes the entry by the key rules, then redraws it; a backspace that removed nothing draws
 * nothing.
 */
#include "keys/entry_keys.h"

#include "calc/key_rules.h"
#include "view/display_field.h"

namespace talven {

void EntryKey(CalcState& state, ConsoleSurface& console, std::string_view key) {
  AppendToEntry(state, key);
  ShowEntry(state, console);
}

void BackspaceKey(CalcState& state, ConsoleSurface& console) {
  if (TakeBackFromEntry(state)) ShowEntry(state, console);
}

}  // namespace talven
