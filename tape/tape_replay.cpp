#include "tape/tape_replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "calc/fault.h"
#include "calc/key_rules.h"
#include "tape/tape_record.h"
#include "view/fault_screen.h"
#include "view/layout.h"
#include "view/number_format.h"

namespace talven {
namespace {

using Kind = TapeLine::Kind;

// The key taken as pressed for an entry line's operator: the line says only
// which operator was applied, and the "P" line below it, where there is one,
// which key then waits. "=" also stands where no line says (files of the
// first version): the total stands, a number typed next starts afresh, an
// operator goes on.
constexpr char kKeyUntilTold = '=';

// The display's rule: in hexadecimal mode a total beyond 32 bits faults
// where the result line would show it.
void CheckShown(const CalcState& state) {
  if (state.hexMode) FormatHex(state.accumulator);
}

// The operator an entry line says was applied, made the waiting one before
// its key: a line after a total keeps the total key that waits, where one does.
char AppliedOperator(const CalcState& state, const TapeLine& line) {
  if (line.mark == tape_format::kTypedAfterTotalMark ||
      line.mark == tape_format::kNothingAfterTotalMark) {
    return IsTotalKey(state.pendingOperator) ? state.pendingOperator : '=';
  }
  return line.mark;
}

// Whether an entry line's figure was typed, so that the entry must be typed
// again: a "=" line always (its figure may have been typed and taken back).
bool EntryTyped(const TapeLine& line) {
  return line.mark == tape_format::kTypedAfterTotalMark || !line.figure.empty();
}

// What `line` does to `state` by the rules alone, the screen's only rule
// included. Throws Fault where the key would have faulted, leaving the state
// as it was.
void WorkOut(CalcState& state, const TapeLine& line) {
  switch (line.kind) {
    case Kind::kHeader:
      if (!line.resumed) state = CalcState{};
      return;
    case Kind::kEntry: {
      const double total = state.accumulator;
      const char pending = state.pendingOperator;
      state.pendingOperator = AppliedOperator(state, line);
      state.entryText.clear();
      state.numberTyped = false;
      try {
        if (EntryTyped(line)) AppendToEntry(state, line.figure);
        ApplyOperator(state, kKeyUntilTold);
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
    case Kind::kPending:
      state.pendingOperator = line.key;
      return;
    case Kind::kClear:
      ClearTotal(state);
      return;
    case Kind::kMode:
      if (state.hexMode != line.hexMode) SwitchMode(state);
      return;
    case Kind::kTotal:
    case Kind::kFault:
    case Kind::kNotATapeLine:
      return;
  }
}

// The keys that replay `line` on the state `before` it.
ReplayStep StepOf(const CalcState& before, const TapeLine& line) {
  ReplayStep step;
  switch (line.kind) {
    case Kind::kEntry:
      step.waiting = AppliedOperator(before, line);
      step.entryLine = true;
      step.typed = EntryTyped(line);
      step.entry = line.figure;
      step.key = kKeyUntilTold;
      break;
    case Kind::kPending:
      step.waiting = line.key;
      break;
    case Kind::kClear:
      step.key = ' ';
      break;
    case Kind::kMode:
      if (before.hexMode != line.hexMode) step.key = 'H';
      break;
    case Kind::kHeader:
    case Kind::kTotal:
    case Kind::kFault:
    case Kind::kNotATapeLine:
      break;
  }
  return step;
}

// A line of the session kept for the replay, with the state before it.
struct Kept {
  double total;
  char waiting;
  bool hexMode;
  ReplayStep step;
};

}  // namespace

ResumeSession FindResumeSession(TapeReader& reader) {
  ResumeSession session;
  CalcState& state = session.end;
  // The lines since the entry that fills the tape window's top row, each
  // with the state before it; those before it are dropped as they go.
  std::deque<Kept> kept;
  int entries = 0;
  while (reader.Next()) {
    const TapeLine& line = reader.line();
    if (line.kind == Kind::kHeader && !line.resumed) {
      // The last header that begins a session afresh; resumed ones go on from it.
      session = ResumeSession{};
      kept.clear();
      entries = 0;
    }
    session.goesOn = true;
    // The session stands refused from its first problem to its end.
    if (session.problemLine != 0) continue;
    if (line.kind == Kind::kNotATapeLine) {
      session.problemLine = reader.number();
      session.problem = line.problem;
      continue;
    }
    Kept item{state.accumulator, state.pendingOperator, state.hexMode, StepOf(state, line)};
    try {
      WorkOut(state, line);
    } catch (const Fault&) {
      session.problemLine = reader.number();
      session.problem = kFaultMessage;
      continue;
    }
    kept.push_back(std::move(item));
    if (line.kind == Kind::kEntry) ++entries;
    while (entries > layout::kTapeRows) {
      if (kept.front().step.entryLine) --entries;
      kept.pop_front();
      session.skipped = true;
    }
    if (entries == layout::kTapeRows) {
      while (!kept.front().step.entryLine) {
        kept.pop_front();
        session.skipped = true;
      }
    }
  }
  if (session.skipped) {
    session.total = kept.front().total;
    session.waiting = kept.front().waiting;
    session.hexMode = kept.front().hexMode;
  }
  session.steps.reserve(kept.size());
  for (Kept& item : kept) {
    const ReplayStep& step = item.step;
    if (step.waiting != 0 || step.entryLine || step.key != 0) {
      session.steps.push_back(std::move(item.step));
    }
  }
  return session;
}

ResumeSession FindResumeSession(std::string_view text) {
  TapeReader reader(text);
  return FindResumeSession(reader);
}

int ReadResumeSession(const TapeFile& tape, ResumeSession& session) {
  session = ResumeSession{};
  if (!tape.regular()) return 0;
  const int fd = open(tape.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  int error = ENOENT;  // replaced between the two opens
  if (tape.SameFile(fd)) {
    error = ReadTape(fd, [&session](TapeReader& reader) { session = FindResumeSession(reader); });
  }
  close(fd);
  return error;
}

TapeCheck CheckTape(TapeReader& reader) {
  TapeCheck check;
  // Every line as it stands, but for the totals written again.
  check.corrected.reserve(reader.knownSize() + reader.knownSize() / 8);
  CalcState state;
  bool skipping = false;  // after a fault, until the next header
  while (reader.Next()) {
    const TapeLine& line = reader.line();
    if (line.kind == Kind::kNotATapeLine) {
      check.verdict = TapeCheck::Verdict::kNotATape;
      check.corrected.clear();
      check.messages.assign(1, {reader.number(), std::string(line.problem)});
      return check;
    }
    if (line.kind == Kind::kHeader) skipping = false;
    if (skipping) continue;
    try {
      WorkOut(state, line);
      if (line.kind != Kind::kTotal) {
        check.corrected.append(reader.text()).push_back('\n');
        continue;
      }
      // As the result line shows it; the blank that a positive total's sign
      // leaves before its digits is no part of the figure.
      const std::string shown = FormatTotal(state.accumulator, state.hexMode);
      AppendRecord(check.corrected, tape_format::kTotalMark, shown);
      std::string_view worked = shown;
      worked.remove_prefix(std::min(worked.find_first_not_of(' '), worked.size()));
      if (worked != line.figure) {
        check.verdict = TapeCheck::Verdict::kDiffers;
        check.messages.push_back({reader.number(), "the total is " + std::string(worked) +
                                                       ", the tape says " +
                                                       std::string(line.figure)});
      }
    } catch (const Fault&) {
      check.verdict = TapeCheck::Verdict::kDiffers;
      check.messages.push_back({reader.number(), std::string(kFaultMessage)});
      check.corrected += FaultRecord();
      skipping = true;
    }
  }
  return check;
}

TapeCheck CheckTape(std::string_view text) {
  TapeReader reader(text);
  return CheckTape(reader);
}

int CheckTapeFile(const std::string& path, TapeCheck& check) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  const int error = ReadTape(fd, [&check](TapeReader& reader) { check = CheckTape(reader); });
  if (!standardInput) close(fd);
  return error;
}

}  // namespace talven
