#pragma once

#include "calc/calc_state.h"
#include "console/console_surface.h"

namespace talven {

// The whole program on a ready console: start-up, the key loop, and the end
// through the quit keys or the fault screen. Returns the exit status.
int RunCalculator(CalcState& state, ConsoleSurface& console);

}  // namespace talven
