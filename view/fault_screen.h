#pragma once

#include <string_view>

#include "console/console_surface.h"

namespace talven {

// The one fault screen: a message in white on red over whatever the fault
// left on screen, any key to end, then a cleared screen.
void FaultHandler(ConsoleSurface& console);

// The fault screen's one message, for every kind of fault.
inline constexpr std::string_view kFaultScreenMessage = "OverFlow...  Press Enter to quit.";

}  // namespace talven
