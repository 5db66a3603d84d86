// Everything the calculator knows. One instance for the whole run, owned by
// the program and passed by reference to every operation that reads or writes it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "calc/paste_line.h"

namespace talven {

// How many lines the paper tape keeps, the last ones entered: all that its
// window on the face shows.
inline constexpr int kTapeLength = 11;

// A paste being taken, part by part, and what it leaves to tell.
struct PasteProgress {
  NumberMarks marks;          // the user's, for reading pasted figures
  bool figureOwed = false;    // a pasted figure waits on the entry for its operator key
  bool owedFromTail = false;  // ... and it came after the paste's last line break
  bool stopped = false;       // a line stopped the paste: the rest is not read
  int lines = 0;              // lines of this paste so far
  int notRead = 0;
  int firstNotReadNumber = 0;
  std::string firstNotRead;
  std::string_view reason;   // why the first line not read was not read
  bool noticeShown = false;  // the lines not read are told left of the face
};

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
  PasteProgress paste;
};

}  // namespace talven
