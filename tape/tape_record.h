// The records of the tape file, one line each, in the fixed columns of a
// printing calculator's paper tape:
//
//   column 1      a mark: what the line records
//   column 2      a blank
//   columns 3-24  the figure, right-aligned; a longer figure starts in
//                 column 3 and runs on past column 24
//
// Marks: "+" "-" "*" "/" "^" an entry with the operator applied to it; "="
// an entry typed after a total, which starts a new calculation; a blank mark
// (and no figure) a line made after a total with nothing typed; "T" a total,
// after "=" or Enter; "P" the operator key just pressed, which now waits for
// the next entry, its figure "+" "-" "*" "/" "^" "=" or "Enter" (after every
// operator key, below its entry and total: the one line that says which key
// waits when the session ends, and whether a total was "=" or Enter); "C"
// the total set to 0 by Space; "H" a switch of mode, its figure "Hex" or
// "Decimal"; "!" a fault, the last line of a session; "#" the header that
// begins a session, ending in " resumed" when the session goes on from the
// one before it. Every line of the first version keeps its mark, its columns
// and its meaning; others parse this format: keep it.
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

// The word a resumed session's header ends in.
inline constexpr std::string_view kResumedWord = "resumed";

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

// The figures of the "H" lines.
inline constexpr std::string_view kHexFigure = "Hex";
inline constexpr std::string_view kDecimalFigure = "Decimal";

// The fault screen's message, and the line that records it.
inline constexpr std::string_view kFaultMessage = "OverFlow...";
std::string FaultRecord();

}  // namespace talven
