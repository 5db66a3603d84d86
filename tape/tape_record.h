// The records of the tape file, one line each, made as the keys are pressed:
// the writer's side of the format in tape/tape_format.h.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "calc/calc_state.h"
#include "calc/key_rules.h"

namespace talven {

// "# 2026-12-23T14:05:09+01:00 talven 1.0": the local time of the start,
// with its offset from UTC; " resumed" after it for a session that goes on
// where the file's last one stood.
std::string HeaderRecord(const std::tm& localTime, bool resumed = false);

// The line of `mark` with `figure` in the file's columns, and the same put
// at the end of `records`.
std::string RecordLine(char mark, std::string_view figure);
void AppendRecord(std::string& records, char mark, std::string_view figure);

// The line an operator key adds to the tape: `applied` is the operator that
// was applied to the entry, `numberTyped` whether anything was typed since
// the last operator key, `entryText` the entry exactly as typed.
std::string EntryRecord(char applied, bool numberTyped, std::string_view entryText);

// The total as the result line shows it, in the mode in force.
std::string TotalRecord(double total, bool hexMode);

// The operator key `key` ('+', '-', '*', '/', '^', '=' or '\r'), now waiting.
std::string PendingRecord(char key);

// The figure of a "P" line for `key`, and the key a figure names (0 for none).
std::string_view PendingFigure(char key);
char PendingKey(std::string_view figure);

// What an operator key adds to the file, all in one piece: its entry's line,
// after "=" or Enter the total that `state` now holds, and the key that waits.
std::string OperatorRecords(const OperatorStep& step, const CalcState& state);

// Space: the total set to 0, as the result line then shows it.
std::string ClearRecord(bool hexMode);

// A switch to the mode `hexMode` names.
std::string ModeRecord(bool hexMode);

// The line that records a fault: the fault screen's message.
std::string FaultRecord();

}  // namespace talven
