/*
 * Keeps a program's output moving through a non-blocking master, with ppoll to wait between reads
 * and writes. Send writes the keys and, when the terminal takes no more, drains output into
 * pending_; Await reads on and, after a quiet spell, feeds pending_ to the emulator and asks the
 * caller's predicate. Bytes and arrival times met during a Send are kept in the session until the
 * next Await takes them over and clears them, so a measured Send needs its Await before the next
 * one.
 */
#include "bench/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace talven::bench {
namespace {

// Waits until the master is readable (or writable, when asked) or `until` passes.
short WaitFor(int fd, short events, Clock::time_point until) {
  for (;;) {
    // Worked out anew on every turn, so a signal does not lengthen the wait. The floor of zero
    // turns a time already past into a poll that returns at once; ppoll rejects a negative
    // timeout.
    const auto left = std::max(until - Clock::now(), Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((left - seconds).count())};
    pollfd master{fd, events, 0};
    const int ready = ppoll(&master, 1, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    // Zero stands for a timeout and for a failed ppoll alike. POLLHUP and POLLERR can come back
    // without having been asked for.
    return ready > 0 ? master.revents : 0;
  }
}

PtyOptions SessionOptions(const std::string& program, const std::vector<std::string>& environment,
                          const std::vector<std::string>& arguments, int rows, int columns) {
  PtyOptions options;
  options.program = program;
  options.arguments = arguments;
  options.environment = environment;
  options.rows = rows;
  options.columns = columns;
  options.spawnDirectly = true;
  return options;
}

}  // namespace

PtySession::PtySession(const std::string& program, const std::vector<std::string>& environment,
                       const std::vector<std::string>& arguments, int rows, int columns)
    : PtyProcess(SessionOptions(program, environment, arguments, rows, columns)) {
  // ReadAvailable reads until read() has nothing to give, so a blocking master would hang it
  // there, and would hang Send on a full input.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void PtySession::ReadAvailable(Clock::time_point& lastByte, Answer& answer) {
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count > 0) {
      lastByte = Clock::now();
      pending_.append(buffer, static_cast<std::size_t>(count));
      answer.bytes += static_cast<std::size_t>(count);
      ++answer.reads;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return;  // EAGAIN: nothing more for now; EIO: the program has gone
  }
}

Clock::time_point PtySession::Send(std::string_view bytes) {
  const auto start = Clock::now();
  Answer sink;
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) break;
    // The terminal's input is full: take in output meanwhile.
    const short events = WaitFor(master_, POLLIN | POLLOUT, Clock::now() + std::chrono::seconds(5));
    if ((events & POLLIN) != 0) ReadAvailable(lastByteWhileSending_, sink);
    if (events == 0 || (events & (POLLERR | POLLHUP)) != 0) break;
  }
  // Just the byte count goes over to the next Answer; its reads leave out those made here.
  readBeforeAwait_ += sink.bytes;
  return start;
}

Answer PtySession::Await(const std::function<bool(const Answer&)>& done,
                         std::chrono::microseconds quiet, std::chrono::milliseconds within) {
  Answer answer;
  answer.bytes = readBeforeAwait_;
  readBeforeAwait_ = 0;
  Clock::time_point lastByte = lastByteWhileSending_;
  lastByteWhileSending_ = {};
  const auto deadline = Clock::now() + within;
  auto quietFrom = std::max(lastByte, Clock::now());
  for (;;) {
    // With a quiet of 3 ms, output at 0, 2 and 4 ms puts the predicate off until 7 ms, unless the
    // deadline comes first.
    const short events = WaitFor(master_, POLLIN, std::min(quietFrom + quiet, deadline));
    if ((events & POLLIN) != 0) {
      ReadAvailable(lastByte, answer);
      quietFrom = lastByte;
      continue;
    }
    // Quiet (or the program has gone): only now is the output emulated.
    FeedPending();
    answer.lastByte = lastByte;
    if (done(answer)) {
      answer.done = true;
      return answer;
    }
    // Tested after the predicate, so a screen completed by the last output still counts as done.
    // Otherwise another quiet spell starts, and the predicate is asked again even if no output
    // came.
    if (Clock::now() >= deadline || (events & (POLLERR | POLLHUP)) != 0) return answer;
    quietFrom = Clock::now();
  }
}

void PtySession::FeedPending() {
  if (pending_.empty()) return;
  Show(pending_.data(), pending_.size());
  pending_.clear();
}

}  // namespace talven::bench
