#include "terminal/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace talven {
namespace {

// What the signal handlers touch, and nothing else. All of it is set before
// any handler is installed; the handlers raise flags and write the self-pipe,
// or (a crash) write the prepared bytes and put the saved modes back.
// The flags are taken with an exchange: a signal between looking at one and
// lowering it would be lost (the last SIGWINCH of a drag, say).
static_assert(std::atomic<bool>::is_always_lock_free, "flags set in signal handlers");
std::atomic<bool> gAnySignal = false;  // raised after any of the flags below
volatile std::sig_atomic_t gEndSignal = 0;
std::atomic<bool> gResized = false;
std::atomic<bool> gSuspend = false;
std::atomic<bool> gContinued = false;
int gWakeRead = -1;
int gWakeWrite = -1;
int gTerminalOutput = STDOUT_FILENO;  // where the crash handler writes: never blocks, if it can
termios gShellModes{};                // the terminal's modes as we found them
char gEmergencyBytes[256];            // sgr0, op, cnorm and rmcup of this terminal
std::size_t gEmergencyLength = 0;
// The crash handler runs here, so that a stack overflow still gives the terminal back.
alignas(16) char gCrashStack[64 * 1024];

void Wake() {
  const int savedErrno = errno;
  gAnySignal = true;
  const char byte = 0;
  // A full pipe already wakes the loop, so a failed write loses nothing.
  if (write(gWakeWrite, &byte, 1) < 0) {
  }
  errno = savedErrno;
}

void OnEndSignal(int signal) {
  gEndSignal = signal;
  Wake();
}

void OnResize(int) {
  gResized = true;
  Wake();
}

void OnSuspend(int) {
  gSuspend = true;
  Wake();
}

void OnContinue(int) {
  gContinued = true;
  Wake();
}

// Only async-signal-safe calls: the program's state may be anything here.
void OnCrash(int signal) {
  if (gEmergencyLength > 0 && write(gTerminalOutput, gEmergencyBytes, gEmergencyLength) < 0) {
  }
  DiscardPendingInput();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &gShellModes);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Still blocked inside this handler: delivered with the default action
  // (core dump, the crash's own status) as soon as the handler returns.
  raise(signal);
}

// Faults of the program itself: it cannot go on after one.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Every other signal whose default action ends the process.
std::vector<int> EndSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

constexpr int kControlSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

void Install(int signal, void (*handler)(int), int flags, struct sigaction* was) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, was);
}

// A terminal that has stopped reading must not block a write: but O_NONBLOCK
// on standard output would change the open file description that the shell
// shares, and the shell would find it set. So the program opens the terminal
// again, a description of its own, non-blocking. -1 where that fails.
int OpenOwnOutput() {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", STDOUT_FILENO);
  int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const char* name = ttyname(STDOUT_FILENO);
    if (name != nullptr) fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  struct stat own {};
  struct stat standard {};
  if (fstat(fd, &own) != 0 || fstat(STDOUT_FILENO, &standard) != 0 || !S_ISCHR(own.st_mode) ||
      own.st_rdev != standard.st_rdev) {
    close(fd);
    return -1;
  }
  return fd;
}

// TCSADRAIN waits for the output to go out; a terminating signal ends the
// wait, and the modes are then set at once.
void SetModes(const termios& modes, int when) noexcept {
  if (tcsetattr(STDIN_FILENO, when, &modes) != 0 && errno == EINTR) {
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
}

void DrainWake() {
  char sink[64];
  while (read(gWakeRead, sink, sizeof sink) > 0) {
  }
}

int EnvironmentNumber(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return end != value && *end == '\0' && number > 0 && number < 10000 ? static_cast<int>(number)
                                                                      : 0;
}

}  // namespace

// A flush empties only the line discipline's buffer; what the terminal queued
// behind it (the rest of a big paste) moves in as soon as there is room. So
// the flushing goes on, reading away what moves in, until the terminal has
// been quiet for a moment; bounded, so that an endless stream cannot hold
// the program up.
void DiscardPendingInput() noexcept {
  constexpr int kQuietMs = 2;
  constexpr int kMostRounds = 64;
  for (int round = 0; round < kMostRounds; ++round) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, kQuietMs) <= 0 || (input.revents & POLLIN) == 0) return;
    char sink[4096];
    if (read(STDIN_FILENO, sink, sizeof sink) <= 0) return;
  }
}

