// A tape file worked out again with the calculator's own rules: the lines
// taken as the keys that made them. The checker does it with the rules
// alone; resuming does it with the key handlers, which draw as they go, and
// both take each line the same way through the functions here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_state.h"
#include "tape/tape_reader.h"

namespace talven {

// An entry line: the state just before its operator key. The operator the
// line says was applied is made the waiting one; a line after a total keeps
// the total key that waits ("=" or Enter), where one does.
void PrepareEntry(CalcState& state, const TapeLine& line);

// Whether an entry line's figure was typed, so that the entry must be typed
// again: a "=" line always (its figure may have been typed and taken back).
bool EntryTyped(const TapeLine& line);

// The key pressed for an entry line's operator, until a "P" line says which
// it was. "=" also stands where no line says (files of the first version):
// the total stands, a number typed next starts afresh, an operator goes on.
inline constexpr char kUnknownKey = '=';

// What `line` does to `state` by the rules alone, the screen's only rule
// included: a total shown in hexadecimal must fit 32 bits. Throws Fault
// where the key would have faulted, leaving the total and the waiting
// operator as they were.
void ApplyTapeLine(CalcState& state, const TapeLine& line);

// The session a resumed run goes on from: the file's lines from its last
// header that is not itself resumed to the end, and the line of the first
// thing wrong with them (0 when nothing is, and `problem` empty).
struct ResumeSession {
  std::vector<TapeLine> lines;
  int problemLine = 0;
  std::string problem;
};

// Reads the session to resume from `text`, and works it out with the rules
// to find any line that would fault: the key handlers may then replay it
// without a fault. An empty text is a session of nothing. The lines' views
// point into `text`, which must outlive them.
ResumeSession FindResumeSession(std::string_view text);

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

// Works every session of `text` out again from its entries and writes the
// tape in the file's own format with every total as it is worked out: a
// "T" line whose figure differs is told and corrected. An entry that now
// faults is told and ends its session there with a fault's line, as the
// calculator would have ended it; the sessions after it are still worked
// out. A line that is not a tape line makes the whole text no tape: its one
// message, and no corrected tape.
TapeCheck CheckTape(std::string_view text);

}  // namespace talven
