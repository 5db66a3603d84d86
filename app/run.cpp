#include "app/run.h"

#include <ctime>

#include "app/key_loop.h"
#include "calc/calc_state.h"
#include "calc/fault.h"
#include "tape/tape_record.h"
#include "view/display_field.h"
#include "view/face.h"
#include "view/fault_screen.h"
#include "view/help_overlay.h"

namespace talven {
namespace {

void RecordStart(TapeFile& tape) {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  tape.Append(HeaderRecord(local));
}

}  // namespace

int RunCalculator(CalcState& state, ConsoleSurface& console, TapeFile* tape) {
  console.ArmFaultTrap(FaultHandler);
  try {
    console.SetKeyHandler(1, HelpOverlay);
    console.EnableKeyTrap(1);
    state = CalcState{};
    if (Recording(tape)) RecordStart(*tape);
    DrawFace(console);
    ShowAccumulator(state, console);
    KeyLoop(state, console, tape);
  } catch (const Fault&) {
    // Written before the fault screen waits, so that a hang-up there loses nothing.
    if (Recording(tape)) tape->Append(FaultRecord());
    // The interrupted work is abandoned; the fault screen ends the run.
    console.DeliverFault();
  }
  console.EndProgram();
  return tape != nullptr && tape->failure() != 0 ? 1 : 0;
}

}  // namespace talven
