// Runs a program in a pseudo-terminal and reads its screen back through
// libvterm, as a user's terminal would show it. Every wait has a deadline and
// ends as soon as the awaited state is there: no fixed sleeps.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;
struct VTermScreen;

namespace talven {

struct PtyOptions {
#ifdef TALVEN_BINARY
  std::string program = TALVEN_BINARY;
#else
  std::string program;
#endif
  std::vector<std::string> arguments;
  // The program's whole environment, "NAME=value": nothing is inherited, so a
  // test pins TERM and the locale (or leaves TERM out on purpose).
  std::vector<std::string> environment;
  int rows = 25;
  int columns = 80;
  // Started with these signals ignored, as nohup or a background job would.
  std::vector<int> ignoredSignals;
  // A limit on the size of the files the program writes (ulimit -f), in bytes.
  std::optional<std::uint64_t> fileSizeLimit;
  // What the terminal shows before the program starts: output of whatever ran before.
  std::string shownBefore;
  // The size the terminal reports: false for 0x0, as a serial line does.
  bool reportsSize = true;
  // Changes to the terminal's modes before the program starts.
  std::function<void(termios&)> adjustModes;
  // Run as a job of a small shell: the program gets a process group of its
  // own in the foreground, and when it stops the shell writes kStoppedNotice
  // and brings it back to the foreground at once, as `fg` would. Only the
  // keys, the screen and the exit status are meant to be used then.
  bool asShellJob = false;
};

// The whole environment a test gives the program: PATH, the locale and TERM
// (left out when `term` is empty), nothing inherited.
std::vector<std::string> TestEnvironment(std::string_view term = "xterm-256color",
                                         std::string_view locale = "C.UTF-8");
// Options with that environment, at 80x25.
PtyOptions TestOptions(std::string_view term = "xterm-256color",
                       std::string_view locale = "C.UTF-8");

// What the shell of PtyOptions::asShellJob writes when its job stops.
inline constexpr std::string_view kStoppedNotice = "[1]+  Stopped  talven";

// The entries of a 256-colour palette that stand for the PC colours 0-15.
inline constexpr int kPcColoursIn256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                            240, 63, 83, 87, 203, 207, 227, 231};

// The PC colour a palette index shows: 0-15 as ANSI numbers them, or one of
// kPcColoursIn256. Any other index comes back as itself, -1 (the default) too.
int PcColourOf(int index);

// A cell's colours as the terminal holds them.
struct CellColours {
  int foreground = -1;  // palette index; -1 for the terminal's default colour
  int background = -1;
  bool bold = false;
  bool reverse = false;

  // In PC text-mode numbering (blue 1, red 4), bold counting as bright.
  // Bold makes only the eight dark colours bright, as on an 8-colour terminal.
  int PcForeground() const;
  int PcBackground() const;
};

// What the program has switched on the terminal, as the emulator tracks it.
struct TerminalModes {
  bool cursorVisible = true;
  bool alternateScreen = false;
  int alternateScreenExits = 0;  // how often the program left the alternate screen
};

class PtyHarness {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDeadline{5000};

  // Starts the program on a new pseudo-terminal of the given size.
  explicit PtyHarness(const PtyOptions& options);
  ~PtyHarness();
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;

  // Types bytes at the program, in one write.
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

  // Screen contents, 1-based like the cell model, as UTF-8.
  std::string Row(int row) const;
  std::string Text(int row, int column, int length) const;
  // Every row between "|" edges, for failure messages.
  std::string Screen() const;
  CellColours Colours(int row, int column) const;
  // Where the terminal's cursor stands, 1-based: {row, column}.
  std::pair<int, int> Cursor() const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // What the program last told the terminal about its cursor and screen.
  bool CursorVisible() const { return modes_.cursorVisible; }
  bool AlternateScreen() const { return modes_.alternateScreen; }
  int AlternateScreenExits() const { return modes_.alternateScreenExits; }

  // What the emulator sends around a paste, as the output read so far has
  // set it up: the markers with bracketed paste on, nothing with it off.
  std::string PasteStart() const;
  std::string PasteEnd() const;
  bool BracketedPaste() const { return !PasteStart().empty(); }
  // Pastes `text` in one write, as the terminal would: marked or not.
  void Paste(std::string_view text);

  // Forgets what the screen shows, as if another program had drawn over it.
  void ClearScreen();
  // Shows `bytes` on the screen as if another program (a background job)
  // had written them to the terminal.
  void WriteFromOutside(std::string_view bytes);
  // Bytes typed at the terminal that nobody has read yet: what the shell
  // would read next.
  int PendingInput() const;

  // Changes the terminal's size, as a user resizing the window does.
  void Resize(int rows, int columns);
  void Kill(int signal);
  // Waits until the program is stopped by a signal.
  bool WaitUntilStopped(std::chrono::milliseconds within = kDeadline);
  // Closes the terminal under the program: a hang-up.
  void CloseMaster();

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

  // The terminal modes of the pseudo-terminal now, and before the program ran.
  termios SlaveTermios() const;
  const termios& InitialTermios() const { return initialTermios_; }
  // Sets the modes from outside, as a shell does while the program is stopped.
  void SetSlaveTermios(const termios& modes);

  // The program's process, for what only /proc shows.
  pid_t pid() const { return pid_; }

  // Everything the program has written so far.
  const std::string& Output() const { return output_; }
  std::size_t BytesWritten() const { return output_.size(); }

  // Where the emulator's own output goes: back to the program, or into
  // `captured` while a test asks what it would send.
  struct EmulatorOutput {
    const int* master = nullptr;
    bool capturing = false;
    std::string captured;
  };

 private:
  std::string Captured(void (*emulatorAction)(VTerm*)) const;
  // Waits for output until `until` and feeds what comes to the screen.
  // Returns false when no output can come any more.
  bool Pump(Clock::time_point until);
  // Whether the program has read every byte sent since the last idle point
  // and sleeps in poll.
  bool ProgramIdle() const;
  void Drain();
  void Feed(const char* bytes, std::size_t count);

  int rows_;
  int columns_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the modes can be read after the program ends
  int pidfd_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  termios initialTermios_{};
  TerminalModes modes_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  mutable EmulatorOutput emulatorOutput_{};
  std::string output_;
  // Bytes the program had read (its rchar) before the first Send since it was
  // last seen idle, and the bytes sent since. The kernel moves typed bytes to
  // the program's side with a delay, so an empty input queue alone proves nothing.
  unsigned long long readBeforeSending_ = 0;
  std::size_t sentSinceIdle_ = 0;
};

// A run with standard input from /dev/null and output into pipes, without a
// controlling terminal.
struct PlainRun {
  int status = -1;  // wait status
  std::string standardOutput;
  std::string standardError;
};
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
