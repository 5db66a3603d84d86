// TALVEN: a desk calculator with a paper tape for the text terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "app/check_command.h"
#include "app/command_line.h"
#include "app/edit_command.h"
#include "app/plain_main.h"
#include "app/run.h"
#include "calc/calc_state.h"
#include "calc/fault.h"
#include "calc/number_library.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"
#include "tape/tape_messages.h"
#include "tape/tape_replay.h"
#include "terminal/terminal_backend.h"
#include "view/layout.h"

namespace {

// Help and version go to standard output; a failure to write them is an error.
int Print(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "talven: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// A standard stream the caller closed (2>&-) is opened on /dev/null before
// the tape file and the terminal are opened: either would take its number,
// and the tape file as standard error would get the program's messages among
// its lines. Returns 0, or the errno of what failed.
int OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);  // the lowest free number: fd
    if (null == fd) continue;
    const int error = null < 0 ? errno : EBADF;
    if (null >= 0) close(null);
    return error;
  }
  return 0;
}

// NO_COLOR, set and not empty, asks every program for output without colour.
bool NoColourWanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// The tape file the command line names, opened once it is sure that `mode`
// can start (a start-up that fails leaves no new file behind), and
// before the terminal is touched, so that what is wrong is told on a
// terminal as the user left it. With --resume, `session` receives the
// session to go on from. Returns 0, or the exit status after the message.
int OpenTape(const talven::CommandLine& commandLine, talven::RunMode mode,
             const talven::TerminalFound& found, talven::TapeFile& tape,
             talven::ResumeSession& session) {
  const std::string& path = *commandLine.tapePath;
  std::string reason;
  if (!talven::ModeUsable(mode, found, reason)) {
    std::fprintf(stderr, "talven: %s\n", reason.c_str());
    return 1;
  }
  if (!tape.Open(path, reason)) {
    std::fprintf(stderr, "%s\n", talven::TapeFileMessage(path, reason).c_str());
    return 1;
  }
  if (!commandLine.resume) return 0;
  if (const int error = talven::ReadResumeSession(tape, session); error != 0) {
    std::fprintf(stderr, "%s\n", talven::TapeFileMessage(path, error).c_str());
    return 1;
  }
  if (session.problemLine != 0) {
    std::fprintf(stderr, "%s\n",
                 talven::TapeLineMessage(path, session.problemLine, session.problem).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) try {
  using talven::CommandLine;
  // Messages quote what they were given by the characters the locale prints.
  std::setlocale(LC_CTYPE, "");
  const CommandLine commandLine = talven::ParseCommandLine(argc, argv);
  switch (commandLine.action) {
    case CommandLine::Action::kHelp:
      return Print(talven::UsageText());
    case CommandLine::Action::kVersion:
      return Print(talven::VersionText());
    case CommandLine::Action::kCheck:
      // No terminal: it runs in a script or a pipe.
      return talven::RunCheck(*commandLine.checkPath, {.inPlace = commandLine.inPlace,
                                                       .backupSuffix = commandLine.backupSuffix});
    case CommandLine::Action::kUsageError:
      std::fprintf(stderr, "talven: %s\nTry 'talven --help'.\n", commandLine.error.c_str());
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  if (const int error = OpenClosedStandardStreams(); error != 0) {
    std::fprintf(stderr, "talven: cannot open /dev/null: %s\n", std::strerror(error));
    return 1;
  }

  // A terminal that cannot show the face is told before anything is taken.
  std::string note;
  talven::TerminalFound found;
  const talven::RunMode mode = talven::ChooseMode(commandLine, found, note);
  if (!note.empty()) std::fprintf(stderr, "talven: %s\n", note.c_str());

  talven::TapeFile tape;
  talven::ResumeSession session;
  if (commandLine.edit) {
    // The calculator runs once the editor is done: without a terminal there
    // is nothing to run on, and no one to ask.
    std::string reason;
    if (mode == talven::RunMode::kPipe || !talven::ModeUsable(mode, found, reason)) {
      if (reason.empty()) reason = "standard input is not a terminal";
      std::fprintf(stderr, "talven: option '--edit' needs a terminal: %s\nTry 'talven --help'.\n",
                   reason.c_str());
      return 2;
    }
    if (const int status = talven::EditTape(*commandLine.tapePath, tape, session); status != 0) {
      return status;
    }
  } else if (commandLine.tapePath) {
    if (const int status = OpenTape(commandLine, mode, found, tape, session); status != 0) {
      return status;
    }
  }
  if (mode == talven::RunMode::kPipe) return talven::RunPipeMode(commandLine, tape, session);
  if (mode == talven::RunMode::kPlain) {
    return talven::RunPlainMode(commandLine, found, tape, session);
  }

  // The hidden cursor rests at the end of the entry field, where screen
  // readers should find the number being typed.
  const talven::TerminalOptions terminalOptions{.noColour = NoColourWanted(),
                                                .restRow = talven::layout::kEntryRow,
                                                .restColumn = talven::layout::kFieldLastColumn,
                                                .neededRows = talven::layout::kDrawnRows,
                                                .neededColumns = talven::layout::kDrawnColumns};
  std::string error;
  const auto backend = talven::OpenTerminalBackend(std::move(found), error, terminalOptions);
  if (!backend) {
    std::fprintf(stderr, "talven: %s\n", error.c_str());
    return 1;
  }
  // A tape on a pipe that is not read must not hold up the end either.
  tape.SetRoomWait([&backend](int fd) { return backend->WaitToWrite(fd); });
  talven::ConsoleSurface console(*backend, talven::RaiseInvalidArgument);
  // -x: as if H were the first key, unless the session resumed is in hexadecimal already.
  if (commandLine.hex && !(session.goesOn && session.end.hexMode)) console.PutBackKey("H");
  talven::CalcState state;
  // Pasted figures are read in the user's locale, looked up at the first
  // paste; nothing else is.
  state.paste.marks.fromEnvironment = true;
  int status = 0;
  // Every ending comes here: the quit keys and the fault screen return, a
  // terminating signal and the terminal going away are thrown.
  std::optional<talven::EndRequest> end;
  try {
    // An empty or new file starts as it would without --resume.
    status = talven::RunCalculator(state, console, &tape, session.goesOn ? &session : nullptr);
  } catch (const talven::EndRequest& request) {
    backend->Restore();
    end = request;
  }
  // The terminal has been given back: a tape that could not be kept is told now.
  if (tape.failure() != 0) {
    backend->Tell(talven::TapeNotSavedMessage(tape) + "\n");
  }
  if (end && end->signal != 0) talven::DieBy(end->signal);
  if (end) return 128 + SIGHUP;
  return status;
} catch (const talven::NumberLibraryMissing& missing) {
  // The terminal has been given back by the unwinding.
  std::fprintf(stderr, "talven: cannot load the arithmetic library: %s\n", missing.what());
  return 1;
}
