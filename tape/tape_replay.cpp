#include "tape/tape_replay.h"

#include <algorithm>

#include "calc/fault.h"
#include "calc/key_rules.h"
#include "tape/tape_record.h"
#include "view/number_format.h"

namespace talven {
namespace {

constexpr std::string_view kNotATapeLine = "not a tape line";

// The figure of a whole record, without the blanks before it.
std::string_view FigureOf(std::string_view record) {
  std::string_view figure = record.substr(2, record.size() - 3);
  figure.remove_prefix(std::min(figure.find_first_not_of(' '), figure.size()));
  return figure;
}

// The display's rule: in hexadecimal mode a total beyond 32 bits faults
// where the result line would show it.
void CheckShown(const CalcState& state) {
  if (state.hexMode) FormatHex(state.accumulator);
}

}  // namespace

void PrepareEntry(CalcState& state, const TapeLine& line) {
  char applied = line.mark;
  if (line.mark == '=' || line.mark == ' ') {
    applied = IsTotalKey(state.pendingOperator) ? state.pendingOperator : '=';
  }
  state.pendingOperator = applied;
  state.entryText.clear();
  state.numberTyped = false;
}

bool EntryTyped(const TapeLine& line) {
  return line.mark == '=' || !line.figure.empty();
}

void ApplyTapeLine(CalcState& state, const TapeLine& line) {
  switch (line.kind) {
    case TapeLine::Kind::kHeader:
      if (!line.resumed) state = CalcState{};
      return;
    case TapeLine::Kind::kEntry: {
      const double total = state.accumulator;
      const char pending = state.pendingOperator;
      PrepareEntry(state, line);
      try {
        if (EntryTyped(line)) AppendToEntry(state, line.figure);
        ApplyOperator(state, kUnknownKey);
        CheckShown(state);
      } catch (const Fault&) {
        state.accumulator = total;
        state.pendingOperator = pending;
        state.entryText.clear();
        state.numberTyped = false;
        throw;
      }
      return;
    }
    case TapeLine::Kind::kPending:
      state.pendingOperator = line.key;
      return;
    case TapeLine::Kind::kClear:
      ClearTotal(state);
      return;
    case TapeLine::Kind::kMode:
      if (state.hexMode != line.hexMode) SwitchMode(state);
      return;
    case TapeLine::Kind::kTotal:
    case TapeLine::Kind::kFault:
      return;
  }
}

ResumeSession FindResumeSession(std::string_view text) {
  ResumeSession session;
  // The last header that begins a session afresh; resumed ones go on from it.
  std::size_t start = 0;
  int startNumber = 1;
  {
    TapeLines lines(text);
    std::string_view line;
    std::size_t at = 0;
    while (lines.Next(line)) {
      if (line.starts_with("# ")) {
        const auto header = ParseTapeLine(line);
        if (header && !header->resumed) {
          start = at;
          startNumber = lines.number();
        }
      }
      at += line.size() + 1;
    }
  }
  TapeLines lines(text.substr(std::min(start, text.size())));
  CalcState state;
  std::string_view textLine;
  while (lines.Next(textLine)) {
    const int number = startNumber + lines.number() - 1;
    const auto line = ParseTapeLine(textLine);
    if (!line) {
      session.problemLine = number;
      session.problem = kNotATapeLine;
      return session;
    }
    try {
      ApplyTapeLine(state, *line);
    } catch (const Fault&) {
      session.problemLine = number;
      session.problem = kFaultMessage;
      return session;
    }
    session.lines.push_back(*line);
  }
  return session;
}

TapeCheck CheckTape(std::string_view text) {
  TapeCheck check;
  check.corrected.reserve(text.size() + text.size() / 8);
  CalcState state;
  bool skipping = false;  // after a fault, until the next header
  TapeLines lines(text);
  std::string_view textLine;
  while (lines.Next(textLine)) {
    const auto line = ParseTapeLine(textLine);
    if (!line) {
      check.verdict = TapeCheck::Verdict::kNotATape;
      check.corrected.clear();
      check.messages.assign(1, {lines.number(), std::string(kNotATapeLine)});
      return check;
    }
    if (line->kind == TapeLine::Kind::kHeader) skipping = false;
    if (skipping) continue;
    try {
      ApplyTapeLine(state, *line);
      if (line->kind != TapeLine::Kind::kTotal) {
        check.corrected.append(textLine).push_back('\n');
        continue;
      }
      const std::string record = TotalRecord(state.accumulator, state.hexMode);
      check.corrected += record;
      const std::string_view worked = FigureOf(record);
      if (worked != line->figure) {
        check.verdict = TapeCheck::Verdict::kDiffers;
        check.messages.push_back({lines.number(), "the total is " + std::string(worked) +
                                                      ", the tape says " +
                                                      std::string(line->figure)});
      }
    } catch (const Fault&) {
      check.verdict = TapeCheck::Verdict::kDiffers;
      check.messages.push_back({lines.number(), std::string(kFaultMessage)});
      check.corrected += FaultRecord();
      skipping = true;
    }
  }
  return check;
}

}  // namespace talven
