#include "app/plain_run.h"

#include <deque>
#include <functional>
#include <string>

#include "app/session_start.h"
#include "calc/fault.h"
#include "console/keys.h"
#include "keys/plain_keys.h"
#include "tape/tape_messages.h"
#include "tape/tape_record.h"
#include "tape/tape_replay.h"

namespace talven {
namespace {

// The next key, sleeping while none waits; `beforeWait` runs before each sleep.
std::string NextKey(LineBackend& backend, std::deque<std::string>& waiting,
                    const std::function<void()>& beforeWait) {
  while (waiting.empty()) {
    backend.ReadKeys(waiting);
    if (!waiting.empty()) break;
    beforeWait();
    backend.WaitForInput();
  }
  std::string key = std::move(waiting.front());
  waiting.pop_front();
  return key;
}

}  // namespace

void StartState(CalcState& state, const ResumeSession* resume) {
  const NumberMarks marks = state.paste.marks;
  state = resume != nullptr ? resume->end : CalcState{};
  state.quitRequested = false;
  state.paste = PasteProgress{};
  state.paste.marks = marks;
}

int RunPlain(CalcState& state, LineBackend& backend, TapeFile* tape, const ResumeSession* resume,
             bool hex) {
  StartState(state, resume);
  PlainKeys keys(state, backend, [tape](std::string_view records) {
    if (RecordsWanted(tape)) tape->Append(records);
  });
  bool failureTold = false;
  // What is shown next must be on the disk first; a tape that stops saving
  // says so at once, not only at the end.
  const std::function<void()> beforeWait = [&] {
    if (tape == nullptr) return;
    tape->Sync();
    if (failureTold || tape->failure() == 0) return;
    failureTold = true;
    keys.Say(TapeNotSavedMessage(*tape));
  };
  std::deque<std::string> waiting;
  try {
    if (RecordsWanted(tape)) tape->Append(StartRecord(resume != nullptr));
    keys.Start(resume != nullptr);
    if (hex && !state.hexMode) keys.Key("H");
    while (!state.quitRequested) keys.Key(NextKey(backend, waiting, beforeWait));
  } catch (const Fault&) {
    // Written before the message waits, so that a hang-up there loses nothing.
    if (RecordsWanted(tape)) tape->Append(FaultRecord());
    keys.ShowFault();
    // Keys typed ahead of the fault must not end it unseen; F1 does nothing here.
    waiting.clear();
    backend.DiscardInput();
    while (IsF1Key(NextKey(backend, waiting, beforeWait))) {
    }
  }
  if (tape != nullptr) tape->Sync();
  backend.Restore();
  return tape != nullptr && tape->failure() != 0 ? 1 : 0;
}

}  // namespace talven
