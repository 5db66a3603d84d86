#pragma once

#include "console/console_surface.h"

namespace talven {

// The one fault screen: a message in white on red over whatever the fault
// left on screen, any key to end, then a cleared screen.
void FaultHandler(ConsoleSurface& console);

}  // namespace talven
