#include "terminal/input_reader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "terminal/session.h"

namespace talven {
namespace {

// Read runs before every console operation; below this interval since the
// last read it only hands over what is already decoded.
constexpr auto kReadInterval = std::chrono::milliseconds(1);
// ... and it reads the clock to find out only once in this many calls.
constexpr int kCallsPerClockReading = 32;
// No more is read while this many keys wait to be dealt with: the rest of a
// big paste waits in the terminal, so memory stays bounded.
constexpr std::size_t kMostKeysAhead = 4096;

constexpr char kRepaintKey = '\x0c';  // Ctrl+L

}  // namespace

InputReader::InputReader(KeyDecoder decoder, int wakeFd, int suspendCharacter)
    : decoder_(decoder),
      freshDecoder_(std::move(decoder)),
      wakeFd_(wakeFd),
      suspendCharacter_(suspendCharacter) {}

// Takes the requests to the terminal layer out of the keys decoded from `from` on.
void InputReader::TakeOutTerminalRequests(std::size_t from) {
  const auto kept = std::remove_if(decoded_.begin() + static_cast<std::ptrdiff_t>(from),
                                   decoded_.end(), [this](const std::string& key) {
                                     if (key.size() != 1) return false;
                                     const auto byte = static_cast<unsigned char>(key[0]);
                                     if (static_cast<int>(byte) == suspendCharacter_) {
                                       suspendRequested_ = true;
                                       return true;
                                     }
                                     if (key[0] == kRepaintKey) {
                                       repaintRequested_ = true;
                                       return true;
                                     }
                                     return false;
                                   });
  decoded_.erase(kept, decoded_.end());
}

// Reads every byte waiting on the terminal. O_NONBLOCK is never set: the
// open file description is shared with the shell, which would inherit it.
// `ready`: poll has just said there are bytes, so the first read cannot block.
void InputReader::ReadAvailable(Clock::time_point now, bool ready) {
  char buffer[4096];
  for (;;) {
    pollfd tty{STDIN_FILENO, POLLIN, 0};
    if (ready) {
      tty.revents = POLLIN;
    } else {
      const int polled = poll(&tty, 1, 0);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) return;
    }
    ready = false;
    if ((tty.revents & POLLIN) != 0) {
      const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
      if (count > 0) {
        const std::size_t from = decoded_.size();
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(count)), now, decoded_);
        TakeOutTerminalRequests(from);
        // A raw-mode read returns all that is waiting, up to the buffer's size.
        if (static_cast<std::size_t>(count) < sizeof buffer) return;
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) return;
    }
    // End of input, EIO, POLLHUP, POLLERR: the terminal is gone. Waiting on
    // it again would return at once, forever.
    hungUp_ = true;
    return;
  }
}

void InputReader::Read(std::deque<std::string>& keys) {
  if (hungUp_) return;
  // This runs before every console operation, and reading the clock each
  // time cost as much as the operations themselves. So the clock is read
  // every so many calls, and at once when input is known to wait or the
  // decoder holds a sequence that the escape delay decides (a paste's end,
  // a second off, can wait for the next reading).
  if (inputReady_ || decoderHolds_ || ++callsSinceClock_ >= kCallsPerClockReading) {
    callsSinceClock_ = 0;
    const auto now = Clock::now();
    if ((inputReady_ || now - lastRead_ >= kReadInterval) && keys.size() < kMostKeysAhead) {
      lastRead_ = now;
      ReadAvailable(now, std::exchange(inputReady_, false));
    }
    if (const auto deadline = decoder_.Deadline(); deadline && now >= *deadline) {
      const std::size_t from = decoded_.size();
      decoder_.Tick(now, decoded_);
      TakeOutTerminalRequests(from);
    }
    decoderHolds_ = decoder_.HoldsSequence();
  }
  if (decoded_.empty()) return;
  for (auto& key : decoded_) keys.push_back(std::move(key));
  decoded_.clear();
}

void InputReader::Wait() {
  if (hungUp_ || HasKeys()) return;
  for (;;) {
    // No timeout at all unless the decoder holds bytes that time decides (a
    // lone Esc): an idle calculator must not wake up.
    int timeoutMs = -1;
    if (const auto deadline = decoder_.Deadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0) {
      // The signal's handler has written to the wake pipe: the poll again
      // returns at once, and tells of the keys that came with it.
      if (errno == EINTR) continue;
      hungUp_ = true;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      inputReady_ = true;
      return;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hungUp_ = true;
      return;
    }
    if ((fds[1].revents & POLLIN) != 0) return;  // a signal: the caller looks
    if (ready == 0) {
      const std::size_t from = decoded_.size();
      decoder_.Tick(Clock::now(), decoded_);
      TakeOutTerminalRequests(from);
      decoderHolds_ = decoder_.HoldsSequence();
      if (!decoded_.empty() || repaintRequested_ || suspendRequested_) return;
    }
  }
}

void InputReader::Discard() {
  DiscardPendingInput();
  decoded_.clear();
  decoder_ = freshDecoder_;
  inputReady_ = false;
  decoderHolds_ = false;
}

}  // namespace talven
