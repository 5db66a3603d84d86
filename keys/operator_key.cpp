#include "keys/operator_key.h"

#include "calc/key_rules.h"
#include "tape/tape_record.h"
#include "view/display_field.h"
#include "view/layout.h"
#include "view/paper_tape.h"

namespace talven {

void OperatorKey(CalcState& state, ConsoleSurface& console, std::string_view key, TapeFile* tape) {
  console.WriteLine("");
  const OperatorStep step = ApplyOperator(state, key.front());
  console.SetCursor(layout::kEntryRow, layout::kMarkColumn);
  // The mark is the operator just applied, not the key; Enter's mark is only a line break.
  console.WriteLine(std::string_view(&step.applied, 1));
  ShowAccumulator(state, console);
  AdvanceTape(state, console);
  // Written only once the line is on the tape: after a fault it never gets there.
  if (RecordsWanted(tape)) tape->Append(OperatorRecords(step, state));
}

}  // namespace talven
