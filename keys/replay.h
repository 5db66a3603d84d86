// Taking a session up again: the lines of a tape file replayed through the
// key handlers, so that the state and every cell of the screen come out as
// the keys that made those lines left them.
#pragma once

#include <vector>

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_reader.h"

namespace talven {

// Replays `lines` (a session as FindResumeSession gives it: worked out once
// by the rules, so that none of them faults) on the face as start-up draws
// it. Nothing goes to a tape file.
void ReplayTapeLines(CalcState& state, ConsoleSurface& console, const std::vector<TapeLine>& lines);

}  // namespace talven
