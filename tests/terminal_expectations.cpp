#include "tests/terminal_expectations.h"

#include <algorithm>
#include <utility>

#include "console/cp437.h"
#include "tests/screen_harness.h"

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

std::string FirstDifference(const PtyHarness& pty, const ScreenModel& model) {
  // A smaller terminal shows the model's top left.
  const int top = std::max(0, (pty.rows() - kRows) / 2);
  const int left = std::max(0, (pty.columns() - kColumns) / 2);
  for (int row = 1; row <= pty.rows(); ++row) {
    for (int column = 1; column <= pty.columns(); ++column) {
      const int modelRow = row - top;
      const int modelColumn = column - left;
      const bool inModel =
          modelRow >= 1 && modelRow <= kRows && modelColumn >= 1 && modelColumn <= kColumns;
      // Around the model: blanks on the model's black.
      const Cell cell = inModel ? model[CellIndex(modelRow, modelColumn)] : Cell{};
      const std::string text = Cp437ToUtf8(std::string(1, static_cast<char>(cell.code)));
      const CellColours shown = pty.Colours(row, column);
      const bool sameText = pty.Text(row, column, 1) == text;
      const bool sameColours = inModel ? shown.PcForeground() == cell.foreground &&
                                             shown.PcBackground() == cell.background
                                       : shown.PcBackground() == 0 && !shown.reverse;
      if (!sameText || !sameColours) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": |" +
               pty.Text(row, column, 1) + "| " + std::to_string(shown.PcForeground()) + "/" +
               std::to_string(shown.PcBackground()) + ", expected |" + text + "| " +
               std::to_string(cell.foreground) + "/" + std::to_string(cell.background) +
               "\nscreen:\n" + pty.Screen();
      }
    }
  }
  return {};
}

bool ShowsModel(const PtyHarness& pty, const ScreenModel& model) {
  return FirstDifference(pty, model).empty();
}

std::vector<std::string> SizeNoticeRows(int rows, int columns) {
  const std::string lines[] = {
      "TALVEN needs a terminal of 65x23,",
      "this one is " + std::to_string(columns) + "x" + std::to_string(rows) + ".",
      "Press Q to quit.",
  };
  std::vector<std::string> screen(static_cast<std::size_t>(rows),
                                  std::string(static_cast<std::size_t>(columns), ' '));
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
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at)) {
      out.replace(at, from.size(), to);
    }
  }
  return out;
}

::testing::AssertionResult EventuallyShows(PtyHarness& pty, const ScreenModel& model) {
  if (pty.WaitFor([&] { return ShowsModel(pty, model); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << FirstDifference(pty, model);
}

ScreenModel ModelAfter(std::string_view keys) {
  testing::ScreenHarness screen(keys);
  return screen.backend().presented();
}

}  // namespace talven
