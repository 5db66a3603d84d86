#include "tape/tape_record.h"

#include <cstdio>
#include <cstdlib>

#include "calc/key_rules.h"
#include "view/layout.h"
#include "view/number_format.h"

namespace talven {
namespace {

// The figure stands as the display field shows it.
constexpr std::size_t kFigureWidth = layout::kFieldWidth;

std::string Record(char mark, std::string_view figure) {
  std::string line{mark, ' '};
  if (figure.size() < kFigureWidth) line.append(kFigureWidth - figure.size(), ' ');
  line.append(figure);
  line += '\n';
  return line;
}

}  // namespace

std::string HeaderRecord(const std::tm& localTime) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &localTime);
  // strftime's %z gives "+0100"; the extended form "+01:00" goes with the
  // date's own hyphens and colons.
  const long offsetMinutes = localTime.tm_gmtoff / 60;
  // Offsets stay within a day; the casts only tell the compiler so.
  const int hours = static_cast<int>(std::labs(offsetMinutes) / 60 % 24);
  const int minutes = static_cast<int>(std::labs(offsetMinutes) % 60);
  char offset[8];
  std::snprintf(offset, sizeof offset, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', hours,
                minutes);
  return std::string("# ") + stamp + offset + " talven " TALVEN_VERSION "\n";
}

std::string EntryRecord(char applied, bool numberTyped, std::string_view entryText) {
  if (IsTotalKey(applied)) {
    // No arithmetic: a number typed replaces the total, otherwise nothing
    // happens. Both look blank on screen; the file tells them apart, so
    // that every total can be worked out again from the lines above it.
    return Record(numberTyped ? '=' : ' ', entryText);
  }
  return Record(applied, entryText);
}

std::string TotalRecord(double total, bool hexMode) {
  return Record('T', FormatTotal(total, hexMode));
}

std::string OperatorRecords(const OperatorStep& step, const CalcState& state) {
  std::string records = EntryRecord(step.applied, step.numberTyped, step.entryText);
  if (step.total) records += TotalRecord(state.accumulator, state.hexMode);
  return records;
}

std::string ClearRecord(bool hexMode) {
  return Record('C', FormatTotal(0, hexMode));
}

std::string ModeRecord(bool hexMode) {
  return Record('H', hexMode ? "Hex" : "Decimal");
}

std::string FaultRecord() {
  return Record('!', "OverFlow...");
}

}  // namespace talven
