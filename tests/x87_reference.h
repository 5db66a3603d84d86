// The arithmetic as it was done with x86's x87 long double, whose significand is the 64 bits the
// rules ask for: the reference that talven's portable arithmetic must match bit for bit for
// + - * / and the entry reading. Its power comes from the x87's own log2 and exp2 and is only
// compared, not matched. Built on x86 only.
#pragma once

#include <string_view>

#include "tests/number_outcome.h"

namespace talven::testing {

// '+', '-', '*', '/' or '^' in long double, rounded to double; the same faults as talven's.
Outcome X87OperatorOutcome(char op, double a, double b);
// The decimal reading of an entry: its digits as talven scans them, then the powers of ten
// and the scaling in long double.
Outcome X87EntryOutcome(std::string_view text);

}  // namespace talven::testing
