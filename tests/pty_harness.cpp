/*
 * Drives a program in a pseudo-terminal: sends it keys, takes in what it writes, and waits for
 * conditions with a deadline. Pump and Drain read the master side and hand the bytes to Feed,
 * which keeps them in output_ and shows them. Most waits repeat the same round: drain, test, then
 * pump for a short time, so the program is not held up by a full terminal while a test waits.
 * BlockOutput and WaitForExitUnread leave the output unread on purpose. What /proc tells of the
 * process decides whether it is idle, stopped or gone.
 */
#include "tests/pty_harness.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "tests/process_state.h"

namespace talven {

// Entries lie in a directory named by their first character, such as /usr/share/terminfo/x/xterm.
// The empty name is turned away first because term[0] is read.
bool TerminfoInstalled(std::string_view term) {
  if (term.empty()) return false;
  for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    const std::string path = std::string(directory) + "/" + term[0] + "/" + std::string(term);
    if (access(path.c_str(), R_OK) == 0) return true;
  }
  return false;
}

std::vector<std::string> TestEnvironment(std::string_view term, std::string_view locale) {
  // The list is complete in itself: nothing of the environment the tests run in is added. An empty
  // term leaves TERM out altogether, which is not the same as setting it empty.
  std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LANG=" + std::string(locale),
                                       "LC_ALL=" + std::string(locale)};
  if (!term.empty()) environment.push_back("TERM=" + std::string(term));
  return environment;
}

PtyOptions TestOptions(std::string_view term, std::string_view locale) {
  PtyOptions options;
  options.environment = TestEnvironment(term, locale);
  return options;
}

void PtyHarness::Send(std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is offered again. An interrupted write is
  // repeated; any other failure ends the sending without a report.
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  SettleInput();
}

void PtyHarness::Feed(const char* bytes, std::size_t count) {
  output_.append(bytes, count);
  // WriteFromOutside calls Show alone, so bytes put on the screen that way never enter output_.
  Show(bytes, count);
}

// Waits for one piece of output at most. True means that going on makes sense, even if time ran
// out or a signal interrupted; false means that the master is closed, at its end or failing, and
// the waiting loops stop on it.
bool PtyHarness::Pump(Clock::time_point until) {
  if (master_ < 0) return false;
  pollfd master{master_, POLLIN, 0};
  const int ready = poll(&master, 1, MillisecondsUntil(until));
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[8192];
  const ssize_t count = read(master_, buffer, sizeof buffer);
  if (count > 0) {
    Feed(buffer, static_cast<std::size_t>(count));
    return true;
  }
  return count < 0 && (errno == EINTR || errno == EAGAIN);
}

// Takes in whatever output is already waiting, without waiting for more.
void PtyHarness::Drain() {
  while (master_ >= 0) {
    pollfd master{master_, POLLIN, 0};
    // A hang-up can wake poll with nothing to read, so POLLIN itself is tested.
    if (poll(&master, 1, 0) <= 0 || (master.revents & POLLIN) == 0) return;
    char buffer[8192];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) return;
    Feed(buffer, static_cast<std::size_t>(count));
  }
}

bool PtyHarness::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds within) {
  // Some conditions change without output (input pending, a file written):
  // they are looked at again on a short tick as well as whenever output comes.
  constexpr std::chrono::milliseconds kTick{5};
  const auto until = Clock::now() + within;
  for (;;) {
    Drain();
    if (done()) return true;
    const auto now = Clock::now();
    // With no output, a wait of 12 ms looks again after about 5, 10 and 12 ms. The condition is
    // tested once more before giving up.
    if (now >= until || !Pump(std::min(until, now + kTick))) return done();
  }
}

::testing::AssertionResult PtyHarness::WaitForRows(int firstRow,
                                                   const std::vector<std::string>& rows,
                                                   std::chrono::milliseconds within) {
  auto matches = [&] {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (Row(firstRow + static_cast<int>(i)) != rows[i]) return false;
    }
    return true;
  };
  if (WaitFor(matches, within)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "rows did not appear within " << within.count() << " ms\n";
  // Only the rows that differ are listed; the whole screen follows.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = firstRow + static_cast<int>(i);
    const std::string actual = Row(row);
    if (actual == rows[i]) continue;
    failure << "row " << row << "\n  expected |" << rows[i] << "|\n  actual   |" << actual << "|\n";
  }
  return failure << "screen:\n" << Screen();
}

::testing::AssertionResult PtyHarness::WaitForText(int row, int column, std::string_view text,
                                                   std::chrono::milliseconds within) {
  // Length in cells: every UTF-8 lead byte starts one.
  const int length = static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    // Continuation bytes have the form 10xxxxxx and are not counted. The euro sign, E2 82 AC,
    // counts once: E2 masks to C0, the other two to 80. This fits characters one cell wide.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
  if (WaitFor([&] { return Text(row, column, length) == text; }, within)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "row " << row << " column " << column << " did not show |" << text << "| within "
         << within.count() << " ms, but |" << Text(row, column, length) << "|\nscreen:\n"
         << Screen();
}

// Counting what the program has read would not do: its read count takes in
// every read, of the pipe its signals wake it through as of the terminal. So
// the terminal's own queue is looked at, and in this order: with every byte
// typed read, a sleep in poll seen after is one begun after that read; and
// were that poll a wait for room to write, the output would stand unread.
bool PtyHarness::ProgramIdle() const {
  if (PendingInput() != 0 || !AsleepInPoll(pid_)) return false;
  pollfd output{master_, POLLIN, 0};
  return poll(&output, 1, 0) == 0;
}

bool PtyHarness::WaitUntilIdle(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    // Has to come before the test, since ProgramIdle is false while output stands unread.
    Drain();
    if (ProgramIdle()) return true;
    if (Ended(pid_) || Clock::now() >= until) return false;
    // The program's state shows in no output: look again every millisecond.
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(1)))) return false;
  }
}

