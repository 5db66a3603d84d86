// Taking a session up again: the steps the tape layer worked out from a tape
// file replayed through the key handlers, so that the state and every cell
// of the screen come out as the keys that made those lines left them.
#pragma once

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_replay.h"

namespace talven {

// Replays `session` (worked out by the rules already, so that none of its
// steps faults) on the face as start-up draws it. Nothing goes to a tape file.
void ReplayTapeLines(CalcState& state, ConsoleSurface& console, const ResumeSession& session);

}  // namespace talven
