#include "tests/terminal_expectations.h"

#include <utility>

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
  return ::testing::AssertionSuccess();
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

}  // namespace talven
