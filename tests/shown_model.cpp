#include "tests/shown_model.h"

#include <algorithm>

#include "console/cp437.h"

namespace talven {
namespace {

struct Placement {
  int top;   // terminal rows above the model's first
  int left;  // terminal columns left of the model's first

  // The model's cell at a terminal cell; blank on black around the model.
  bool InModel(int row, int column) const {
    const int modelRow = row - top;
    const int modelColumn = column - left;
    return modelRow >= 1 && modelRow <= kRows && modelColumn >= 1 && modelColumn <= kColumns;
  }
  Cell At(const ScreenModel& model, int row, int column) const {
    return InModel(row, column) ? model[CellIndex(row - top, column - left)] : Cell{};
  }
};

// What the terminal's row must read, as UTF-8.
std::string ExpectedRow(const PtyProcess& pty, const ScreenModel& model, const Placement& at,
                        int row) {
  std::string cp437;
  for (int column = 1; column <= pty.columns(); ++column) {
    cp437 += static_cast<char>(at.At(model, row, column).code);
  }
  return Cp437ToUtf8(cp437);
}

}  // namespace

std::string FirstDifference(const PtyProcess& pty, const ScreenModel& model, Looks looks) {
  // A smaller terminal shows the model's top left.
  const Placement at{std::max(0, (pty.rows() - kRows) / 2),
                     std::max(0, (pty.columns() - kColumns) / 2)};
  for (int row = 1; row <= pty.rows(); ++row) {
    // A whole row read at once settles its text; cell by cell only what it leaves open.
    const bool sameRowText = pty.Row(row) == ExpectedRow(pty, model, at, row);
    if (sameRowText && looks == Looks::kTextOnly) continue;
    for (int column = 1; column <= pty.columns(); ++column) {
      const Cell cell = at.At(model, row, column);
      const std::string text = Cp437ToUtf8(std::string(1, static_cast<char>(cell.code)));
      const CellColours shown = pty.Colours(row, column);
      const bool sameText = sameRowText || pty.Text(row, column, 1) == text;
      const bool sameColours =
          looks == Looks::kTextOnly ||
          (at.InModel(row, column)
               ? shown.PcForeground() == cell.foreground && shown.PcBackground() == cell.background
               : shown.PcBackground() == 0 && !shown.reverse);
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

bool ShowsModel(const PtyProcess& pty, const ScreenModel& model, Looks looks) {
  return FirstDifference(pty, model, looks).empty();
}

}  // namespace talven
