#include "view/fault_screen.h"

#include "view/layout.h"

namespace talven {

void FaultHandler(ConsoleSurface& console) {
  console.SetColours(15, 4);
  console.SetCursor(layout::kFaultRow, 1);
  console.WriteLine(kFaultScreenMessage);
  console.AwaitKey();  // the key itself is discarded
  console.SetColours(7, 0);
  console.ClearScreen();
}

}  // namespace talven
