#include "calc/operator_keys.h"

#include "calc/arithmetic.h"
#include "calc/parse_entry.h"
#include "view/display_field.h"
#include "view/paper_tape.h"
#include "view/tape_record.h"

namespace talven {

void OperatorKey(CalcState& state, ConsoleSurface& console, std::string_view key, TapeFile* tape) {
  console.WriteLine("");
  state.operand = ParseEntry(state.entryText, state.hexMode);
  // The file's line is made while the entry is still there, and written only
  // once the line is on the tape: after a fault it never gets there.
  std::string record;
  if (Recording(tape)) {
    record = EntryRecord(state.pendingOperator, state.numberTyped, state.entryText);
  }
  state.entryText.clear();
  ApplyPending(state);
  console.SetCursor(18, 41);
  // The mark is the operator just applied, not the key; Enter's mark is only a line break.
  console.WriteLine(std::string_view(&state.pendingOperator, 1));
  state.pendingOperator = key.front();
  state.operand = 0;
  ShowAccumulator(state, console);
  AdvanceTape(state, console);
  state.numberTyped = false;
  if (!record.empty()) {
    if (key == "=" || key == "\r") record += TotalRecord(state.accumulator, state.hexMode);
    tape->Append(record);
  }
}

void ApplyPending(CalcState& state) {
  switch (state.pendingOperator) {
    case '+':
      state.accumulator = AddValues(state.accumulator, state.operand);
      break;
    case '-':
      state.accumulator = SubtractValues(state.accumulator, state.operand);
      break;
    case '*':
      state.accumulator = MultiplyValues(state.accumulator, state.operand);
      break;
    case '^':
      state.accumulator = RaiseToPower(state.accumulator, state.operand);
      break;
    case '/':
      // A zero divisor (either sign) is replaced, and the substitute stays in operand.
      if (state.operand == 0) state.operand = DivideByZeroSubstitute;
      state.accumulator = DivideValues(state.accumulator, state.operand);
      break;
    default:  // '=' and Enter do no arithmetic
      break;
  }
  const bool afterTotal = state.pendingOperator == '=' || state.pendingOperator == '\r';
  if (state.numberTyped && afterTotal) state.accumulator = state.operand;
}

}  // namespace talven
