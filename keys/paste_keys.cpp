#include "keys/paste_keys.h"

#include <cmath>
#include <vector>

#include "calc/fault.h"
#include "calc/key_rules.h"
#include "console/keys.h"
#include "keys/dispatch.h"
#include "keys/entry_keys.h"
#include "keys/operator_key.h"
#include "tape/tape_record.h"
#include "view/number_format.h"
#include "view/paste_notice.h"

namespace talven {
namespace {

struct Action {
  enum class Kind { kOperator, kEntry, kClear, kWaiting };
  Kind kind;
  char key = 0;           // kOperator, kWaiting: the operator
  std::string_view text;  // kEntry: the figure characters
};

// The operator a figure needs after `waiting` ('+' or '-') for its sign.
char SignedOperator(char waiting, bool negative) {
  return (waiting == '-') != negative ? '-' : '+';
}

bool IsFigureCharacter(char c) {
  return c != '+' && c != '-' && c != '*' && c != '/' && c != '^' && c != '=';
}

// The keys that take the line; a reason instead when it cannot be taken.
std::string_view Plan(const CalcState& state, const PastedLine& reading, bool& stops,
                      std::vector<Action>& actions) {
  if (state.paste.figureOwed) {
    actions.push_back({Action::Kind::kOperator, SignedOperator('+', reading.negative), {}});
  } else if (!state.entryText.empty()) {
    stops = true;
    return not_read::kEntryTyped;
  } else {
    const char waiting = state.pendingOperator;
    if (waiting == '+' || waiting == '-') {
      const char wanted = SignedOperator(waiting, reading.negative);
      if (wanted != waiting) actions.push_back({Action::Kind::kWaiting, wanted, {}});
    } else if (IsTotalKey(waiting)) {
      if (reading.negative) {
        actions.push_back({Action::Kind::kClear, 0, {}});
        actions.push_back({Action::Kind::kWaiting, '-', {}});
      }
    } else if (reading.negative) {
      return not_read::kNegativeAfter;
    }
  }
  const std::string_view keys = reading.keys;
  for (std::size_t at = 0; at < keys.size();) {
    if (!IsFigureCharacter(keys[at])) {
      actions.push_back({Action::Kind::kOperator, keys[at++], {}});
      continue;
    }
    std::size_t end = at;
    while (end < keys.size() && IsFigureCharacter(keys[end])) ++end;
    actions.push_back({Action::Kind::kEntry, 0, keys.substr(at, end - at)});
    at = end;
  }
  return {};
}

void Operate(CalcState& state, char key) {
  ApplyOperator(state, key);
  // The display's rule: in hexadecimal mode a total beyond 32 bits faults.
  if (state.hexMode) FormatTotal(state.accumulator, true);
}

bool IsAdditive(char key) {
  return key == '+' || key == '-' || IsTotalKey(key);
}

// Sums of pasted decimal figures (each below 10^255, for the entry reads no
// more) on a total far from the largest double cannot fault, so the common
// column needs no working out on a copy.
bool PlainlyClean(const CalcState& state, const std::vector<Action>& actions) {
  if (state.hexMode || !IsAdditive(state.pendingOperator)) return false;
  if (!(std::fabs(state.accumulator) < 1e300)) return false;
  for (const Action& action : actions) {
    if ((action.kind == Action::Kind::kOperator || action.kind == Action::Kind::kWaiting) &&
        !IsAdditive(action.key)) {
      return false;
    }
  }
  return true;
}

// Whether the actions, and the operation of a figure they leave on the
// entry, run without a fault: worked out on a copy, by the rules alone.
bool RunsClean(const CalcState& state, const std::vector<Action>& actions) {
  if (PlainlyClean(state, actions)) return true;
  CalcState copy;
  copy.accumulator = state.accumulator;
  copy.entryText = state.entryText;
  copy.pendingOperator = state.pendingOperator;
  copy.hexMode = state.hexMode;
  copy.numberTyped = state.numberTyped;
  try {
    for (const Action& action : actions) {
      switch (action.kind) {
        case Action::Kind::kOperator:
          Operate(copy, action.key);
          break;
        case Action::Kind::kEntry:
          AppendToEntry(copy, action.text);
          break;
        case Action::Kind::kClear:
          ClearTotal(copy);
          break;
        case Action::Kind::kWaiting:
          copy.pendingOperator = action.key;
          break;
      }
    }
    if (!actions.empty() && actions.back().kind == Action::Kind::kEntry) Operate(copy, '+');
  } catch (const Fault&) {
    return false;
  }
  return true;
}

void Run(CalcState& state, ConsoleSurface& console, const std::vector<Action>& actions,
         TapeFile* tape) {
  for (const Action& action : actions) {
    switch (action.kind) {
      case Action::Kind::kOperator:
        OperatorKey(state, console, std::string_view(&action.key, 1), tape);
        break;
      case Action::Kind::kEntry:
        EntryKey(state, console, action.text);
        break;
      case Action::Kind::kClear:
        DispatchKey(state, console, " ", tape);
        break;
      case Action::Kind::kWaiting:
        // No tape line of its own: the figure's line shows the operator
        // applied. The file says which one waits now, as after a key.
        state.pendingOperator = action.key;
        if (RecordsWanted(tape)) tape->Append(PendingRecord(action.key));
        break;
    }
  }
}

void Note(PasteProgress& paste, std::string_view line, std::string_view reason) {
  if (paste.notRead++ > 0) return;
  paste.firstNotReadNumber = paste.lines;
  paste.firstNotRead.assign(line);
  paste.reason = reason;
}

void TakeLine(CalcState& state, ConsoleSurface& console, std::string_view line, bool tail,
              TapeFile* tape) {
  PasteProgress& paste = state.paste;
  ++paste.lines;
  PastedLine reading;
  bool stops = false;
  if (line.size() >= kMaxPastedLine) {
    reading.kind = PastedLine::Kind::kNotRead;
    reading.reason = not_read::kLineTooLong;
    stops = true;
  } else {
    reading = ReadPastedLine(line, state.hexMode, paste.marks);
    stops = reading.reason == not_read::kTooLong;
  }
  if (reading.kind == PastedLine::Kind::kNothing) return;
  if (paste.stopped) return Note(paste, line, reading.reason);
  if (reading.kind == PastedLine::Kind::kNotRead) {
    paste.stopped = stops;
    return Note(paste, line, reading.reason);
  }
  std::vector<Action> actions;
  std::string_view reason = Plan(state, reading, stops, actions);
  if (reason.empty() && !RunsClean(state, actions)) {
    reason = not_read::kWouldFault;
    stops = true;
  }
  if (!reason.empty()) {
    paste.stopped = stops;
    return Note(paste, line, reason);
  }
  Run(state, console, actions, tape);
  paste.figureOwed = actions.back().kind == Action::Kind::kEntry;
  paste.owedFromTail = tail;
}

}  // namespace

void PasteKeys(CalcState& state, ConsoleSurface& console, std::string_view pastedKey,
               TapeFile* tape) {
  std::string_view text = PastedTextOf(pastedKey);
  while (!text.empty()) {
    const std::size_t lineBreak = text.find(kPastedLineBreak);
    const bool tail = lineBreak == std::string_view::npos;
    TakeLine(state, console, text.substr(0, lineBreak), tail, tape);
    text = tail ? std::string_view{} : text.substr(lineBreak + 1);
  }
  if (!PasteEnds(pastedKey)) return;
  PasteProgress& paste = state.paste;
  if (paste.figureOwed && !paste.owedFromTail) OperatorKey(state, console, "+", tape);
  PasteProgress done;
  done.marks = paste.marks;
  std::swap(done, paste);
  if (done.notRead == 0) return;
  ShowPasteNotice(console, done.notRead, done.firstNotReadNumber, done.firstNotRead, done.reason);
  paste.noticeShown = true;
}

}  // namespace talven
