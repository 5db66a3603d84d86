#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"

namespace talven {

// Completes the entry, applies the pending operator to the total, marks the
// entry line with it, shows the total and moves the entry line into the tape.
void OperatorKey(CalcState& state, ConsoleSurface& console, std::string_view key);

// The arithmetic of the pending operator on the total and the operand, then
// the rule that a number typed after a total starts a new calculation.
void ApplyPending(CalcState& state);

}  // namespace talven
