// The calculator without the face: on a terminal, key by key (plain mode),
// and from a pipe or a file, line by line. Both run the keys through
// PlainKeys, so that they and the face never disagree on a total or a line
// of the tape.
#pragma once

#include "calc/calc_state.h"
#include "console/line_backend.h"
#include "tape/tape_file.h"
#include "tape/tape_replay.h"

namespace talven {

// Plain mode on `backend`: start-up, the keys until a quit key, or a fault's
// message and a key to end. `resume`: the session to go on from
// (ReadResumeSession's); `hex`: start in hexadecimal mode, as the H key
// pressed first. Returns the exit status: 0, or 1 when a write to the tape
// file failed. What the backend throws to end the program passes through.
int RunPlain(CalcState& state, LineBackend& backend, TapeFile* tape, const ResumeSession* resume,
             bool hex);

// The text on `input` read line by line as a paste is, and the tape written
// to `output` in the tape file's own format (and to `tape` as well), ending
// with the total. A line that is not read is told on standard error as
// "-:LINE: ..." and left out. Returns the exit status: 0, or 1 when a line
// was not read or a read or a write failed.
int RunPipe(CalcState& state, int input, int output, TapeFile* tape, const ResumeSession* resume,
            bool hex);

// The state at the start: afresh, or where a resumed session left it (no
// face to draw it on), the user's way of writing figures kept.
void StartState(CalcState& state, const ResumeSession* resume);

}  // namespace talven
