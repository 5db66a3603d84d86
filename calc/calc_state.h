// Everything the calculator knows. One instance for the whole run, owned by
// the program and passed by reference to every operation that reads or writes it.
#pragma once

#include <array>
#include <string>

namespace talven {

struct CalcState {
  double accumulator = 0;  // the running total, shown on the result line
  double operand = 0;      // the completed entry while an operator key runs; 0 otherwise
  std::string entryText;   // CP437 characters typed since the last operator key
  char pendingOperator =
      '+';  // '+', '-', '*', '/', '^', '=' or '\r': applied by the next operator key
  bool hexMode = false;
  bool numberTyped = false;  // a digit, point or hex letter since the last operator key
  bool quitRequested = false;
  std::array<std::string, 13> tapeLines;  // slots 1-13 at indices 0-12
};

}  // namespace talven
