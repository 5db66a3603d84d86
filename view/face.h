#pragma once

#include "console/console_surface.h"

namespace talven {

// Clears the screen and draws the framed calculator, its key legend and the
// "Decimal" indicator; leaves colours 10 on 1 for the display lines.
void DrawFace(ConsoleSurface& console);

// Writes the mode indicator above the face; leaves colours 10 on 1.
void ShowModeIndicator(ConsoleSurface& console, bool hex);

}  // namespace talven
