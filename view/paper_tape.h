#pragma once

#include "calc/calc_state.h"
#include "console/console_surface.h"

namespace talven {

// Copies the entry line off the screen into the tape, redraws the tape on
// rows 7-17 and blanks the entry line.
void AdvanceTape(CalcState& state, ConsoleSurface& console);

}  // namespace talven
