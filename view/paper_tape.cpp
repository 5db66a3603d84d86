#include "view/paper_tape.h"

#include <algorithm>
#include <string>

namespace talven {
namespace {

constexpr int kEntryRow = 18;
constexpr int kFirstColumn = 41;
constexpr int kLastColumn = 63;
constexpr int kFirstTapeRow = 7;

}  // namespace

void AdvanceTape(CalcState& state, ConsoleSurface& console) {
  auto& slots = state.tapeLines;  // slot k is at index k - 1
  // The tape keeps exactly what the user saw, read back from the screen.
  std::string captured;
  for (int column = kFirstColumn; column <= kLastColumn; ++column) {
    captured += static_cast<char>(console.ReadCell(kEntryRow, column));
    if (captured.front() == '=') captured.front() = ' ';
  }
  slots[12] = std::move(captured);
  std::rotate(slots.begin(), slots.begin() + 1, slots.end());
  slots[12].assign(kLastColumn - kFirstColumn + 1, ' ');
  for (int i = 1; i <= 12; ++i) {
    console.SetCursor(i + kFirstTapeRow - 1, kFirstColumn);
    console.WriteLine(slots[i]);
  }
}

}  // namespace talven
