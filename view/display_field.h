// The 22-column field through which the entry line and the result line are written.
#pragma once

#include <array>
#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "view/layout.h"

namespace talven {

using DisplayField = std::array<char, layout::kFieldWidth>;

// Right-aligned: 22 - L spaces then the text, or the first 22 characters of a longer text.
DisplayField FillDisplayField(std::string_view text);

// Writes the field at column 42 of `row` with a line break after it.
void WriteDisplayField(ConsoleSurface& console, int row, const DisplayField& field);

// Shows the entry on the entry line.
void ShowEntry(const CalcState& state, ConsoleSurface& console);

// Shows the total on the result line, in the form the mode asks for, and puts
// the cursor back on the entry line.
void ShowAccumulator(const CalcState& state, ConsoleSurface& console);

}  // namespace talven
