#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "view/tape_file.h"

namespace talven {

// Polls keys and dispatches them until a quit key. `tape`, when given,
// records what the keys put on the tape and do to the total.
void KeyLoop(CalcState& state, ConsoleSurface& console, TapeFile* tape = nullptr);

// Runs the dispatch row that `key` matches, if any.
void DispatchKey(CalcState& state, ConsoleSurface& console, std::string_view key,
                 TapeFile* tape = nullptr);

}  // namespace talven
