#include "app/run.h"

#include "app/key_loop.h"
#include "calc/calc_state.h"
#include "console/fault.h"
#include "console/fault_handler.h"
#include "console/help_overlay.h"
#include "view/display_field.h"
#include "view/face.h"

namespace talven {

int RunCalculator(CalcState& state, ConsoleSurface& console) {
  console.ArmFaultTrap(FaultHandler);
  try {
    console.SetKeyHandler(1, HelpOverlay);
    console.EnableKeyTrap(1);
    state = CalcState{};
    DrawFace(console);
    ShowAccumulator(state, console);
    KeyLoop(state, console);
  } catch (const Fault& fault) {
    // The interrupted work is abandoned; the fault screen ends the run.
    console.DeliverFault(fault);
  }
  console.EndProgram();
  return 0;
}

}  // namespace talven
