// A program on a pseudo-terminal, driven the way the benchmark needs it: every
// byte's arrival is timed the moment read() returns it, and the screen
// emulator (libvterm) is fed only once the output has gone quiet, so that
// emulating never delays the timing of a read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace talven::bench {

using Clock = std::chrono::steady_clock;

struct ProcessFigures {
  long long cpuTicks = 0;         // utime + stime from /proc/PID/stat
  long long cpuNanoseconds = 0;   // time on a CPU from /proc/PID/schedstat
  long long contextSwitches = 0;  // voluntary + nonvoluntary, /proc/PID/status
  long long peakResidentKb = 0;   // VmHWM
};

// What one wait for an answer saw.
struct Answer {
  bool done = false;           // the awaited screen was there
  Clock::time_point lastByte;  // when the last byte of output was read
  std::size_t bytes = 0;       // output bytes read during the wait
  int reads = 0;               // read() calls that returned output
};

class PtySession {
 public:
  // Starts `program` with `arguments` and exactly `environment` on a new
  // rows x columns pseudo-terminal, as the leader of a new session with it
  // as its terminal.
  PtySession(const std::string& program, const std::vector<std::string>& environment,
             const std::vector<std::string>& arguments = {}, int rows = 25, int columns = 80);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  // Taken just before the program was spawned.
  Clock::time_point spawned() const { return spawned_; }

  // Writes `bytes` at once and returns the time just before the write. An
  // input larger than the terminal takes in one go is written in step with
  // reading the output, so that neither side can block the other.
  Clock::time_point Send(std::string_view bytes);

  // Reads output until none has come for `quiet` and `done` holds, or until
  // `within` has passed. `done` sees the screen with all output fed so far, and the answer so far.
  Answer Await(const std::function<bool(const Answer&)>& done, std::chrono::microseconds quiet,
               std::chrono::milliseconds within);

  // Screen text, 1-based like the cell model, as UTF-8 (a blank cell is a space).
  std::string Text(int row, int column, int length) const;
  std::string Row(int row) const { return Text(row, 1, columns_); }

  ProcessFigures Figures() const;

 private:
  void FeedPending();
  void ReadAvailable(Clock::time_point& lastByte, Answer& answer);

  int columns_;
  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point spawned_;
  std::string pending_;              // read but not yet fed to the emulator
  std::size_t readBeforeAwait_ = 0;  // output read while sending, counted by the next Await
  Clock::time_point lastByteWhileSending_{};
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// The figures of a process from /proc; zeros where a file cannot be read.
ProcessFigures ReadProcessFigures(pid_t pid);

}  // namespace talven::bench