std::unique_ptr<TerminalSession> TerminalSession::Open(const TerminalCapabilities& capabilities,
                                                       std::string& error) {
  termios shellModes{};
  if (tcgetattr(STDIN_FILENO, &shellModes) != 0) {
    error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
    return nullptr;
  }
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  gWakeRead = wake[0];
  gWakeWrite = wake[1];
  gShellModes = shellModes;
  std::unique_ptr<TerminalSession> session(new TerminalSession(capabilities, shellModes));
  // The first frame goes to standard output itself (see Write).
  session->output_ = STDOUT_FILENO;
  gTerminalOutput = session->output_;
  // A crash gives the terminal back with the same bytes as any other end.
  const std::string& bytes = session->giveBackBytes_;
  gEmergencyLength = std::min(bytes.size(), sizeof gEmergencyBytes);
  std::copy_n(bytes.begin(), gEmergencyLength, gEmergencyBytes);
  session->InstallHandlers();
  return session;
}

TerminalSession::TerminalSession(const TerminalCapabilities& capabilities,
                                 const termios& shellModes)
    : programModes_(shellModes),
      giveBackBytes_(Expand(capabilities.bracketedPasteOff) + Expand(capabilities.resetAttributes) +
                     Expand(capabilities.originalColours) + Expand(capabilities.showCursor) +
                     Expand(capabilities.exitFullScreen)),
      terminfoLines_(capabilities.lines),
      terminfoColumns_(capabilities.columns) {
  // Raw: every byte as it comes, no signals from keys, no flow control, and
  // output sent exactly as written (a line feed only moves down).
  cfmakeraw(&programModes_);
  programModes_.c_cc[VMIN] = 1;
  programModes_.c_cc[VTIME] = 0;
  // Bracketed paste is on whenever the terminal is ours, off whenever it is
  // given back: the shell would otherwise get the markers around its pastes.
  retakeBytes_ = Expand(capabilities.hideCursor) + Expand(capabilities.bracketedPasteOn);
  takeBytes_ = Expand(capabilities.enterFullScreen) + retakeBytes_;
}

TerminalSession::~TerminalSession() {
  Close();
  close(gWakeRead);
  close(gWakeWrite);
  gWakeRead = gWakeWrite = -1;
  if (output_ != STDOUT_FILENO) close(output_);
  gTerminalOutput = STDOUT_FILENO;
}

