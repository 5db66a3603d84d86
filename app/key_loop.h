#pragma once

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"

namespace talven {

// Polls keys and dispatches them until a quit key. `tape`, when given,
// records what the keys put on the tape and do to the total.
void KeyLoop(CalcState& state, ConsoleSurface& console, TapeFile* tape = nullptr);

}  // namespace talven
