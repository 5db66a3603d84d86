/*
 * Waits in AwaitKey so that the message stays up until a key comes, then clears with the plain
 * colours set.
 */
#include "view/fault_screen.h"

#include "view/colours.h"
#include "view/layout.h"

namespace talven {

void ShowFaultScreen(ConsoleSurface& console) {
  UseColours(console, kFaultColours);
  console.SetCursor(layout::kFaultRow, 1);
  console.WriteLine(kFaultScreenMessage);
  console.AwaitKey();  // the key itself is discarded
  UseColours(console, kPlainColours);
  console.ClearScreen();
}

}  // namespace talven
