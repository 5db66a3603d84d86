#pragma once

#include <array>
#include <string_view>

#include "console/console_surface.h"

namespace talven {

// Shows the list of keys left of the face until a key is pressed, then blanks
// its area and puts the cursor back. The key that closes it is swallowed.
void HelpOverlay(ConsoleSurface& console);

// The help's lines, top to bottom; the plain mode prints them as they stand.
inline constexpr std::array<std::string_view, 17> kHelpLines = {
    "   Valid keys are:",
    "",
    "Q or ESC    - Quit TALVEN",
    "H           - Toggle Hex,Decimal",
    "+           - Add",
    "-           - Subtract",
    "*           - Multiply",
    "/           - Divide",
    "^           - Raise to a power",
    "Spacebar    - Clear ",
    "= or ENTER  - Total",
    "",
    "",
    "",
    "Note: to do square roots,",
    "raise to the .5 power.",
    "    eg. 3 ^.5",
};

}  // namespace talven
