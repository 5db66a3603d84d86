// The operator keys on the screen and the tape file.
#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"

namespace talven {

// Completes the entry and applies the pending operator to the total, marks
// the entry line with it, shows the total and moves the entry line into the
// tape; the same line, and after "=" or Enter the total, go to the tape file.
void OperatorKey(CalcState& state, ConsoleSurface& console, std::string_view key,
                 TapeFile* tape = nullptr);

}  // namespace talven
