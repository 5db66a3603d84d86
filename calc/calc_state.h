// Everything the calculator knows. One instance for the whole run, owned by
// the program and passed by reference to every operation that reads or writes it.
#pragma once

#include <array>
#include <string>

namespace talven {

// How many lines the paper tape keeps, the last ones entered: all that its
// window on the face shows.
inline constexpr int kTapeLength = 11;

struct CalcState {
  double accumulator = 0;  // the running total, shown on the result line
  std::string entryText;   // CP437 characters typed since the last operator key
  char pendingOperator =
      '+';  // '+', '-', '*', '/', '^', '=' or '\r': applied by the next operator key
  bool hexMode = false;
  bool numberTyped = false;  // a digit, point or hex letter since the last operator key
  bool quitRequested = false;
  // The paper tape as shown, oldest first: the mark column and the field, 23
  // characters each once written, empty before.
  std::array<std::string, kTapeLength> tapeLines;
};

}  // namespace talven
