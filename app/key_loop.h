#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"

namespace talven {

// Polls keys and dispatches them until a quit key.
void KeyLoop(CalcState& state, ConsoleSurface& console);

// Runs the dispatch row that `key` matches, if any.
void DispatchKey(CalcState& state, ConsoleSurface& console, std::string_view key);

}  // namespace talven
