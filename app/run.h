#pragma once

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"

namespace talven {

// The whole program on a ready console: start-up, the key loop, and the end
// through the quit keys or the fault screen. Returns the exit status: 0, or
// 1 when a write to the tape file failed. With a `tape` that records, the
// session goes to the tape file as it happens: a header first, a fault's
// line last. What the console's backend throws to end the program from
// outside (a signal, a hang-up) passes through to the caller.
int RunCalculator(CalcState& state, ConsoleSurface& console, TapeFile* tape = nullptr);

}  // namespace talven
