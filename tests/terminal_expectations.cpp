/*
 * Turns the state of a program in a pseudo-terminal into assertion results that carry their own
 * diagnosis, and builds the screens those checks compare against. The checks stack: the exit
 * status is settled first, then the terminal the program left behind, and a quit is a key sent
 * ahead of both. Expected screens come from the golden face, from arithmetic on the window size,
 * or from running the same keys through the in-memory harness.
 */
#include "tests/terminal_expectations.h"

#include <utility>

#include "tests/face_golden.h"
#include "tests/screen_harness.h"
#include "view/layout.h"

namespace talven {

::testing::AssertionResult EndsWith(PtyHarness& pty, int expectedStatus) {
  const auto status = pty.WaitForExit();
  if (!status) return ::testing::AssertionFailure() << "still running\n" << pty.Screen();
  if (*status != expectedStatus) {
    return ::testing::AssertionFailure()
           << DescribeStatus(*status) << ", expected " << DescribeStatus(expectedStatus) << "\n"
           << pty.Screen();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult LeftTerminalAsFound(const PtyHarness& pty) {
  if (!SameTermios(pty.SlaveTermios(), pty.InitialTermios())) {
    return ::testing::AssertionFailure()
           << "terminal modes " << DescribeTermios(pty.SlaveTermios()) << "\n       before "
           << DescribeTermios(pty.InitialTermios());
  }
  if (!pty.CursorVisible()) return ::testing::AssertionFailure() << "cursor left hidden";
  if (pty.AlternateScreen()) return ::testing::AssertionFailure() << "alternate screen left on";
  if (pty.BracketedPaste()) return ::testing::AssertionFailure() << "bracketed paste left on";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndsCleanly(PtyHarness& pty, int expectedStatus) {
  // A wrong or missing exit returns here, since the terminal of a program still running says
  // nothing about how it leaves it.
  if (auto ended = EndsWith(pty, expectedStatus); !ended) return ended;
  return LeftTerminalAsFound(pty);
}

::testing::AssertionResult QuitsCleanly(PtyHarness& pty, std::string_view key) {
  pty.Send(key);
  return EndsCleanly(pty, ExitStatus(0));
}

std::vector<std::string> FaceRows() {
  std::vector<std::string> rows;
  for (const auto& row : testing::kFaceAtStart) rows.emplace_back(row.text);
  return rows;
}

std::vector<std::string> HexFaceRows() {
  std::vector<std::string> rows = FaceRows();
  // Layout positions count from 1, string indexes from 0. Seven bytes replace seven, so the row
  // keeps its length.
  rows[layout::kModeRow - 1].replace(layout::kModeColumn - 1, 7, "  Hex  ");
  return rows;
}

::testing::AssertionResult ShowsFace(PtyHarness& pty) {
  return pty.WaitForRows(1, FaceRows());
}

std::vector<std::string> SizeNoticeRows(int rows, int columns) {
  const std::string lines[] = {
      "TALVEN needs a terminal of 65x23,",
      "this one is " + std::to_string(columns) + "x" + std::to_string(rows) + ".",
      "Press Q to quit.",
  };
  std::vector<std::string> screen(static_cast<std::size_t>(rows),
                                  std::string(static_cast<std::size_t>(columns), ' '));
  // Needs at least 3 rows and 33 columns, the longest line; less would wrap the unsigned
  // arithmetic. An odd spare row goes below: 22 rows put the text at indexes 9 to 11, with 9 rows
  // above and 10 below.
  const std::size_t first = static_cast<std::size_t>(rows - 3) / 2;
  for (std::size_t line = 0; line < 3; ++line) {
    const std::string& text = lines[line];
    screen[first + line].replace((screen[0].size() - text.size()) / 2, text.size(), text);
  }
  return screen;
}

std::string AsLineDrawing(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kLines[] = {
      {"╔", "┌"}, {"╗", "┐"}, {"╚", "└"}, {"╝", "┘"},
      {"═", "─"}, {"║", "│"}, {"╟", "├"}, {"╢", "┤"},
  };
  std::string out(text);
  for (const auto& [from, to] : kLines) {
    // The search resumes at the replacement itself, which ends because no single-line character is
    // also a key of the table.
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at)) {
      out.replace(at, from.size(), to);
    }
  }
  return out;
}

::testing::AssertionResult EventuallyShows(PtyHarness& pty, const ScreenModel& model) {
  // The difference is worked out only after the wait has failed, from the screen as it is then.
  if (pty.WaitFor([&] { return ShowsModel(pty, model); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << FirstDifference(pty, model);
}

ScreenModel ModelAfter(std::string_view keys) {
  testing::ScreenHarness screen(keys);
  return screen.backend().presented();
}

}  // namespace talven
