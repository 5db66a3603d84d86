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
#include "view/tape_notice.h"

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
  // is shown, instead of one for every line. The frame that first follows a
  // failed write or sync says so, and every frame after it, until the end.
  bool ending = false;
  bool told = false;
  // Taken off however the run ends: an end from outside unwinds through here.
  struct HookRemover {
    ConsoleSurface& console;
    ~HookRemover() {
      console.SetPresentHook(nullptr);
      console.SetFrameHook(nullptr);
      console.SetSleepHook(nullptr);
    }
  } hookRemover{console};
  if (tape != nullptr) {
    console.SetPresentHook([tape] { tape->Sync(); });
    console.SetFrameHook([tape, &console, &ending, &told] {
      if (tape->failure() == 0 || told || ending) return false;
      told = true;
      ShowTapeStopped(console, tape->linesSaved());
      return true;
    });
  }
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
  // The screen is cleared by now: nothing more is drawn on it.
  ending = true;
  console.EndProgram();
  return tape != nullptr && tape->failure() != 0 ? 1 : 0;
}

}  // namespace talven
