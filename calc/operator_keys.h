#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "view/tape_file.h"

namespace talven {

// Completes the entry, applies the pending operator to the total, marks the
// entry line with it, shows the total and moves the entry line into the tape;
// the same line, and after "=" or Enter the total, go to the tape file.
void OperatorKey(CalcState& state, ConsoleSurface& console, std::string_view key,
                 TapeFile* tape = nullptr);

// The arithmetic of the pending operator on the total and the operand, then
// the rule that a number typed after a total starts a new calculation.
void ApplyPending(CalcState& state);

}  // namespace talven
