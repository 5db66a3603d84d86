#include "view/help_overlay.h"

#include <string>
#include <string_view>
#include <utility>

#include "console/keys.h"
#include "view/colours.h"
#include "view/layout.h"

namespace talven {
namespace {

constexpr std::string_view kBlank = "                                     ";
static_assert(kBlank.size() == layout::kHelpColumns);

}  // namespace

void HelpOverlay(ConsoleSurface& console) {
  const int savedRow = console.CursorRow();
  const int savedColumn = console.CursorColumn();
  console.SetCursor(1, 1);
  UseColours(console, kPlainColours);
  for (std::string_view line : kHelpLines) console.WriteLine(line);
  // The key that closes the help is discarded, unless it is the start of a
  // paste: that closes the help as a key does and is then taken whole. So is
  // a key typed while the screen could not be seen, meant for the calculator.
  std::string key = console.AwaitKey();
  const bool unseen = console.KeyCameUnseen();
  if (IsPastedKey(key) || unseen) console.PutBackKey(std::move(key), unseen);
  console.SetCursor(1, 1);
  for (int i = 0; i < layout::kHelpRows; ++i) console.WriteLine(kBlank);
  // Not the colours found on entry: what the calculator writes next comes out yellow on blue.
  UseColours(console, kFaceColours);
  console.SetCursor(savedRow, savedColumn);
}

}  // namespace talven
