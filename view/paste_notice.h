// Tells, left of the face, about the lines of a paste that were not read:
// how many, and the first of them quoted with why. It stands in the help's
// area and colours until the next key.
#pragma once

#include <string_view>

#include "console/console_surface.h"

namespace talven {

// `count` lines were not read; the first was line `number` of the paste,
// `line` (UTF-8), not read for `reason`. The cursor and the current colours
// are left as they were.
void ShowPasteNotice(ConsoleSurface& console, int count, int number, std::string_view line,
                     std::string_view reason);

// Blanks the notice's area as the help's closing does, leaving the cursor and
// the current colours as they were.
void BlankPasteNotice(ConsoleSurface& console);

}  // namespace talven
