#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"

namespace talven {

// The longest entry; the key that would make it longer faults instead.
inline constexpr std::size_t kMaxEntryLength = 32767;

// Appends a digit, a point or a hex letter to the entry and redraws it.
void EntryKey(CalcState& state, ConsoleSurface& console, std::string_view key);

// Removes the last character of the entry, if any, and redraws it.
void BackspaceKey(CalcState& state, ConsoleSurface& console);

// Draws the entry right-aligned on row 18, columns 42-63.
void ShowEntry(const CalcState& state, ConsoleSurface& console);

}  // namespace talven
