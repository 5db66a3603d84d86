#include "tests/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "terminal/screen_looks.h"
#include "tests/vterm_text.h"

namespace talven {
namespace {

using Clock = PtyHarness::Clock;

int MillisecondsUntil(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// argv and envp built before fork: the child must not allocate.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Everything the child needs besides its descriptors: a clean signal state
// (the test runner's ignored signals or mask must not leak in), no core files.
void PrepareChild(const std::vector<int>& ignoredSignals,
                  std::optional<std::uint64_t> fileSizeLimit = std::nullopt) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
  }
  for (int signal : ignoredSignals) ::signal(signal, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (fileSizeLimit) {
    const rlimit size{*fileSizeLimit, *fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &size);
  }
}

void OnVTermOutput(const char* bytes, std::size_t count, void* user) {
  auto* output = static_cast<PtyHarness::EmulatorOutput*>(user);
  if (output->capturing) {
    output->captured.append(bytes, count);
    return;
  }
  // The emulator's answers to the program's queries go back as terminal input.
  const int master = *output->master;
  while (master >= 0 && count > 0) {
    const ssize_t written = write(master, bytes, count);
    if (written <= 0) break;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

int OnTermProp(VTermProp property, VTermValue* value, void* user) {
  auto* modes = static_cast<TerminalModes*>(user);
  if (property == VTERM_PROP_CURSORVISIBLE) modes->cursorVisible = value->boolean != 0;
  if (property == VTERM_PROP_ALTSCREEN) {
    if (modes->alternateScreen && value->boolean == 0) ++modes->alternateScreenExits;
    modes->alternateScreen = value->boolean != 0;
  }
  return 1;
}

// The process's state letter from /proc: R, S, Z and so on; 0 if unreadable.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // "pid (name) state ...", where the name may itself hold spaces and parentheses.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

bool Ended(pid_t pid) {
  const char state = ProcessState(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

// Every byte the process has had from read(), whatever it read from.
std::optional<unsigned long long> BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  unsigned long long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return std::nullopt;
}

// Asleep in poll or ppoll. Where the kernel does not show the system call,
// asleep at all has to do.
bool AsleepInPoll(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(syscall >> first)) return true;
  if (first == "running") return false;
  const long number = std::strtol(first.c_str(), nullptr, 10);
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// Asleep in poll or ppoll with no timeout: nothing the process holds waits on time.
bool AsleepWithoutTimer(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string arguments[4];
  if (!(syscall >> number >> arguments[0] >> arguments[1] >> arguments[2] >> arguments[3])) {
    return false;
  }
  const unsigned long timeout = std::strtoul(arguments[2].c_str(), nullptr, 16);
#ifdef SYS_poll
  if (number == SYS_poll) return static_cast<int>(timeout & 0xFFFFFFFFul) == -1;
#endif
  return number == SYS_ppoll && timeout == 0;  // no timespec at all
}

// Taking the terminal's foreground from the background raises SIGTTOU.
void SetForeground(pid_t group) {
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(STDIN_FILENO, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The child of the harness as a shell with job control: the program runs as
// a foreground job; when it stops, the shell says so and puts it back in the
// foreground at once. Ends as the program ended. Only async-signal-safe calls.
[[noreturn]] void RunAsShellJob(char* const argv[], char* const envp[]) {
  const pid_t job = fork();
  if (job < 0) _exit(125);
  if (job == 0) {
    setpgid(0, 0);
    SetForeground(getpid());
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(job, job);
  SetForeground(job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(124);
    if (WIFSTOPPED(status)) {
      SetForeground(getpgrp());
      const char notice[] = "\r\n[1]+  Stopped  talven\r\n";
      if (write(STDOUT_FILENO, notice, sizeof notice - 1) < 0) _exit(123);
      SetForeground(job);
      kill(-job, SIGCONT);
      continue;
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
    _exit(122);
  }
}

}  // namespace

bool TerminfoInstalled(std::string_view term) {
  if (term.empty()) return false;
  for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    const std::string path = std::string(directory) + "/" + term[0] + "/" + std::string(term);
    if (access(path.c_str(), R_OK) == 0) return true;
  }
  return false;
}

int PcColourOf(int index) {
  if (index >= 0 && index <= 15) return SwapBlueAndRed(index);
  const auto* found = std::find(std::begin(kPcColoursIn256), std::end(kPcColoursIn256), index);
  if (found != std::end(kPcColoursIn256)) {
    return static_cast<int>(found - std::begin(kPcColoursIn256));
  }
  return index;
}

int CellColours::PcForeground() const {
  const int pc = PcColourOf(foreground);
  return bold && pc >= 0 && pc < 8 ? pc + 8 : pc;
}

int CellColours::PcBackground() const {
  return PcColourOf(background);
}

std::vector<std::string> TestEnvironment(std::string_view term, std::string_view locale) {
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

PtyHarness::PtyHarness(const PtyOptions& options) : rows_(options.rows), columns_(options.columns) {
  winsize size{};
  if (options.reportsSize) {
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
  }
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (options.adjustModes) {
    termios modes{};
    tcgetattr(slave_, &modes);
    options.adjustModes(modes);
    tcsetattr(slave_, TCSANOW, &modes);
  }
  tcgetattr(slave_, &initialTermios_);

  std::vector<std::string> argvStrings{options.program};
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> envStrings = options.environment;
  std::vector<char*> argv = CStrings(argvStrings);
  std::vector<char*> envp = CStrings(envStrings);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    PrepareChild(options.ignoredSignals, options.fileSizeLimit);
    // A new session with the slave as controlling terminal on 0, 1 and 2.
    if (login_tty(slave_) != 0) _exit(126);
    if (options.asShellJob) RunAsShellJob(argv.data(), envp.data());
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  emulatorOutput_.master = &master_;
  vterm_output_set_callback(vterm_, OnVTermOutput, &emulatorOutput_);
  screen_ = vterm_obtain_screen(vterm_);
  static const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = OnTermProp;
    return callbacks;
  }();
  vterm_screen_set_callbacks(screen_, &kCallbacks, &modes_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  vterm_input_write(vterm_, options.shownBefore.data(), options.shownBefore.size());
}

PtyHarness::~PtyHarness() {
  if (!status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void PtyHarness::Send(std::string_view bytes) {
  if (sentSinceIdle_ == 0) readBeforeSending_ = BytesRead(pid_).value_or(0);
  sentSinceIdle_ += bytes.size();
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtyHarness::Feed(const char* bytes, std::size_t count) {
  output_.append(bytes, count);
  vterm_input_write(vterm_, bytes, count);
}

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

bool PtyHarness::ProgramIdle() const {
  const std::optional<unsigned long long> read = BytesRead(pid_);
  return read && *read >= readBeforeSending_ + sentSinceIdle_ && AsleepInPoll(pid_);
}

bool PtyHarness::WaitUntilIdle(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    Drain();
    if (ProgramIdle()) {
      sentSinceIdle_ = 0;
      return true;
    }
    if (Ended(pid_) || Clock::now() >= until) return false;
    // The program's state shows in no output: look again every millisecond.
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(1)))) return false;
  }
}

bool PtyHarness::WaitUntilIdleWithoutTimer(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    Drain();
    if (ProgramIdle() && AsleepWithoutTimer(pid_)) {
      sentSinceIdle_ = 0;
      return true;
    }
    if (Ended(pid_) || Clock::now() >= until) return false;
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(1)))) return false;
  }
}

void PtyHarness::Pause(std::chrono::milliseconds gap) {
  WaitFor([] { return false; }, gap);
}

std::string PtyHarness::Text(int row, int column, int length) const {
  return VTermText(screen_, columns_, row, column, length);
}

std::string PtyHarness::Row(int row) const {
  return Text(row, 1, columns_);
}

std::string PtyHarness::Screen() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d ", row);
    out += number;
    out.append("|").append(Row(row)).append("|\n");
  }
  return out;
}

CellColours PtyHarness::Colours(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  CellColours colours;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
    colours.foreground = cell.fg.indexed.idx;
  }
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
    colours.background = cell.bg.indexed.idx;
  }
  colours.bold = cell.attrs.bold != 0;
  colours.reverse = cell.attrs.reverse != 0;
  return colours;
}

