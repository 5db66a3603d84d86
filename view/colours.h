// The colours the calculator draws in, each pair named for what it is used for.
#pragma once

#include "console/colours.h"
#include "console/console_surface.h"

namespace talven {

struct ColourPair {
  int foreground;
  int background;
};

// A cleared screen and the key list (F1).
inline constexpr ColourPair kPlainColours{colour::kLightGrey, colour::kBlack};
// The frame and what is written on it; also what the key list leaves behind.
inline constexpr ColourPair kFaceColours{colour::kYellow, colour::kBlue};
// The mode indicator and the key legend, on the black around the face.
inline constexpr ColourPair kLabelColours{colour::kLightRed, colour::kBlack};
// The entry and the total, as the mode indicator leaves the console.
inline constexpr ColourPair kFigureColours{colour::kLightGreen, colour::kBlue};
// The fault screen's message.
inline constexpr ColourPair kFaultColours{colour::kWhite, colour::kRed};

inline void UseColours(ConsoleSurface& console, ColourPair colours) {
  console.SetColours(colours.foreground, colours.background);
}

}  // namespace talven