void TerminalSession::InstallHandlers() {
  std::vector<struct sigaction>& original = originalActions_;
  original.resize(NSIG);
  // One call a signal installs ours and keeps what was there, with every
  // signal held back meanwhile: a signal ignored when we started (nohup, a
  // background job) is ignored again at once, which drops one that came.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  auto keepIgnored = [&original](int signal, void (*handler)(int), int flags) {
    Install(signal, handler, flags, &original[signal]);
    if (original[signal].sa_handler == SIG_IGN) sigaction(signal, &original[signal], nullptr);
  };
  // Not SA_RESTART: a write blocked on a terminal that has stopped reading
  // (or on the tape's pipe) must end with EINTR, for the loop to see why.
  for (int signal : EndSignals()) keepIgnored(signal, OnEndSignal, 0);
  keepIgnored(SIGTSTP, OnSuspend, SA_RESTART);
  jobControl_ = original[SIGTSTP].sa_handler != SIG_IGN;
  Install(SIGCONT, OnContinue, SA_RESTART, &original[SIGCONT]);
  Install(SIGWINCH, OnResize, SA_RESTART, &original[SIGWINCH]);
  stack_t crashStack{};
  crashStack.ss_sp = gCrashStack;
  crashStack.ss_size = sizeof gCrashStack;
  const int onStack = sigaltstack(&crashStack, nullptr) == 0 ? SA_ONSTACK : 0;
  for (int signal : kCrashSignals) {
    Install(signal, OnCrash, onStack | SA_RESETHAND, &original[signal]);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TerminalSession::RestoreHandlers() noexcept {
  const std::vector<struct sigaction>& original = originalActions_;
  if (original.empty()) return;
  for (int signal : EndSignals()) sigaction(signal, &original[signal], nullptr);
  for (int signal : kControlSignals) sigaction(signal, &original[signal], nullptr);
  for (int signal : kCrashSignals) sigaction(signal, &original[signal], nullptr);
}

std::string TerminalSession::Take() {
  SetModes(programModes_, TCSADRAIN);
  taken_ = true;
  return takeBytes_;
}

std::string TerminalSession::Retake() {
  if (!taken_) return Take();
  SetModes(programModes_, TCSADRAIN);
  return retakeBytes_;
}

void TerminalSession::GiveBack() noexcept {
  if (!taken_) return;
  taken_ = false;
  std::string_view bytes = giveBackBytes_;
  bytes.remove_prefix(Send(bytes, gEndSignal == 0));
  // A terminating signal cut the wait short: what the terminal takes now.
  if (!bytes.empty()) Send(bytes, false);
  // Bytes typed or pasted ahead would otherwise go to the shell, which runs them.
  DiscardPendingInput();
  SetModes(gShellModes, gEndSignal == 0 ? TCSADRAIN : TCSANOW);
}

void TerminalSession::Close() noexcept {
  GiveBack();
  RestoreHandlers();
}

std::string TerminalSession::Suspend(bool wholeJob) {
  GiveBack();
  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  // Returns after SIGCONT. In an orphaned process group the kernel drops the
  // stop and we carry straight on.
  if (wholeJob) {
    kill(0, SIGTSTP);
  } else {
    raise(SIGTSTP);
  }
  sigaction(SIGTSTP, &ours, nullptr);
  gContinued = false;  // our own resumption: the caller repaints anyway
  gSuspend = false;
  return Take();
}

void TerminalSession::Write(std::string_view bytes) {
  Send(bytes, true);
  // Our own description of the terminal is opened once the first frame is
  // out, which needs none: opening it was one of the dearer steps before the
  // face showed. Without one, writes block, and a terminating signal still
  // ends them (its handler does not restart them).
  if (!ownOutputTried_) {
    ownOutputTried_ = true;
    if (const int own = OpenOwnOutput(); own >= 0) {
      output_ = own;
      gTerminalOutput = own;
    }
  }
}

// The write comes first, the wait only when the terminal takes nothing: a
// poll before every frame would cost as much as the frame's own write.
std::size_t TerminalSession::Send(std::string_view bytes, bool wait) noexcept {
  std::size_t sent = 0;
  while (sent < bytes.size() && (gEndSignal == 0 || !wait)) {
    if (!wait && output_ == STDOUT_FILENO) {
      // A blocking descriptor: write only while the terminal says it has room.
      pollfd out{output_, POLLOUT, 0};
      if (poll(&out, 1, 0) <= 0) break;
    }
    const ssize_t written = write(output_, bytes.data() + sent, bytes.size() - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN && wait && WaitForRoom(output_)) continue;
    break;
  }
  return sent;
}

bool TerminalSession::WaitForRoom(int fd) noexcept {
  for (;;) {
    if (gEndSignal != 0 || terminalGone_) return false;
    // The terminal on standard input only for its hang-up: no event asked,
    // POLLHUP and POLLERR come anyway.
    pollfd fds[3] = {{fd, POLLOUT, 0}, {gWakeRead, POLLIN, 0}, {STDIN_FILENO, 0, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if ((fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      terminalGone_ = true;
      return false;
    }
    // Another signal: its flag waits for TakeSignals, and the wait goes on.
    if ((fds[1].revents & POLLIN) != 0) DrainWake();
    if (fds[0].revents != 0) return true;
  }
}

void TerminalSession::Tell(std::string_view message) noexcept {
  struct stat error {};
  struct stat terminal {};
  if (fstat(STDERR_FILENO, &error) == 0 && fstat(output_, &terminal) == 0 &&
      S_ISCHR(error.st_mode) && error.st_rdev == terminal.st_rdev) {
    Send(message, gEndSignal == 0);
    return;
  }
  while (!message.empty()) {
    const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    message.remove_prefix(static_cast<std::size_t>(written));
  }
}

int TerminalSession::wakeFd() const {
  return gWakeRead;
}

bool TerminalSession::SignalsPending() const {
  return gAnySignal;
}

int TerminalSession::endSignal() const {
  return gEndSignal;
}

SignalEvents TerminalSession::TakeSignals() {
  if (!gAnySignal.exchange(false)) return {};
  DrainWake();
  SignalEvents events;
  events.resized = gResized.exchange(false);
  events.suspend = gSuspend.exchange(false);
  events.continued = gContinued.exchange(false);
  return events;
}

int TerminalSession::suspendCharacter() const {
  const cc_t key = gShellModes.c_cc[VSUSP];
  return key == _POSIX_VDISABLE ? -1 : key;
}

TerminalSize TerminalSession::Size() const {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) size = {};
  TerminalSize result{size.ws_row, size.ws_col};
  if (result.rows <= 0) result.rows = EnvironmentNumber("LINES");
  if (result.rows <= 0) result.rows = terminfoLines_;
  if (result.columns <= 0) result.columns = EnvironmentNumber("COLUMNS");
  if (result.columns <= 0) result.columns = terminfoColumns_;
  return result;
}

}  // namespace talven
