#include "view/face.h"

#include <array>
#include <string_view>

#include "view/layout.h"

namespace talven {
namespace {

// CP437 frame texts, 26 characters each.
constexpr std::size_t kFrameWidth = 26;
constexpr std::string_view kShade =
    "\xBA  \xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1  \xBA";
constexpr std::string_view kLabel = "\xBA  \xB1\xB1>  Calculator  <\xB1\xB1  \xBA";
constexpr std::string_view kDivider =
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xB6";
constexpr std::string_view kBody = "\xBA                        \xBA";
constexpr std::string_view kBottom =
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xBC";
constexpr std::string_view kLegend = "+ - / *  ^ = H Q ";

// The top edge carries the face's own title, which is no version number: it
// stays as it is from release to release.
constexpr std::string_view kTitle = "\xC9\xCD\xCD\xCD   TALVEN 1.0    \xCD\xCD\xCD\xCD\xBB";
static_assert(kTitle.size() == kFrameWidth);

}  // namespace

void DrawFace(ConsoleSurface& console) {
  // Rows 2 to 20; the bottom edge on row 21 is written without a line break.
  const std::array<std::string_view, 19> frame = {
      kTitle, kShade, kLabel, kShade, kDivider, kBody, kBody, kBody,    kBody, kBody,
      kBody,  kBody,  kBody,  kBody,  kBody,    kBody, kBody, kDivider, kBody,
  };
  console.SetColours(7, 0);
  console.ClearScreen();
  console.SetColours(14, 1);
  int row = layout::kFaceRow;
  for (std::string_view line : frame) {
    console.SetCursor(row++, layout::kFaceColumn);
    console.WriteLine(line);
  }
  console.SetCursor(row, layout::kFaceColumn);
  console.WriteText(kBottom);
  console.SetCursor(layout::kLegendRow, layout::kLegendColumn);
  console.SetColours(12, 0);
  console.WriteLine(kLegend);
  ShowModeIndicator(console, false);
}

void ShowModeIndicator(ConsoleSurface& console, bool hex) {
  console.SetCursor(layout::kModeRow, layout::kModeColumn);
  console.SetColours(12, 0);
  console.WriteLine(hex ? "  Hex  " : "Decimal");
  console.SetColours(10, 1);
}

}  // namespace talven
