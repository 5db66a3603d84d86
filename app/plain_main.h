// Which of the three ways the calculator runs, and the two without the face.
#pragma once

#include <string>

#include "app/command_line.h"
#include "tape/tape_file.h"
#include "tape/tape_replay.h"
#include "terminal/terminal_backend.h"

namespace talven {

enum class RunMode {
  kFace,   // standard input and output a terminal that can position the cursor
  kPlain,  // a terminal, in lines: -p, or one that cannot position the cursor
  kPipe,   // standard input not a terminal: its lines in, the tape out
};

// The mode for `commandLine` on the standard streams as they are, and in
// `found` the terminal, when standard input is one, for the mode to start on.
// `note` gets the line that tells a user who did not ask for plain mode why
// it starts.
RunMode ChooseMode(const CommandLine& commandLine, TerminalFound& found, std::string& note);

// Whether that mode can start here, asked without touching the terminal:
// false with the reason when not, so that no tape file is made for nothing.
bool ModeUsable(RunMode mode, const TerminalFound& found, std::string& reason);

// The two modes without the face, on a tape already opened (or not) and the
// session it resumes (none unless it goes on). Return the exit status.
int RunPlainMode(const CommandLine& commandLine, const TerminalFound& found, TapeFile& tape,
                 const ResumeSession& resumed);
int RunPipeMode(const CommandLine& commandLine, TapeFile& tape, const ResumeSession& resumed);

}  // namespace talven
