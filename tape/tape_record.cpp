#include "tape/tape_record.h"

#include <cstdio>
#include <cstdlib>

#include "calc/key_rules.h"
#include "tape/tape_format.h"
#include "view/fault_screen.h"
#include "view/number_format.h"

namespace talven {

using namespace tape_format;

void AppendRecord(std::string& records, char mark, std::string_view figure) {
  records += mark;
  records.append(kFigureStart - 1, ' ');
  if (figure.size() < kFigureWidth) records.append(kFigureWidth - figure.size(), ' ');
  records.append(figure);
  records += '\n';
}

std::string RecordLine(char mark, std::string_view figure) {
  std::string line;
  AppendRecord(line, mark, figure);
  return line;
}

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
  std::string header{kHeaderMark, ' '};
  header.append(stamp).append(offset).append(" ").append(kProgramWord).append(" " TALVEN_VERSION);
  if (resumed) header.append(" ").append(kResumedWord);
  return header + '\n';
}

std::string EntryRecord(char applied, bool numberTyped, std::string_view entryText) {
  if (IsTotalKey(applied)) {
    // No arithmetic: a number typed replaces the total, otherwise nothing
    // happens. Both look blank on screen; the file tells them apart, so
    // that every total can be worked out again from the lines above it.
    return RecordLine(numberTyped ? kTypedAfterTotalMark : kNothingAfterTotalMark, entryText);
  }
  return RecordLine(applied, entryText);
}

std::string TotalRecord(double total, bool hexMode) {
  return RecordLine(kTotalMark, FormatTotal(total, hexMode));
}

std::string_view PendingFigure(char key) {
  for (const PendingRow& row : kPendingFigures) {
    if (row.key == key) return row.figure;
  }
  return {};
}

char PendingKey(std::string_view figure) {
  for (const PendingRow& row : kPendingFigures) {
    if (row.figure == figure) return row.key;
  }
  return 0;
}

std::string PendingRecord(char key) {
  return RecordLine(kPendingMark, PendingFigure(key));
}

std::string OperatorRecords(const OperatorStep& step, const CalcState& state) {
  std::string records = EntryRecord(step.applied, step.numberTyped, step.entryText);
  if (step.total) AppendRecord(records, kTotalMark, FormatTotal(state.accumulator, state.hexMode));
  AppendRecord(records, kPendingMark, PendingFigure(state.pendingOperator));
  return records;
}

std::string ClearRecord(bool hexMode) {
  return RecordLine(kClearMark, FormatTotal(0, hexMode));
}

std::string ModeRecord(bool hexMode) {
  return RecordLine(kModeMark, hexMode ? kHexFigure : kDecimalFigure);
}

std::string FaultRecord() {
  return RecordLine(kFaultMark, kFaultMessage);
}

}  // namespace talven
