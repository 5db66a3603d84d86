#pragma once

#include <string_view>

#include "console/console_surface.h"

namespace talven {

// The mode indicator's words, centred above the face; the tape file records
// a switch of mode by the same words.
inline constexpr std::string_view kHexWord = "Hex";
inline constexpr std::string_view kDecimalWord = "Decimal";

// Clears the screen and draws the framed calculator, its key legend and the
// "Decimal" indicator; leaves colours 10 on 1 for the display lines.
void DrawFace(ConsoleSurface& console);

// Writes the mode indicator above the face; leaves colours 10 on 1.
void ShowModeIndicator(ConsoleSurface& console, bool hex);

}  // namespace talven
