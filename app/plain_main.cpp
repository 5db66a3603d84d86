/*
 * Picks the run mode from the command line and the standard streams, tells whether it can start,
 * and runs the two line modes. ChooseMode fills the `found` that ModeUsable and RunPlainMode take,
 * so it comes first. Both line modes tell of a tape that failed only once the session has ended.
 */
#include "app/plain_main.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/plain_run.h"
#include "calc/calc_state.h"
#include "calc/paste_line.h"
#include "tape/tape_messages.h"
#include "terminal/plain_terminal.h"
#include "terminal/terminal_backend.h"

namespace talven {
RunMode ChooseMode(const CommandLine& commandLine, TerminalFound& found, std::string& note) {
  // This test comes first, so in pipe mode `found` and `note` stay as the caller passed them.
  if (isatty(STDIN_FILENO) == 0) return RunMode::kPipe;
  found = FindTerminal();
  // A user who asked for plain mode gets no note: the cursor test that is handed `note` is not
  // reached.
  if (commandLine.plain) return RunMode::kPlain;
  return CannotPositionCursor(found, note) ? RunMode::kPlain : RunMode::kFace;
}

bool ModeUsable(RunMode mode, const TerminalFound& found, std::string& reason) {
  switch (mode) {
    case RunMode::kFace:
      return TerminalUsable(found, reason);
    case RunMode::kPlain:
      // A file for what was typed goes with a terminal to show it on.
      if (isatty(STDOUT_FILENO) != 0) return true;
      reason = "standard output is not a terminal";
      return false;
    case RunMode::kPipe:
      return true;
  }
  return true;
}

int RunPlainMode(const CommandLine& commandLine, const TerminalFound& found, TapeFile& tape,
                 const ResumeSession& resumed) {
  std::string error;
  const auto terminal = OpenPlainTerminal(found, error);
  if (!terminal) {
    std::fprintf(stderr, "talven: %s\n", error.c_str());
    return 1;
  }
  tape.SetRoomWait([&terminal](int fd) { return terminal->WaitToWrite(fd); });
  CalcState state;
  // Pasted figures are read in the user's locale, looked up at the first
  // paste; nothing else is.
  state.paste.marks.fromEnvironment = true;
  int status = 0;
  std::optional<EndRequest> end;
  try {
    status =
        RunPlain(state, *terminal, &tape, resumed.goesOn ? &resumed : nullptr, commandLine.hex);
  } catch (const EndRequest& request) {
    // An exception skips the Restore at the end of RunPlain, so it is done here, before any
    // message is written.
    terminal->Restore();
    // Kept rather than acted on here, so that a tape failure is told before the program ends.
    end = request;
  }
  if (tape.failure() != 0) terminal->Tell(TapeNotSavedMessage(tape) + "\n");
  if (end && end->signal != 0) DieBy(end->signal);
  // SIGHUP is 1, so this is 129, the status a shell shows for a process that a hang-up killed.
  if (end) return 128 + SIGHUP;
  return status;
}

int RunPipeMode(const CommandLine& commandLine, TapeFile& tape, const ResumeSession& resumed) {
  CalcState state;
  state.paste.marks.fromEnvironment = true;
  const int status = RunPipe(state, STDIN_FILENO, STDOUT_FILENO, &tape,
                             resumed.goesOn ? &resumed : nullptr, commandLine.hex);
  // Standard output carries the tape itself, so the message goes to standard error.
  if (tape.failure() != 0) std::fprintf(stderr, "%s\n", TapeNotSavedMessage(tape).c_str());
  return status;
}

}  // namespace talven
