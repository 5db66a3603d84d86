#pragma once

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"

namespace talven {

// The whole program on a ready console: start-up, the key loop, and the end
// through the quit keys or the fault screen; both end the same, with 0. With a
// `tape` that records, the session goes to the tape file as it happens: a
// header first, a fault's line last.
int RunCalculator(CalcState& state, ConsoleSurface& console, TapeFile* tape = nullptr);

}  // namespace talven