std::string PtyHarness::Captured(void (*emulatorAction)(VTerm*)) const {
  emulatorOutput_.capturing = true;
  emulatorOutput_.captured.clear();
  emulatorAction(vterm_);
  emulatorOutput_.capturing = false;
  return std::move(emulatorOutput_.captured);
}

std::string PtyHarness::PasteStart() const {
  return Captured(vterm_keyboard_start_paste);
}

std::string PtyHarness::PasteEnd() const {
  return Captured(vterm_keyboard_end_paste);
}

void PtyHarness::Paste(std::string_view text) {
  Send(PasteStart() + std::string(text) + PasteEnd());
}

std::pair<int, int> PtyHarness::Cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

void PtyHarness::ClearScreen() {
  vterm_input_write(vterm_, "\x1b[2J", 4);
}

void PtyHarness::WriteFromOutside(std::string_view bytes) {
  Drain();  // what the program wrote so far lands first
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

int PtyHarness::PendingInput() const {
  int count = 0;
  if (ioctl(slave_, FIONREAD, &count) != 0) return -1;
  return count;
}

void PtyHarness::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The emulator first, so that everything drawn after the change lands at the new size.
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

void PtyHarness::Kill(int signal) {
  if (!status_) kill(pid_, signal);
}

bool PtyHarness::WaitUntilStopped(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  while (ProcessState(pid_) != 'T') {
    if (Ended(pid_) || Clock::now() >= until) return false;
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(1)))) return false;
  }
  return true;
}

