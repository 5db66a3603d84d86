/*
 * Adds keys to the entry text or takes its last character away, then redraws the entry field from
 * the shared state.
 */
#include "calc/entry_line.h"

#include <new>

#include "console/fault.h"
#include "view/display_field.h"

namespace talven {

void EntryKey(CalcState& state, ConsoleSurface& console, std::string_view key) {
  // Checked before anything is appended, so a refused key leaves the text, the display and
  // numberTyped unchanged.
  if (state.entryText.size() + key.size() > kMaxEntryLength) {
    throw Fault(FaultKind::kInvalidArgument);
  }
  try {
    state.entryText += key;
  } catch (const std::bad_alloc&) {
    throw Fault(FaultKind::kOutOfRoom);
  }
  ShowEntry(state, console);
  state.numberTyped = true;
}

void BackspaceKey(CalcState& state, ConsoleSurface& console) {
  if (state.entryText.empty()) return;
  state.entryText.pop_back();
  ShowEntry(state, console);
}

void ShowEntry(const CalcState& state, ConsoleSurface& console) {
  WriteDisplayField(console, 18, FillDisplayField(state.entryText));
}

}  // namespace talven
