/*
 * Pads a text into a fixed-width field and writes it on the entry or the result row. The field is
 * written at full width, so a shorter text leaves nothing of a longer one before it.
 */
#include "view/display_field.h"

#include <algorithm>

#include "view/number_format.h"

namespace talven {

DisplayField FillDisplayField(std::string_view text) {
  DisplayField field;
  field.fill(' ');
  const std::size_t shown = std::min(text.size(), field.size());
  // Counting back from the end leaves the padding on the left: "12" takes the last 2 of 22 places,
  // an empty text none.
  std::copy_n(text.begin(), shown, field.end() - static_cast<std::ptrdiff_t>(shown));
  return field;
}

void WriteDisplayField(ConsoleSurface& console, int row, const DisplayField& field) {
  console.SetCursor(row, layout::kFieldColumn);
  console.WriteLine(std::string_view(field.data(), field.size()));
}

void ShowEntry(const CalcState& state, ConsoleSurface& console) {
  WriteDisplayField(console, layout::kEntryRow, FillDisplayField(state.entryText));
}

void ShowAccumulator(const CalcState& state, ConsoleSurface& console) {
  console.SetCursor(layout::kResultRow, layout::kFieldColumn);
  // A total outside the 32-bit range faults here, leaving the line as it was.
  const DisplayField field = FillDisplayField(FormatTotal(state.accumulator, state.hexMode));
  console.WriteLine(std::string_view(field.data(), field.size()));
  console.SetCursor(layout::kEntryRow, layout::kFieldColumn);
}

}  // namespace talven
