// The entry keys: what they do to the entry, then the entry line drawn again.
#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"

namespace talven {

// Appends a digit, a point or a hex letter to the entry and redraws it.
void EntryKey(CalcState& state, ConsoleSurface& console, std::string_view key);

// Removes the last character of the entry, if any, and redraws it.
void BackspaceKey(CalcState& state, ConsoleSurface& console);

}  // namespace talven
