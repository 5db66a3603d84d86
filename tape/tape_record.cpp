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

std::string HeaderRecord(const std::tm& localTime, bool resumed) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &localTime);
  // strftime's %z gives "+0100"; the extended form "+01:00" goes with the
  // date's own hyphens and colons. A time zone may lie up to 24:59 from UTC
  // (TZ=XXX+24:59), so the hours are not taken modulo a day; seconds of an
  // offset are dropped, as date's %:z drops them.
  const long offsetMinutes = localTime.tm_gmtoff / 60;
  const long hours = std::labs(offsetMinutes) / 60;
  const long minutes = std::labs(offsetMinutes) % 60;
  char offset[32];
  std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+', hours,
                minutes);
  std::string header = std::string("# ") + stamp + offset + " talven " TALVEN_VERSION;
  if (resumed) header.append(" ").append(kResumedWord);
  return header + '\n';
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

std::string_view PendingFigure(char key) {
  switch (key) {
    case '+':
      return "+";
    case '-':
      return "-";
    case '*':
      return "*";
    case '/':
      return "/";
    case '^':
      return "^";
    case '=':
      return "=";
    case '\r':
      return "Enter";
  }
  return {};
}

char PendingKey(std::string_view figure) {
  for (char key : {'+', '-', '*', '/', '^', '=', '\r'}) {
    if (PendingFigure(key) == figure) return key;
  }
  return 0;
}

std::string PendingRecord(char key) {
  return Record('P', PendingFigure(key));
}

std::string OperatorRecords(const OperatorStep& step, const CalcState& state) {
  std::string records = EntryRecord(step.applied, step.numberTyped, step.entryText);
  if (step.total) records += TotalRecord(state.accumulator, state.hexMode);
  return records + PendingRecord(state.pendingOperator);
}

std::string ClearRecord(bool hexMode) {
  return Record('C', FormatTotal(0, hexMode));
}

std::string ModeRecord(bool hexMode) {
  return Record('H', hexMode ? kHexFigure : kDecimalFigure);
}

std::string FaultRecord() {
  return Record('!', kFaultMessage);
}

}  // namespace talven
