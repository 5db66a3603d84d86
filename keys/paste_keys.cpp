/*
 * Turns pasted text into the key presses that typing it would take. TakePaste cuts the text into
 * lines; each is read, planned as a list of actions, checked for faults and only then run through
 * a PasteTaker. Progress is kept in state.paste, so a paste may come in several parts: the line
 * count, a stop and a figure still owed its operator carry over between calls. FaceTaker sends the
 * actions to the screen and the tape file.
 */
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

// One step of a planned line. `text` is a view into the reading's keys, so a plan must not outlive
// them.
struct Action {
  enum class Kind { kOperator, kEntry, kClear, kWaiting };
  Kind kind;
  char key = 0;           // kOperator, kWaiting: the operator
  std::string_view text;  // kEntry: the figure characters
};

// The operator a figure needs after `waiting` ('+' or '-') for its sign.
char SignedOperator(char waiting, bool negative) {
  // Unlike signs subtract: (3) after '+' gives '-', and (3) after '-' gives '+', since taking away
  // -3 adds 3.
  return (waiting == '-') != negative ? '-' : '+';
}

bool IsFigureCharacter(char c) {
  return c != '+' && c != '-' && c != '*' && c != '/' && c != '^' && c != '=';
}

// The keys that take the line; a reason instead when it cannot be taken.
std::string_view Plan(const CalcState& state, const PastedLine& reading, bool& stops,
                      std::vector<Action>& actions) {
  // Tested before entryText: an owed figure is still on the entry and would otherwise pass for one
  // being typed. With 12 owed, a line (3) first presses '-', which completes the 12 and leaves '-'
  // waiting for the 3.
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
      // Clearing first keeps the old total out of the new calculation: after a total of 50, (3)
      // gives 0 - 3 = -3, not 47.
      if (reading.negative) {
        actions.push_back({Action::Kind::kClear, 0, {}});
        actions.push_back({Action::Kind::kWaiting, '-', {}});
      }
    } else if (reading.negative) {
      return not_read::kNegativeAfter;
    }
  }
  // Runs of figure characters become one entry each, and every operator its own action: 12*3 gives
  // entry 12, operator *, entry 3.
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

// The formatted text is dropped; FormatTotal is called for the fault it may throw.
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
  // Written as a negated "less than" so that a NaN total also fails and goes to the full trial.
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
    // A figure left open is completed by a later key, when its line can no longer be refused.
    // Trying its operation now, with '+' as the completing key, brings out the fault in time.
    if (!actions.empty() && actions.back().kind == Action::Kind::kEntry) Operate(copy, '+');
  } catch (const Fault&) {
    return false;
  }
  return true;
}

// The waiting operator is set here, before the taker is told, so a taker has only to record it;
// the other actions change the state through the taker.
void Run(CalcState& state, const std::vector<Action>& actions, PasteTaker& taker) {
  for (const Action& action : actions) {
    switch (action.kind) {
      case Action::Kind::kOperator:
        taker.Operator(action.key);
        break;
      case Action::Kind::kEntry:
        taker.Entry(action.text);
        break;
      case Action::Kind::kClear:
        taker.Clear();
        break;
      case Action::Kind::kWaiting:
        // No tape line of its own: the figure's line shows the operator applied.
        state.pendingOperator = action.key;
        taker.Waiting(action.key);
        break;
    }
  }
}

// The face's keys, drawn on the console and recorded in the tape file.
class FaceTaker final : public PasteTaker {
 public:
  FaceTaker(CalcState& state, ConsoleSurface& console, TapeFile* tape)
      : state_(state), console_(console), tape_(tape) {}
  void Operator(char key) override {
    OperatorKey(state_, console_, std::string_view(&key, 1), tape_);
  }
  void Entry(std::string_view figure) override { EntryKey(state_, console_, figure); }
  // Pressed as a real Space, so the screen and the tape record are those of the typed key.
  void Clear() override { DispatchKey(state_, console_, " ", tape_); }
  void Waiting(char key) override {
    if (RecordsWanted(tape_)) tape_->Append(PendingRecord(key));
  }

 private:
  CalcState& state_;
  ConsoleSurface& console_;
  TapeFile* tape_;
};

// Only the first unread line keeps its number, text and reason; later ones just raise the count.
// The text is copied, as the pasted part may be gone when the paste ends.
void Note(PasteProgress& paste, std::string_view line, std::string_view reason, PasteTaker& taker) {
  taker.NotRead(paste.lines, line, reason, paste.stopped);
  if (paste.notRead++ > 0) return;
  paste.firstNotReadNumber = paste.lines;
  paste.firstNotRead.assign(line);
  paste.reason = reason;
}

void TakeLine(CalcState& state, std::string_view line, bool tail, PasteTaker& taker) {
  PasteProgress& paste = state.paste;
  // Blank lines count too, so a reported number matches the line's place in the paste.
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
  // Returns before the stop is looked at, so lines with nothing on them are not counted as unread
  // even after a stop.
  if (reading.kind == PastedLine::Kind::kNothing) return;
  if (paste.stopped) return Note(paste, line, reading.reason, taker);
  if (reading.kind == PastedLine::Kind::kNotRead) {
    Note(paste, line, reading.reason, taker);
    // Set after Note, which passes on the old value: the line that stops the paste is not itself
    // reported as coming after a stop.
    paste.stopped = stops;
    return;
  }
  std::vector<Action> actions;
  std::string_view reason = Plan(state, reading, stops, actions);
  if (reason.empty() && !RunsClean(state, actions)) {
    reason = not_read::kWouldFault;
    stops = true;
  }
  // A refused line leaves figureOwed alone, so an earlier line's figure is still completed by the
  // next line taken or by the paste's end.
  if (!reason.empty()) {
    Note(paste, line, reason, taker);
    paste.stopped = stops;
    return;
  }
  Run(state, actions, taker);
  paste.figureOwed = actions.back().kind == Action::Kind::kEntry;
  paste.owedFromTail = tail;
}

}  // namespace

bool TakePaste(CalcState& state, std::string_view text, bool ends, PasteTaker& taker,
               PasteProgress& done) {
  if (state.paste.marks.fromEnvironment) state.paste.marks = NumberMarksOf("");
  while (!text.empty()) {
    const std::size_t lineBreak = text.find(kPastedLineBreak);
    const bool tail = lineBreak == std::string_view::npos;
    TakeLine(state, text.substr(0, lineBreak), tail, taker);
    text = tail ? std::string_view{} : text.substr(lineBreak + 1);
  }
  if (!ends) return false;
  PasteProgress& paste = state.paste;
  // RunsClean worked out this same '+' when it accepted the figure's line. A figure from the tail
  // is left open for the user's next key.
  if (paste.figureOwed && !paste.owedFromTail) taker.Operator('+');
  // After the swap the caller holds the finished progress, and state.paste starts afresh with only
  // the marks kept.
  done = PasteProgress{};
  done.marks = paste.marks;
  std::swap(done, paste);
  return true;
}

void PasteKeys(CalcState& state, ConsoleSurface& console, std::string_view pastedKey,
               TapeFile* tape) {
  FaceTaker taker(state, console, tape);
  PasteProgress done;
  if (!TakePaste(state, PastedTextOf(pastedKey), PasteEnds(pastedKey), taker, done)) return;
  if (done.notRead == 0) return;
  ShowPasteNotice(console, done.notRead, done.firstNotReadNumber, done.firstNotRead, done.reason);
  // Set only after the last part, so DispatchKey blanks the notice on the next key.
  state.paste.noticeShown = true;
}

}  // namespace talven
