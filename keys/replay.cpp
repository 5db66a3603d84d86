#include "keys/replay.h"

#include <string_view>

#include "keys/dispatch.h"
#include "keys/entry_keys.h"
#include "keys/operator_key.h"
#include "tape/tape_replay.h"
#include "view/face.h"
#include "view/layout.h"

namespace talven {
namespace {

// Where the drawing must start: the entry line whose operator key filled the
// first of the tape's rows that the last keys leave on screen. Everything the
// screen shows of the lines before it is drawn again by those keys.
std::size_t FirstDrawn(const std::vector<TapeLine>& lines) {
  int entries = 0;
  for (std::size_t i = lines.size(); i > 0; --i) {
    if (lines[i - 1].kind == TapeLine::Kind::kEntry && ++entries == layout::kTapeRows) {
      return i - 1;
    }
  }
  return 0;
}

}  // namespace

void ReplayTapeLines(CalcState& state, ConsoleSurface& console,
                     const std::vector<TapeLine>& lines) {
  // A long session: its lines up to the last screenful by the rules alone,
  // which is quicker by far than drawing each. The last eleven entries then
  // fill every row of the tape, and each draws the total; the mode shown is
  // the mode in force, as the last H key left it.
  const std::size_t first = FirstDrawn(lines);
  for (std::size_t i = 0; i < first; ++i) ApplyTapeLine(state, lines[i]);
  if (first > 0) ShowModeIndicator(console, state.hexMode);
  for (std::size_t i = first; i < lines.size(); ++i) {
    const TapeLine& line = lines[i];
    switch (line.kind) {
      case TapeLine::Kind::kEntry:
        // The entry is typed whole, in whichever mode: its letters were
        // typed in hexadecimal mode even when an H came before the operator.
        PrepareEntry(state, line);
        if (EntryTyped(line)) EntryKey(state, console, line.figure);
        OperatorKey(state, console, std::string_view(&kUnknownKey, 1));
        break;
      case TapeLine::Kind::kClear:
        DispatchKey(state, console, " ");
        break;
      case TapeLine::Kind::kMode:
        if (state.hexMode != line.hexMode) DispatchKey(state, console, "H");
        break;
      case TapeLine::Kind::kHeader:
      case TapeLine::Kind::kPending:
      case TapeLine::Kind::kTotal:
      case TapeLine::Kind::kFault:
        // Nothing on the screen: only what the state keeps.
        ApplyTapeLine(state, line);
        break;
    }
  }
}

}  // namespace talven
