/*
 * Picks the wording by the saved count, paints it over a fixed block of cells, then puts back the
 * colours and cursor it read beforehand.
 */
#include "view/tape_notice.h"

#include <array>
#include <string>

#include "view/colours.h"
#include "view/layout.h"

namespace talven {

void ShowTapeStopped(ConsoleSurface& console, long linesSaved) {
  const std::array<std::string, layout::kTapeNoticeRows> rows =
      linesSaved == 0
          ? std::array<std::string, layout::kTapeNoticeRows>{"The tape file stopped saving:",
                                                             "no line of this session was saved."}
          : std::array<std::string, layout::kTapeNoticeRows>{
                "The tape file stopped saving after",
                "line " + std::to_string(linesSaved) + " of this session."};
  const int savedRow = console.CursorRow();
  const int savedColumn = console.CursorColumn();
  const ColourPair colours{console.foreground(), console.background()};
  UseColours(console, kTapeNoticeColours);
  for (int i = 0; i < layout::kTapeNoticeRows; ++i) {
    std::string text = rows[i].substr(0, layout::kTapeNoticeColumns);
    text.resize(layout::kTapeNoticeColumns, ' ');
    console.SetCursor(layout::kTapeNoticeRow + i, 1);
    console.WriteText(text);
  }
  UseColours(console, colours);
  console.SetCursor(savedRow, savedColumn);
}

}  // namespace talven
