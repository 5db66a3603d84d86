// Checks shared by the end-to-end tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/screen_model.h"
#include "tests/pty_harness.h"
#include "tests/shown_model.h"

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

// The program ends with the given wait status and leaves the terminal as it found it.
::testing::AssertionResult EndsCleanly(PtyHarness& pty, int expectedStatus);
// Types `key` (Q unless told), and the program ends with status 0 and leaves
// the terminal as it found it: the way out of most end-to-end cases.
::testing::AssertionResult QuitsCleanly(PtyHarness& pty, std::string_view key = "q");

// The face's rows right after start-up, as the terminal shows them in a
// UTF-8 locale; and with "Hex" as the mode indicator, as one H leaves it.
std::vector<std::string> FaceRows();
std::vector<std::string> HexFaceRows();
// Waits until the terminal shows the face as start-up draws it.
::testing::AssertionResult ShowsFace(PtyHarness& pty);

// Whether the terminal shows the model (ShowsModel, FirstDifference) is
// tests/shown_model.h.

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
