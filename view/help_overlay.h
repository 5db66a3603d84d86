#pragma once

#include "console/console_surface.h"

namespace talven {

// Shows the list of keys left of the face until a key is pressed, then blanks
// its area and puts the cursor back. The key that closes it is swallowed.
void HelpOverlay(ConsoleSurface& console);

}  // namespace talven
