#pragma once

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"
#include "tape/tape_replay.h"

namespace talven {

// The whole program on a ready console: start-up, the key loop, and the end
// through the quit keys or the fault screen. Returns the exit status: 0, or
// 1 when a write to the tape file failed. With a `tape` that records, the
// session goes to the tape file as it happens: a header first, a fault's
// line last, each frame shown only once the lines behind it are on the disk.
// With `resume`, the session goes on from the one a tape file holds
// (as ReadResumeSession finds it), replayed before the first frame, and its
// header says so. What the console's backend throws to end the program from outside
// (a signal, a hang-up) passes through to the caller.
int RunCalculator(CalcState& state, ConsoleSurface& console, TapeFile* tape = nullptr,
                  const ResumeSession* resume = nullptr);

}  // namespace talven
