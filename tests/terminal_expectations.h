// Checks shared by the end-to-end tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/screen_model.h"
#include "tests/pty_harness.h"

namespace talven {

// A wait status as waitpid reports a normal exit with `code`.
constexpr int ExitStatus(int code) {
  return code << 8;
}

// The program ends, with the given wait status.
::testing::AssertionResult EndsWith(PtyHarness& pty, int expectedStatus);

// What every way out must leave behind: the modes as they were, the cursor
// shown, the normal screen back, bracketed paste off.
::testing::AssertionResult LeftTerminalAsFound(const PtyHarness& pty);

// The model's 80x25 cells, each with its text and PC colours, in the middle
// of the terminal (the spare rows and columns split evenly, the odd one below
// and to the right), and every cell around them blank on black. Where the
// terminal has fewer rows or columns, as many of the model's first ones.
bool ShowsModel(const PtyHarness& pty, const ScreenModel& model);
// The first cell that differs, for a failure message.
std::string FirstDifference(const PtyHarness& pty, const ScreenModel& model);
// Waits until the terminal shows `model`, or says where it differs.
::testing::AssertionResult EventuallyShows(PtyHarness& pty, const ScreenModel& model);
// What the in-memory console shows once the keys (typed one at a time) are dealt with.
ScreenModel ModelAfter(std::string_view keys);

// Every row of a terminal of `rows` x `columns`, too small for the
// calculator, as its notice leaves them: what it needs, what it has, the way
// out, each line in the middle.
std::vector<std::string> SizeNoticeRows(int rows, int columns);

// Without a UTF-8 locale the frame comes from the line-drawing set: single
// lines for the double ones, cell for cell where the Unicode frame would be.
std::string AsLineDrawing(std::string_view text);

}  // namespace talven
