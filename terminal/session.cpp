#include "terminal/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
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
termios gShellModes{};      // the terminal's modes as we found them
char gEmergencyBytes[256];  // sgr0, op, cnorm and rmcup of this terminal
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
  if (gEmergencyLength > 0 && write(STDOUT_FILENO, gEmergencyBytes, gEmergencyLength) < 0) {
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

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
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
}

void TerminalSession::InstallHandlers() {
  std::vector<struct sigaction>& original = originalActions_;
  original.resize(NSIG);
  auto keepIgnored = [&original](int signal, void (*handler)(int), int flags) {
    sigaction(signal, nullptr, &original[signal]);
    // A signal ignored when we started (nohup, a background job) stays ignored.
    if (original[signal].sa_handler != SIG_IGN) Install(signal, handler, flags);
  };
  for (int signal : EndSignals()) keepIgnored(signal, OnEndSignal, SA_RESTART);
  keepIgnored(SIGTSTP, OnSuspend, SA_RESTART);
  sigaction(SIGCONT, nullptr, &original[SIGCONT]);
  Install(SIGCONT, OnContinue, SA_RESTART);
  sigaction(SIGWINCH, nullptr, &original[SIGWINCH]);
  Install(SIGWINCH, OnResize, SA_RESTART);
  stack_t crashStack{};
  crashStack.ss_sp = gCrashStack;
  crashStack.ss_size = sizeof gCrashStack;
  const int onStack = sigaltstack(&crashStack, nullptr) == 0 ? SA_ONSTACK : 0;
  for (int signal : kCrashSignals) {
    sigaction(signal, nullptr, &original[signal]);
    Install(signal, OnCrash, onStack | SA_RESETHAND);
  }
}

void TerminalSession::RestoreHandlers() noexcept {
  const std::vector<struct sigaction>& original = originalActions_;
  if (original.empty()) return;
  for (int signal : EndSignals()) sigaction(signal, &original[signal], nullptr);
  for (int signal : kControlSignals) sigaction(signal, &original[signal], nullptr);
  for (int signal : kCrashSignals) sigaction(signal, &original[signal], nullptr);
}

std::string TerminalSession::Take() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &programModes_);
  taken_ = true;
  return takeBytes_;
}

std::string TerminalSession::Retake() {
  if (!taken_) return Take();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &programModes_);
  return retakeBytes_;
}

void TerminalSession::GiveBack() noexcept {
  if (!taken_) return;
  taken_ = false;
  Write(giveBackBytes_);
  // Bytes typed or pasted ahead would otherwise go to the shell, which runs them.
  DiscardPendingInput();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &gShellModes);
}

void TerminalSession::Close() noexcept {
  GiveBack();
  RestoreHandlers();
}

void TerminalSession::DieBy(int signal) noexcept {
  Close();
  Install(signal, SIG_DFL, 0);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of every such signal ends the process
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
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&out, 1, -1) >= 0) continue;
    }
    return;
  }
}

int TerminalSession::wakeFd() const {
  return gWakeRead;
}

SignalEvents TerminalSession::TakeSignals() {
  if (!gAnySignal.exchange(false)) return {};
  char sink[64];
  while (read(gWakeRead, sink, sizeof sink) > 0) {
  }
  SignalEvents events;
  events.endSignal = gEndSignal;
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
