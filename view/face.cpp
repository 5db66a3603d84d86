/*
 * Paints the whole start screen: the frame from row 2 down at column 40, then the key legend and
 * the mode indicator. The indicator can also be rewritten alone, and doing so leaves colours 10 on
 * 1 set for whatever is written next.
 */
#include "view/face.h"

#include <array>
#include <string_view>

namespace talven {
namespace {

// CP437 frame texts, 26 characters each.
constexpr std::string_view kTitle = "\xC9\xCD\xCD\xCD   TALVEN 1.0    \xCD\xCD\xCD\xCD\xBB";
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

constexpr int kFaceColumn = 40;
constexpr int kFirstFrameRow = 2;

// Rows 2 to 20; the bottom edge on row 21 is written without a line break.
constexpr std::array<std::string_view, 19> kFrame = {
    kTitle, kShade, kLabel, kShade, kDivider, kBody, kBody, kBody,    kBody, kBody,
    kBody,  kBody,  kBody,  kBody,  kBody,    kBody, kBody, kDivider, kBody,
};

}  // namespace

void DrawFace(ConsoleSurface& console) {
  // No text is written in 7 on 0; the pair is set for the clearing that follows.
  console.SetColours(7, 0);
  console.ClearScreen();
  console.SetColours(14, 1);
  int row = kFirstFrameRow;
  for (std::string_view line : kFrame) {
    console.SetCursor(row++, kFaceColumn);
    console.WriteLine(line);
  }
  // The 19 frame lines have moved row from 2 to 21, so the bottom edge follows the length of
  // kFrame.
  console.SetCursor(row, kFaceColumn);
  console.WriteText(kBottom);
  console.SetCursor(23, 46);
  console.SetColours(12, 0);
  console.WriteLine(kLegend);
  ShowModeIndicator(console, false);
}

void ShowModeIndicator(ConsoleSurface& console, bool hex) {
  console.SetCursor(1, 48);
  console.SetColours(12, 0);
  // Both texts are seven characters long, so each fully replaces the other in columns 48 to 54.
  console.WriteLine(hex ? "  Hex  " : "Decimal");
  console.SetColours(10, 1);
}

}  // namespace talven
