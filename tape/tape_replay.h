// A tape file worked out again with the calculator's own rules: each line
// taken as the keys that made it, once. The checker does it with the rules
// alone; resuming does it to find where the session stands and what the
// keys must replay to draw its last screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_state.h"
#include "tape/tape_file.h"
#include "tape/tape_reader.h"

namespace talven {

// One line of a resumed session as the keys replay it: `waiting` (when not
// 0) made the operator that waits, then for an entry line the entry cleared
// and, where it was typed, `entry` typed through the entry keys whatever the
// mode, then `key` (when not 0) pressed.
struct ReplayStep {
  char waiting = 0;
  bool entryLine = false;
  bool typed = false;
  std::string entry;
  char key = 0;
};

// The session a resumed run goes on from: the file's lines from its last
// header that is not itself resumed to the end, worked out by the rules.
struct ResumeSession {
  // Whether the file holds any line of one: otherwise the run starts afresh.
  bool goesOn = false;
  // The state before the first step: the lines before the last screenful
  // are worked out by the rules alone, which is quicker by far than drawing
  // each, and `skipped` says whether any were.
  bool skipped = false;
  double total = 0;
  char waiting = '+';
  bool hexMode = false;
  // The last eleven entries and what came after them, which fill every row
  // of the tape window and draw the total.
  std::vector<ReplayStep> steps;
  // Where the whole session stands, by the rules alone.
  CalcState end;
  // The line of the first thing wrong with it (0 when nothing is, and
  // `problem` empty): a line that is not a tape line, or one that faults.
  int problemLine = 0;
  std::string problem;
};

// Takes the session to resume from `reader`'s lines, each worked out once by
// the rules, so that none of its steps faults when the keys replay them. No
// lines: a session of nothing.
ResumeSession FindResumeSession(TapeReader& reader);
ResumeSession FindResumeSession(std::string_view text);

// The session of the tape file `tape` has just opened, read from that very
// file when it is a regular one (a pipe or a device holds nothing to go on
// from): 0, or the errno of what failed.
int ReadResumeSession(const TapeFile& tape, ResumeSession& session);

// The checker's findings: the corrected tape, one message a line for every
// total that differs and every entry that faults, and the verdict.
struct TapeCheck {
  enum class Verdict { kAgrees, kDiffers, kNotATape };
  struct Message {
    int line = 0;
    std::string text;  // after "FILE:LINE: "
  };
  Verdict verdict = Verdict::kAgrees;
  std::string corrected;
  std::vector<Message> messages;
};

// Works every session of `reader`'s lines out again from its entries and
// writes the tape in the file's own format with every total as it is worked
// out: a "T" line whose figure differs is told and corrected. An entry that
// now faults is told and ends its session there with a fault's line, as the
// calculator would have ended it; the sessions after it are still worked
// out. A line that is not a tape line makes the whole text no tape: its one
// message, no corrected tape, and nothing after it is read.
TapeCheck CheckTape(TapeReader& reader);
TapeCheck CheckTape(std::string_view text);

// CheckTape on the tape file at `path` ("-": standard input): 0, or the
// errno of what failed.
int CheckTapeFile(const std::string& path, TapeCheck& check);

}  // namespace talven
