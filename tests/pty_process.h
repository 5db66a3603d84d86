// A program started on a new pseudo-terminal, its output shown on a libvterm
// screen as a user's terminal would show it: the one driver under the
// end-to-end tests' harness and the benchmark's session. It starts the
// program and reads the screen; how output is waited for is theirs.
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
  // Started by posix_spawn as a new session with default signals and nothing
  // else set up: the quickest start, the one the benchmark times. The fields
  // above that need a child of our own (ignoredSignals, fileSizeLimit,
  // asShellJob) and the core-file limit of the tests are not applied then.
  bool spawnDirectly = false;
};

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

class PtyProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the program on a new pseudo-terminal of the given size, as the
  // leader of a new session with it as its controlling terminal.
  explicit PtyProcess(const PtyOptions& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // The program's process, for what only /proc shows.
  pid_t pid() const { return pid_; }
  // Taken just before the program was started.
  Clock::time_point spawned() const { return spawned_; }

  // Screen contents, 1-based like the cell model, as UTF-8 (a blank cell is a space).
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

  // What the emulator sends around a paste, as the output shown so far has
  // set it up: the markers with bracketed paste on, nothing with it off.
  std::string PasteStart() const;
  std::string PasteEnd() const;
  bool BracketedPaste() const { return !PasteStart().empty(); }

  // Forgets what the screen shows, as if another program had drawn over it.
  void ClearScreen();
  // Changes the terminal's size, as a user resizing the window does.
  void Resize(int rows, int columns);
  // Sends `signal` to the program unless it has been reaped.
  void Kill(int signal);

  // Bytes typed at the terminal that nobody has read yet: what the shell
  // would read next.
  int PendingInput() const;
  // The terminal modes of the pseudo-terminal now, and before the program ran.
  termios SlaveTermios() const;
  const termios& InitialTermios() const { return initialTermios_; }
  // Sets the modes from outside, as a shell does while the program is stopped.
  void SetSlaveTermios(const termios& modes);

  // Where the emulator's own output goes: back to the program, or into
  // `captured` while a test asks what it would send.
  struct EmulatorOutput {
    const int* master = nullptr;
    bool capturing = false;
    std::string captured;
  };

 protected:
  // Puts output of the program (or anything else) on the screen.
  void Show(const char* bytes, std::size_t count);
  // Closes the terminal's side of the program: a hang-up.
  void CloseMaster();
  // Waits until the bytes typed so far are on the program's side: the kernel
  // moves them there with a delay, and a poll on that side waits for the move.
  void SettleInput() const;

  int master_ = -1;
  int slave_ = -1;  // kept open so the modes can be read after the program ends
  int pidfd_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;  // the wait status, once reaped

 private:
  void StartChild(const PtyOptions& options);
  void SpawnChild(const PtyOptions& options);
  std::string Captured(void (*emulatorAction)(VTerm*)) const;

  int rows_;
  int columns_;
  Clock::time_point spawned_;
  termios initialTermios_{};
  TerminalModes modes_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  mutable EmulatorOutput emulatorOutput_{};
};

// The whole milliseconds left until `until`, for poll(); 0 once it has passed.
int MillisecondsUntil(PtyProcess::Clock::time_point until);

// A run with standard input from /dev/null and output into pipes, without a
// controlling terminal.
struct PlainRun {
  int status = -1;  // wait status
  std::string standardOutput;
  std::string standardError;
};
PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment,
                            std::chrono::milliseconds within);

}  // namespace talven
