// Reading the terminal: poll and read on standard input, the key decoder and
// its timing. Keys go to the console surface; the two bytes that are not keys
// of the calculator but requests to the terminal layer (Ctrl+L to repaint,
// the user's suspend character to stop) are taken out here. The wait sleeps
// in the kernel until a byte or a signal arrives, or until the decoder must
// decide a lone Esc: an idle program costs nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "terminal/key_decoder.h"

namespace talven {

class InputReader {
 public:
  // `wakeFd` becomes readable when a signal arrives. `suspendCharacter` is
  // the byte that suspends, or -1 for none.
  InputReader(KeyDecoder decoder, int wakeFd, int suspendCharacter);

  // Appends the keys that have arrived to `keys`, without waiting.
  void Read(std::deque<std::string>& keys);
  // Sleeps until there may be something to read or a signal came.
  void Wait();
  // Forgets every byte and key that has arrived and not been handed over.
  void Discard();

  // Requests seen since the last look, and whether the terminal is gone.
  bool TakeRepaintRequest() { return std::exchange(repaintRequested_, false); }
  bool TakeSuspendRequest() { return std::exchange(suspendRequested_, false); }
  bool hungUp() const { return hungUp_; }
  // Keys decoded and waiting to be handed over.
  bool HasKeys() const { return !decoded_.empty() || inputReady_; }

 private:
  using Clock = KeyDecoder::Clock;

  void ReadAvailable(Clock::time_point now, bool ready);
  void TakeOutTerminalRequests(std::size_t from);

  KeyDecoder decoder_;
  KeyDecoder freshDecoder_;  // holding nothing: what Discard starts again from
  int wakeFd_;
  int suspendCharacter_;
  std::vector<std::string> decoded_;  // decoded but not yet handed over
  Clock::time_point lastRead_{};
  int callsSinceClock_ = 0;    // Read calls since the clock was last read
  bool decoderHolds_ = false;  // the decoder holds a sequence that the escape delay decides
  bool inputReady_ = false;    // Wait saw bytes that Read has not read
  bool repaintRequested_ = false;
  bool suspendRequested_ = false;
  bool hungUp_ = false;
};

}  // namespace talven
