// Where everything stands on the 80x25 screen (rows and columns 1-based).
#pragma once

#include "calc/calc_state.h"

namespace talven::layout {

// The face: rows 2-21, columns 40-65; the mode indicator above it, the key legend below.
inline constexpr int kFaceRow = 2;
inline constexpr int kFaceColumn = 40;
inline constexpr int kModeRow = 1;
inline constexpr int kModeColumn = 48;
inline constexpr int kLegendRow = 23;
inline constexpr int kLegendColumn = 46;
inline constexpr int kFaceWidth = 26;

// The paper tape's window, rows 7-17, and the entry line below it: the applied
// operator in column 41, the entry in the display field after it.
inline constexpr int kFirstTapeRow = 7;
inline constexpr int kTapeRows = kTapeLength;
inline constexpr int kEntryRow = 18;
inline constexpr int kMarkColumn = 41;
inline constexpr int kResultRow = 20;

// The one field through which the entry and the total are shown, right-aligned.
inline constexpr int kFieldColumn = 42;
inline constexpr int kFieldWidth = 22;
inline constexpr int kFieldLastColumn = kFieldColumn + kFieldWidth - 1;

// The help's area left of the face, and the fault message's row.
inline constexpr int kHelpRows = 20;
inline constexpr int kHelpColumns = 37;
inline constexpr int kFaultRow = 1;

// All the calculator ever draws stands in rows 1 to 23 and columns 1 to 65,
// down to the key legend and across to the face's right edge; rows 24 and 25
// and columns 66 to 80 stay blank. A smaller window can show all of it.
inline constexpr int kDrawnRows = kLegendRow;
inline constexpr int kDrawnColumns = kFaceColumn + kFaceWidth - 1;
static_assert(kHelpRows <= kDrawnRows && kHelpColumns <= kDrawnColumns);

}  // namespace talven::layout
