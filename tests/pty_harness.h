// Runs a program in a pseudo-terminal and reads its screen back through
// libvterm, as a user's terminal would show it. Every wait has a deadline and
// ends as soon as the awaited state is there: no fixed sleeps.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_process.h"

namespace talven {

// The whole environment a test gives the program: PATH, the locale and TERM
// (left out when `term` is empty), nothing inherited.
std::vector<std::string> TestEnvironment(std::string_view term = "xterm-256color",
                                         std::string_view locale = "C.UTF-8");
// Options with that environment, at 80x25.
PtyOptions TestOptions(std::string_view term = "xterm-256color",
                       std::string_view locale = "C.UTF-8");

// The end-to-end tests' terminal: the program on a pseudo-terminal (what it
// shows and what it is, PtyProcess), with waits on both.
class PtyHarness : public PtyProcess {
 public:
  static constexpr std::chrono::milliseconds kDeadline{5000};

  // Starts the program on a new pseudo-terminal of the given size.
  explicit PtyHarness(const PtyOptions& options) : PtyProcess(options) {}

  // Types bytes at the program, in one write, and returns once they can be
  // read: a resize or a signal that follows comes after them.
  void Send(std::string_view bytes);

  // Reads the program's output into the screen until `done` holds or the
  // deadline passes, looking at `done` whenever output comes and every few
  // milliseconds. Returns whether `done` held.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds within = kDeadline);
  // Waits until rows firstRow, firstRow + 1, ... read exactly `rows`.
  ::testing::AssertionResult WaitForRows(int firstRow, const std::vector<std::string>& rows,
                                         std::chrono::milliseconds within = kDeadline);
  // Waits until `text` stands at row, column.
  ::testing::AssertionResult WaitForText(int row, int column, std::string_view text,
                                         std::chrono::milliseconds within = kDeadline);
  // Waits until the program has read everything sent to it and sleeps waiting
  // for more: every key sent has then been dealt with, also one that changes
  // nothing on the screen. False if the program ended or did not get there.
  bool WaitUntilIdle(std::chrono::milliseconds within = kDeadline);
  // The same, and the program waits with no timer: nothing it holds (a lone
  // Esc, a paste whose end has not come) is still to be decided by time.
  bool WaitUntilIdleWithoutTimer(std::chrono::milliseconds within = kDeadline);
  // Lets `gap` pass, taking in output meanwhile: the pause between two writes
  // of a slow link. Not a way to wait for the program.
  void Pause(std::chrono::milliseconds gap);

  // Pastes `text` in one write, as the terminal would: marked or not.
  void Paste(std::string_view text);

  // Shows `bytes` on the screen as if another program (a background job)
  // had written them to the terminal.
  void WriteFromOutside(std::string_view bytes);

  // Waits until the program is stopped by a signal.
  bool WaitUntilStopped(std::chrono::milliseconds within = kDeadline);
  // Closes the terminal under the program: a hang-up.
  using PtyProcess::CloseMaster;

  // The program's wait status once it has ended, reading its output meanwhile.
  std::optional<int> WaitForExit(std::chrono::milliseconds within = kDeadline);

  // Waits until `done` holds, for a state that shows in no output (a file,
  // the program's process): looks every millisecond, taking in output meanwhile.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within = kDeadline);
  // Stops reading the program's output and types `key` again and again, each
  // time once the program has read the one before, until the terminal takes
  // no more output and the program sleeps with keys unread: its output is
  // blocked, as on a stalled link. False if it does not get there in time.
  bool BlockOutput(std::string_view key, std::chrono::milliseconds within = kDeadline);
  // The program's wait status once it has ended, leaving its output unread.
  std::optional<int> WaitForExitUnread(std::chrono::milliseconds within = kDeadline);

  // Everything the program has written so far.
  const std::string& Output() const { return output_; }
  std::size_t BytesWritten() const { return output_.size(); }

 private:
  // Waits for output until `until` and feeds what comes to the screen.
  // Returns false when no output can come any more.
  bool Pump(Clock::time_point until);
  // Whether the program has read every byte sent and sleeps in poll, with no
  // output of its own waiting to be taken in.
  bool ProgramIdle() const;
  void Drain();
  void Feed(const char* bytes, std::size_t count);

  std::string output_;
};

// A run with standard input from /dev/null and output into pipes, without a
// controlling terminal (PlainRun).
PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& environment,
                            std::chrono::milliseconds within = PtyHarness::kDeadline);
// The same with arguments after the program's name.
PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment,
                            std::chrono::milliseconds within = PtyHarness::kDeadline);

// Whether the terminfo entry exists. Entries beyond the basic set come from
// ncurses-term and kitty-terminfo, which the test command installs.
bool TerminfoInstalled(std::string_view term);

// Terminal modes the way `stty -g` prints them, and their comparison.
std::string DescribeTermios(const termios& modes);
bool SameTermios(const termios& a, const termios& b);
// "exit 0", "signal 11" and the like.
std::string DescribeStatus(int status);

}  // namespace talven
