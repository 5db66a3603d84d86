// The session: taking the terminal and giving it back. It owns the terminal
// modes, the alternate screen and the cursor's visibility; the signal
// handlers and the self-pipe that wakes the input wait; the bytes a crash
// sends to give the terminal back, and the stack that handler runs on; job
// control. Nothing else in the program changes the terminal's modes or the
// signal dispositions.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/capabilities.h"

namespace talven {

// What the signal handlers have seen since the last look, besides a
// terminating signal (which stays: see TerminalSession::endSignal).
struct SignalEvents {
  bool resized = false;
  bool suspend = false;  // SIGTSTP: stop, as the terminal's suspend key would
  bool continued = false;
};

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// Drops every byte typed at the terminal that nobody has read yet. Async-signal-safe.
void DiscardPendingInput() noexcept;

class TerminalSession {
 public:
  // Reads the modes of the terminal on standard input, makes the self-pipe
  // and installs the handlers. Writes nothing yet. Null, with a one-line
  // reason, when the modes cannot be read.
  static std::unique_ptr<TerminalSession> Open(const TerminalCapabilities& capabilities,
                                               std::string& error);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Raw mode; returns the bytes that enter the alternate screen, hide the
  // cursor and turn bracketed paste on, for the caller to send ahead of its
  // first frame.
  std::string Take();
  // Raw mode again, and the bytes that hide the cursor and turn bracketed
  // paste on: after a stop from outside, whoever had the terminal meanwhile
  // may have changed all three. The alternate screen is still ours (entering
  // it again would overwrite the cursor it saved for the shell).
  std::string Retake();
  // The terminal as it was found: bracketed paste off, attributes reset, the
  // cursor shown, the alternate screen left, the modes put back and pending
  // input discarded. After a terminating signal, only as far as the terminal
  // takes bytes without waiting: one that has stopped reading must not hold
  // up the end. The handlers stay. Safe to call more than once.
  void GiveBack() noexcept;
  // GiveBack, and the signal dispositions as they were found: the end.
  void Close() noexcept;

  // Stops the process as the suspend key does: the terminal given back, the
  // job stopped, and on SIGCONT the terminal taken again (the returned bytes
  // are Take's). `wholeJob`: stop every process of the job, as the terminal
  // itself would; otherwise only this one (it was sent SIGTSTP). Where nobody
  // could resume it (an orphaned process group) nothing stops.
  std::string Suspend(bool wholeJob);
  // False where SIGTSTP was ignored when the program started: its parent
  // turned job control off, and nobody would resume a stop. It stays ignored.
  bool jobControl() const { return jobControl_; }

  // Sends `bytes`, waiting while the terminal takes none. Gives up on a
  // terminating signal or a terminal that is gone; a gone one is noticed by
  // the next read or wait.
  void Write(std::string_view bytes);
  // Sleeps until `fd` takes bytes (or has an error for the write to tell):
  // true. False when the program must end instead (a terminating signal, the
  // terminal gone) or no wait is possible. For every write the program makes
  // while the terminal is taken, so that none of them holds up the end.
  bool WaitForRoom(int fd) noexcept;

  // A message on standard error. Where that is this terminal it goes the way
  // the frames go, so that after a terminating signal a terminal that has
  // stopped reading does not hold up the end.
  void Tell(std::string_view message) noexcept;

  // The self-pipe's reading end: readable after any signal. Whoever waits on
  // it may drain it; the flags stay until TakeSignals.
  int wakeFd() const;
  // Whether a signal came that TakeSignals has not handed over yet.
  bool SignalsPending() const;
  // What the handlers saw since the last call. Cheap when nothing came.
  SignalEvents TakeSignals();
  // The terminating signal that arrived, or 0. It is never taken back.
  int endSignal() const;
  // Whether a wait saw the terminal go away.
  bool terminalGone() const { return terminalGone_; }
  // The key that the user's terminal modes name as the suspend character, or
  // -1 where it is disabled.
  int suspendCharacter() const;
  // The terminal's size; where it reports none (a serial line), LINES and
  // COLUMNS, then terminfo.
  TerminalSize Size() const;

 private:
  TerminalSession(const TerminalCapabilities& capabilities, const termios& shellModes);
  void InstallHandlers();
  void RestoreHandlers() noexcept;
  // Writes from the start of `bytes`, waiting for room or not; returns how many went out.
  std::size_t Send(std::string_view bytes, bool wait) noexcept;

  termios programModes_{};
  std::string giveBackBytes_;
  int terminfoLines_ = 0;
  int terminfoColumns_ = 0;
  std::vector<struct sigaction> originalActions_;  // as we found them, by signal number
  std::string takeBytes_;
  std::string retakeBytes_;  // the cursor hidden, bracketed paste on
  int output_ = -1;          // our own non-blocking way to the terminal, or standard output itself
  bool ownOutputTried_ = false;
  bool taken_ = false;
  bool jobControl_ = true;
  bool terminalGone_ = false;
};

}  // namespace talven
