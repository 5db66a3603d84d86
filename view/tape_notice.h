// What the screen says once the tape file stopped saving: the calculator
// goes on, and the user knows from then on what the file lacks.
#pragma once

#include "console/console_surface.h"

namespace talven {

// Writes the notice on rows 22-23, columns 1-37, in light red: that the tape
// stopped saving, and after which line of this session (`linesSaved` of
// them were saved). The cursor and the colours are left as they were.
void ShowTapeStopped(ConsoleSurface& console, long linesSaved);

}  // namespace talven
