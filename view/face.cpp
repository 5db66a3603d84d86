#include "view/face.h"

#include <array>
#include <string_view>

#include "view/colours.h"
#include "view/layout.h"

namespace talven {
namespace {

// CP437 frame texts, 26 characters each.
constexpr std::size_t kFrameWidth = layout::kFaceWidth;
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
  UseColours(console, kPlainColours);
  console.ClearScreen();
  UseColours(console, kFaceColours);
  int row = layout::kFaceRow;
  for (std::string_view line : frame) {
    console.SetCursor(row++, layout::kFaceColumn);
    console.WriteLine(line);
  }
  console.SetCursor(row, layout::kFaceColumn);
  console.WriteText(kBottom);
  console.SetCursor(layout::kLegendRow, layout::kLegendColumn);
  UseColours(console, kLabelColours);
  console.WriteLine(kLegend);
  ShowModeIndicator(console, false);
}

void ShowModeIndicator(ConsoleSurface& console, bool hex) {
  console.SetCursor(layout::kModeRow, layout::kModeColumn);
  UseColours(console, kLabelColours);
  // The wider word fills the indicator; the other stands in its middle.
  const std::string_view word = hex ? kHexWord : kDecimalWord;
  std::string shown(kDecimalWord.size(), ' ');
  shown.replace((shown.size() - word.size()) / 2, word.size(), word);
  console.WriteLine(shown);
  UseColours(console, kFigureColours);
}

}  // namespace talven
