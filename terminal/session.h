// The session: taking the terminal and giving it back. It owns the terminal
// modes, the alternate screen and the cursor's visibility; the signal
// handlers and the self-pipe that wakes the input wait; the bytes a crash
// sends to give the terminal back, and the stack that handler runs on; job
// control. Nothing else in the program changes the terminal's modes or the
// signal dispositions.
#pragma once

#include <signal.h>
#include <termios.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/capabilities.h"

namespace talven {

// What the signal handlers have seen since the last look.
struct SignalEvents {
  int endSignal = 0;  // a signal whose default action ends the process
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
  // input discarded. The handlers stay. Safe to call more than once.
  void GiveBack() noexcept;
  // GiveBack, and the signal dispositions as they were found: the end.
  void Close() noexcept;
  // Close, then death by `signal`, so that the parent sees what ended the program.
  [[noreturn]] void DieBy(int signal) noexcept;

  // Stops the process as the suspend key does: the terminal given back, the
  // job stopped, and on SIGCONT the terminal taken again (the returned bytes
  // are Take's). `wholeJob`: stop every process of the job, as the terminal
  // itself would; otherwise only this one (it was sent SIGTSTP). Where nobody
  // could resume it (an orphaned process group) nothing stops.
  std::string Suspend(bool wholeJob);

  // Sends `bytes`, all of them; a terminal that is gone is noticed by the next read.
  void Write(std::string_view bytes);

  // The self-pipe's reading end: readable after any signal.
  int wakeFd() const;
  // What the handlers saw since the last call. Cheap when nothing came.
  SignalEvents TakeSignals();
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

  termios programModes_{};
  std::string giveBackBytes_;
  int terminfoLines_ = 0;
  int terminfoColumns_ = 0;
  std::vector<struct sigaction> originalActions_;  // as we found them, by signal number
  std::string takeBytes_;
  std::string retakeBytes_;  // the cursor hidden, bracketed paste on
  bool taken_ = false;
};

}  // namespace talven
