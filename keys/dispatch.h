// One key on the screen and the tape file: the row of the key table it
// matches, and that row's action.
#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"

namespace talven {

// Runs the row that `key` matches, if any; pasted text does what its lines'
// figures and operators typed do (keys/paste_keys.h). `tape`, when given, records what
// the key puts on the tape and does to the total.
void DispatchKey(CalcState& state, ConsoleSurface& console, std::string_view key,
                 TapeFile* tape = nullptr);

}  // namespace talven
