#include "view/paper_tape.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "view/layout.h"

namespace talven {

void AdvanceTape(CalcState& state, ConsoleSurface& console) {
  using namespace layout;
  // The tape keeps exactly what the user saw, read back from the screen; an
  // "=" in the mark column is taken off as the line moves up.
  std::string captured;
  for (int column = kMarkColumn; column <= kFieldLastColumn; ++column) {
    captured += static_cast<char>(console.ReadCell(kEntryRow, column));
    if (captured.front() == '=') captured.front() = ' ';
  }
  auto& lines = state.tapeLines;
  std::move(lines.begin() + 1, lines.end(), lines.begin());
  lines.back() = std::move(captured);
  // The tape's rows, then the entry line blanked below them.
  for (int i = 0; i < kTapeRows; ++i) {
    console.SetCursor(kFirstTapeRow + i, kMarkColumn);
    console.WriteLine(lines[static_cast<std::size_t>(i)]);
  }
  console.SetCursor(kEntryRow, kMarkColumn);
  constexpr std::string_view kBlank = "                       ";
  static_assert(kBlank.size() == kFieldLastColumn - kMarkColumn + 1);
  console.WriteLine(kBlank);
}

}  // namespace talven