bool PtyHarness::WaitUntilIdleWithoutTimer(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    Drain();
    // Where the system call cannot be read, AsleepWithoutTimer is false, so this wait fails where
    // WaitUntilIdle may still succeed.
    if (ProgramIdle() && AsleepWithoutTimer(pid_)) return true;
    if (Ended(pid_) || Clock::now() >= until) return false;
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(1)))) return false;
  }
}

void PtyHarness::Pause(std::chrono::milliseconds gap) {
  // The condition never holds, so the time runs out while output is still taken in. A master that
  // can no longer be read ends the pause early.
  WaitFor([] { return false; }, gap);
}

void PtyHarness::Paste(std::string_view text) {
  Send(PasteStart() + std::string(text) + PasteEnd());
}

void PtyHarness::WriteFromOutside(std::string_view bytes) {
  Drain();  // what the program wrote so far lands first
  Show(bytes.data(), bytes.size());
}

bool PtyHarness::WaitUntilStopped(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  // T is the state of a process stopped by a signal. A process that ends instead gives false at
  // once.
  while (ProcessState(pid_) != 'T') {
    if (Ended(pid_) || Clock::now() >= until) return false;
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(1)))) return false;
  }
  return true;
}

std::optional<int> PtyHarness::WaitForExit(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  // A status collected earlier is returned again without waiting, since a process can be reaped
  // only once.
  while (!status_) {
    pollfd fds[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
    // With the master closed only the first entry is polled; the second keeps the zero revents it
    // was given.
    const int ready = poll(fds, master_ >= 0 ? 2 : 1, MillisecondsUntil(until));
    if (ready < 0 && errno != EINTR) break;
    // Reading on keeps the program from blocking on a full terminal.
    if ((fds[1].revents & POLLIN) != 0) Drain();
    // A pidfd becomes readable when its process ends, so waitpid does not block here.
    if ((fds[0].revents & POLLIN) != 0) {
      int status = 0;
      if (waitpid(pid_, &status, 0) == pid_) status_ = status;
      break;
    }
    if (ready == 0) break;
  }
  // The last output may have arrived along with the exit. If time ran out, status_ is still empty
  // and the caller gets no value.
  Drain();
  return status_;
}

bool PtyHarness::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    Drain();
    if (done()) return true;
    if (Clock::now() >= until) return false;
    // Looks every millisecond where WaitFor takes five, for conditions that hold only briefly or
    // show in no output.
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(1)))) return done();
  }
}

// Sends keys until the program sleeps because its output no longer fits. The loop neither drains
// nor pumps, as reading the master would make room again.
bool PtyHarness::BlockOutput(std::string_view key, std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    pollfd room{slave_, POLLOUT, 0};
    // Zero from poll means that the terminal's slave side has no room for more output.
    const bool full = poll(&room, 1, 0) == 0;
    const int unread = PendingInput();
    // Asleep with keys to read: what it waits for is room for its output.
    if (full && unread > 0 && ProcessState(pid_) == 'S') return true;
    if (Ended(pid_) || Clock::now() >= until) return false;
    // The next key goes in only when the one before was read. Once the program is stuck writing, a
    // key stays unread, and that completes the condition above.
    if (unread == 0) {
      Send(key);
    } else {
      poll(nullptr, 0, 1);  // the program's state shows in no output
    }
  }
}

std::optional<int> PtyHarness::WaitForExitUnread(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  while (!status_) {
    // Only the process is watched, not the master: whatever the program wrote stays unread, so one
    // that has to wait for room runs into the deadline.
    pollfd process{pidfd_, POLLIN, 0};
    const int ready = poll(&process, 1, MillisecondsUntil(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = status;
  }
  return status_;
}

PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& environment,
                            std::chrono::milliseconds within) {
  return RunWithoutTerminal(program, {}, environment, within);
}

// Gives the four flag words and then every control character in hexadecimal, joined by colons, so
// that two states can be compared by eye in a failure message.
std::string DescribeTermios(const termios& modes) {
  char text[32];
  std::snprintf(text, sizeof text, "%x:%x:%x:%x", static_cast<unsigned>(modes.c_iflag),
                static_cast<unsigned>(modes.c_oflag), static_cast<unsigned>(modes.c_cflag),
                static_cast<unsigned>(modes.c_lflag));
  std::string out = text;
  for (cc_t c : modes.c_cc) {
    std::snprintf(text, sizeof text, ":%x", static_cast<unsigned>(c));
    out += text;
  }
  return out;
}

bool SameTermios(const termios& a, const termios& b) {
  // Compared field by field, since comparing the raw memory would take in any padding too. The
  // speeds are asked for through their own functions.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeStatus(int status) {
  // The exit code and the signal number mean something only after the matching test. On Linux 256
  // reads as "exit 1" and 15 as "signal 15"; other values, such as that of a stopped process, are
  // given as they are.
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

}  // namespace talven
