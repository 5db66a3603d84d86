#include "app/run.h"

#include "app/key_loop.h"
#include "app/session_start.h"
#include "calc/calc_state.h"
#include "calc/fault.h"
#include "calc/number_library.h"
#include "keys/replay.h"
#include "tape/tape_record.h"
#include "view/display_field.h"
#include "view/face.h"
#include "view/fault_screen.h"
#include "view/help_overlay.h"

namespace talven {
namespace {

void RecordStart(TapeFile& tape, bool resumed) {
  tape.Append(StartRecord(resumed));
}

}  // namespace

int RunCalculator(CalcState& state, ConsoleSurface& console, TapeFile* tape,
                  const ResumeSession* resume) {
  console.ArmFaultTrap(ShowFaultScreen);
  // Group commit: one sync for all the lines behind a frame, just before it
  // is shown, instead of one for every line.
  if (tape != nullptr) console.SetPresentHook([tape] { tape->Sync(); });
  // MPFR and GMP once the first frame is out, before the first key needs them.
  console.SetSleepHook(LoadNumberLibrary);
  try {
    console.SetKeyHandler(1, HelpOverlay);
    console.EnableKeyTrap(1);
    // Everything starts afresh but the user's way of writing figures.
    const NumberMarks marks = state.paste.marks;
    state = CalcState{};
    state.paste.marks = marks;
    if (RecordsWanted(tape)) RecordStart(*tape, resume != nullptr);
    DrawFace(console);
    ShowAccumulator(state, console);
    // Before the first frame: the first screen shown is the resumed one.
    if (resume != nullptr) ReplayTapeLines(state, console, *resume);
    KeyLoop(state, console, tape);
  } catch (const Fault&) {
    // Written before the fault screen waits, so that a hang-up there loses nothing.
    if (RecordsWanted(tape)) tape->Append(FaultRecord());
    // The interrupted work is abandoned; the fault screen ends the run.
    console.DeliverFault();
  }
  console.EndProgram();
  console.SetPresentHook(nullptr);
  console.SetSleepHook(nullptr);
  return tape != nullptr && tape->failure() != 0 ? 1 : 0;
}

}  // namespace talven
