#pragma once

#include <string_view>

#include "console/console_surface.h"

namespace talven {

// What the fault screen says: the fault, which the tape file records too,
// then what to do.
inline constexpr std::string_view kFaultScreenMessage = "OverFlow...  Press Enter to quit.";
inline constexpr std::string_view kFaultMessage =
    kFaultScreenMessage.substr(0, kFaultScreenMessage.find("  "));

// The one fault screen: a message in white on red over whatever the fault
// left on screen, any key to end, then a cleared screen. The console's fault
// trap.
void ShowFaultScreen(ConsoleSurface& console);

}  // namespace talven