void PtyHarness::CloseMaster() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
}

std::optional<int> PtyHarness::WaitForExit(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  while (!status_) {
    pollfd fds[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
    const int ready = poll(fds, master_ >= 0 ? 2 : 1, MillisecondsUntil(until));
    if (ready < 0 && errno != EINTR) break;
    // Reading on keeps the program from blocking on a full terminal.
    if ((fds[1].revents & POLLIN) != 0) Drain();
    if ((fds[0].revents & POLLIN) != 0) {
      int status = 0;
      if (waitpid(pid_, &status, 0) == pid_) status_ = status;
      break;
    }
    if (ready == 0) break;
  }
  Drain();
  return status_;
}

bool PtyHarness::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    Drain();
    if (done()) return true;
    if (Clock::now() >= until) return false;
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(1)))) return done();
  }
}

bool PtyHarness::BlockOutput(std::string_view key, std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  for (;;) {
    pollfd room{slave_, POLLOUT, 0};
    const bool full = poll(&room, 1, 0) == 0;
    const int unread = PendingInput();
    // Asleep with keys to read: what it waits for is room for its output.
    if (full && unread > 0 && ProcessState(pid_) == 'S') return true;
    if (Ended(pid_) || Clock::now() >= until) return false;
    const std::optional<unsigned long long> read = BytesRead(pid_);
    if (unread == 0 && read && *read >= readBeforeSending_ + sentSinceIdle_) {
      Send(key);
    } else {
      poll(nullptr, 0, 1);  // the program's state shows in no output
    }
  }
}

std::optional<int> PtyHarness::WaitForExitUnread(std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  while (!status_) {
    pollfd process{pidfd_, POLLIN, 0};
    const int ready = poll(&process, 1, MillisecondsUntil(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = status;
  }
  return status_;
}

termios PtyHarness::SlaveTermios() const {
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}

void PtyHarness::SetSlaveTermios(const termios& modes) {
  tcsetattr(slave_, TCSANOW, &modes);
}

PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& environment,
                            std::chrono::milliseconds within) {
  return RunWithoutTerminal(program, {}, environment, within);
}

PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment,
                            std::chrono::milliseconds within) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envStrings = environment;
  std::vector<char*> argv = CStrings(argvStrings);
  std::vector<char*> envp = CStrings(envStrings);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    PrepareChild({});
    setsid();  // no controlling terminal either
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0) {
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  PlainRun run;
  const auto until = Clock::now() + within;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.standardOutput, &run.standardError};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const int ready = poll(fds, 2, MillisecondsUntil(until));
    if (ready == 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  waitpid(pid, &run.status, 0);
  return run;
}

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
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

}  // namespace talven
