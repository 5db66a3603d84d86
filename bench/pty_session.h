// A program on a pseudo-terminal, driven the way the benchmark needs it: every
// byte's arrival is timed the moment read() returns it, and the screen
// emulator (libvterm) is fed only once the output has gone quiet, so that
// emulating never delays the timing of a read. The terminal and the screen
// are the tests' driver (PtyProcess), started the quickest way.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/process_state.h"
#include "tests/pty_process.h"

namespace talven::bench {

using Clock = PtyProcess::Clock;
using talven::ProcessFigures;

// What one wait for an answer saw.
struct Answer {
  bool done = false;           // the awaited screen was there
  Clock::time_point lastByte;  // when the last byte of output was read
  std::size_t bytes = 0;       // output bytes read during the wait
  int reads = 0;               // read() calls that returned output
};

class PtySession : public PtyProcess {
 public:
  // Starts `program` with `arguments` and exactly `environment` on a new
  // rows x columns pseudo-terminal, as the leader of a new session with it
  // as its terminal.
  PtySession(const std::string& program, const std::vector<std::string>& environment,
             const std::vector<std::string>& arguments = {}, int rows = 25, int columns = 80);

  // Writes `bytes` at once and returns the time just before the write. An
  // input larger than the terminal takes in one go is written in step with
  // reading the output, so that neither side can block the other.
  Clock::time_point Send(std::string_view bytes);

  // Reads output until none has come for `quiet` and `done` holds, or until
  // `within` has passed. `done` sees the screen with all output fed so far, and the answer so far.
  Answer Await(const std::function<bool(const Answer&)>& done, std::chrono::microseconds quiet,
               std::chrono::milliseconds within);

  ProcessFigures Figures() const { return ReadProcessFigures(pid()); }

 private:
  void FeedPending();
  void ReadAvailable(Clock::time_point& lastByte, Answer& answer);

  std::string pending_;              // read but not yet fed to the emulator
  std::size_t readBeforeAwait_ = 0;  // output read while sending, counted by the next Await
  Clock::time_point lastByteWhileSending_{};
};

}  // namespace talven::bench
