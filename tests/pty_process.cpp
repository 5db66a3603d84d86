/*
 * Starts a program on a fresh pseudo-terminal, by fork or posix_spawn, and mirrors what it draws
 * on an in-memory libvterm screen. The constructor opens the terminal, fixes its size and modes,
 * starts the child and then sets up the emulator. Nothing here reads the master: a derived class
 * does that and hands the bytes to Show, after which the screen queries reflect them. Answers the
 * emulator produces go back through the master, unless Captured diverts them. A separate function
 * at the end runs a program on plain pipes under a deadline.
 */
#include "tests/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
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
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "terminal/screen_looks.h"
#include "tests/vterm_text.h"

namespace talven {
namespace {

using Clock = PtyProcess::Clock;

// argv and envp built before the child starts: a forked child must not allocate.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  // The pointers lead into the strings' own storage, so the vector passed in must outlive the
  // result and stay unchanged until exec. The closing null is what execve needs to find the end:
  // two strings give three entries.
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Everything a forked child needs besides its descriptors: a clean signal
// state (the test runner's ignored signals or mask must not leak in), no core files.
void PrepareChild(const std::vector<int>& ignoredSignals,
                  std::optional<std::uint64_t> fileSizeLimit = std::nullopt) {
  // Exec resets caught signals by itself but keeps ignored ones ignored, so each is put back
  // explicitly. SIGKILL and SIGSTOP are left out because their disposition cannot be changed.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
  }
  // Comes after the reset above, which would otherwise undo it; an ignored signal stays ignored
  // across exec.
  for (int signal : ignoredSignals) ::signal(signal, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (fileSizeLimit) {
    // Soft and hard limit are equal, so an unprivileged program cannot raise its own limit again.
    const rlimit size{*fileSizeLimit, *fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &size);
  }
}

// Called by libvterm while it handles input or a keyboard action; `user` is the owner's
// emulatorOutput_, which selects between collecting the bytes and typing them at the program.
void OnVTermOutput(const char* bytes, std::size_t count, void* user) {
  auto* output = static_cast<PtyProcess::EmulatorOutput*>(user);
  if (output->capturing) {
    output->captured.append(bytes, count);
    return;
  }
  // The emulator's answers to the program's queries go back as terminal input.
  const int master = *output->master;
  // A write may take only part of the bytes, so the loop goes on with the rest. After CloseMaster
  // the descriptor reads -1 and the answer is dropped.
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
    // Compares with the old state before the next line overwrites it: only a change from on to off
    // counts, so switching off twice in a row adds one exit.
    if (modes->alternateScreen && value->boolean == 0) ++modes->alternateScreenExits;
    modes->alternateScreen = value->boolean != 0;
  }
  return 1;
}

// Taking the terminal's foreground from the background raises SIGTTOU.
void SetForeground(pid_t group) {
  // With SIGTTOU blocked, tcsetpgrp succeeds from a background group instead of stopping the
  // caller. The old mask is restored afterwards, as a blocked signal would stay blocked across
  // exec.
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
  // Parent and child both set the group and the foreground, since either may run first after fork;
  // whichever comes second changes nothing.
  setpgid(job, job);
  SetForeground(job);
  for (;;) {
    int status = 0;
    // WUNTRACED makes waitpid return for a stopped job as well as for an ended one.
    if (waitpid(job, &status, WUNTRACED) != job) _exit(124);
    if (WIFSTOPPED(status)) {
      // The shell takes the foreground before it writes, then hands it back before SIGCONT, so
      // that the job does not wake up as a background process. The negative pid continues the
      // whole group.
      SetForeground(getpgrp());
      const char notice[] = "\r\n[1]+  Stopped  talven\r\n";
      if (write(STDOUT_FILENO, notice, sizeof notice - 1) < 0) _exit(123);
      SetForeground(job);
      kill(-job, SIGCONT);
      continue;
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // The shell dies of the same signal, so the harness sees the job's own kind of wait status.
    // The default action is restored first because the signal may have been set to ignored.
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
    _exit(122);
  }
}

}  // namespace

int PcColourOf(int index) {
  if (index >= 0 && index <= 15) return SwapBlueAndRed(index);
  // The position in the table is the PC colour: index 124 stands at position 4 and gives 4, while
  // 200 is not in the table and comes back as 200.
  const auto* found = std::find(std::begin(kPcColoursIn256), std::end(kPcColoursIn256), index);
  if (found != std::end(kPcColoursIn256)) {
    return static_cast<int>(found - std::begin(kPcColoursIn256));
  }
  return index;
}

int CellColours::PcForeground() const {
  const int pc = PcColourOf(foreground);
  // Bold lifts palette index 124 from 4 to 12, but 240 is already 8 and stays so, and the default
  // -1 is left alone.
  return bold && pc >= 0 && pc < 8 ? pc + 8 : pc;
}

int CellColours::PcBackground() const {
  return PcColourOf(background);
}

int MillisecondsUntil(Clock::time_point until) {
  // Rounded up, since 0.4 ms left would otherwise become 0 and make a polling loop spin until the
  // deadline. The floor of 0 matters too: poll takes a negative timeout as waiting without end.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

PtyProcess::PtyProcess(const PtyOptions& options) : rows_(options.rows), columns_(options.columns) {
  winsize size{};
  // Without this the terminal reports 0x0, while the emulator below still gets the real rows and
  // columns.
  if (options.reportsSize) {
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
  }
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // A copy of the master inherited by the program would keep the terminal alive, and closing ours
  // would no longer be a hang-up.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (options.adjustModes) {
    termios modes{};
    tcgetattr(slave_, &modes);
    options.adjustModes(modes);
    tcsetattr(slave_, TCSANOW, &modes);
  }
  // Read after adjustModes and before the start, so the modes to compare with later include the
  // test's own changes.
  tcgetattr(slave_, &initialTermios_);

  if (options.spawnDirectly) {
    SpawnChild(options);
  } else {
    StartChild(options);
  }
  // The child has not been reaped yet, so the pid still names it even if it has already ended.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  // A pointer to the member, not its value, so that the callback notices when CloseMaster sets it
  // to -1.
  emulatorOutput_.master = &master_;
  vterm_output_set_callback(vterm_, OnVTermOutput, &emulatorOutput_);
  screen_ = vterm_obtain_screen(vterm_);
  // Static because libvterm keeps the pointer to the table rather than a copy.
  static const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = OnTermProp;
    return callbacks;
  }();
  vterm_screen_set_callbacks(screen_, &kCallbacks, &modes_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Goes to the emulator alone, not through the pseudo-terminal. It lands before the program's
  // output, which waits in the kernel until somebody reads the master.
  vterm_input_write(vterm_, options.shownBefore.data(), options.shownBefore.size());
}

// A child of our own, set up as PtyOptions asks.
void PtyProcess::StartChild(const PtyOptions& options) {
  std::vector<std::string> argvStrings{options.program};
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> envStrings = options.environment;
  std::vector<char*> argv = CStrings(argvStrings);
  std::vector<char*> envp = CStrings(envStrings);

  spawned_ = Clock::now();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    PrepareChild(options.ignoredSignals, options.fileSizeLimit);
    // A new session with the slave as controlling terminal on 0, 1 and 2.
    if (login_tty(slave_) != 0) _exit(126);
    if (options.asShellJob) RunAsShellJob(argv.data(), envp.data());
    // There is no PATH search, so the program must be given as a path. execve returns only on
    // failure, and 127 then reports it as a shell would.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

// Without a child of our own: nothing to copy, so the clock sees the program's start alone.
void PtyProcess::SpawnChild(const PtyOptions& options) {
  char slaveName[128];
  if (ptsname_r(master_, slaveName, sizeof slaveName) != 0) {
    throw std::runtime_error(std::string("ptsname: ") + std::strerror(errno));
  }
  // Everything is built before the clock starts.
  std::vector<std::string> argvStrings{options.program};
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> envStrings = options.environment;
  std::vector<char*> argv = CStrings(argvStrings);
  std::vector<char*> envp = CStrings(envStrings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A session leader opening a terminal makes it its controlling terminal.
  posix_spawn_file_actions_addopen(&actions, 0, slaveName, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Each attribute set above takes effect only with its flag here.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  spawned_ = Clock::now();
  const int error =
      posix_spawn(&pid_, options.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    throw std::runtime_error("cannot start " + options.program + ": " + std::strerror(error));
  }
}

PtyProcess::~PtyProcess() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled or waited for again.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void PtyProcess::Show(const char* bytes, std::size_t count) {
  vterm_input_write(vterm_, bytes, count);
}

std::string PtyProcess::Text(int row, int column, int length) const {
  return VTermText(screen_, columns_, row, column, length);
}

std::string PtyProcess::Row(int row) const {
  return Text(row, 1, columns_);
}

std::string PtyProcess::Screen() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d ", row);
    out += number;
    out.append("|").append(Row(row)).append("|\n");
  }
  return out;
}

CellColours PtyProcess::Colours(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  CellColours colours;
  // Only a palette colour is recorded. A direct RGB colour leaves -1, just as the default does, so
  // the two cannot be told apart here.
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

std::pair<int, int> PtyProcess::Cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

std::string PtyProcess::Captured(void (*emulatorAction)(VTerm*)) const {
  emulatorOutput_.capturing = true;
  // Cleared each time because the previous call moved the string out. The action runs the output
  // callback before it returns, so capturing is needed only around that call.
  emulatorOutput_.captured.clear();
  emulatorAction(vterm_);
  emulatorOutput_.capturing = false;
  return std::move(emulatorOutput_.captured);
}

std::string PtyProcess::PasteStart() const {
  return Captured(vterm_keyboard_start_paste);
}

std::string PtyProcess::PasteEnd() const {
  return Captured(vterm_keyboard_end_paste);
}

void PtyProcess::ClearScreen() {
  // Only the emulator is told; the program does not learn that its picture is gone, and the cursor
  // stays where it was.
  vterm_input_write(vterm_, "\x1b[2J", 4);
}

void PtyProcess::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The emulator first, so that everything drawn after the change lands at the new size.
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the foreground process group when the size differs from the old
  // one.
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProcess::Kill(int signal) {
  if (!status_) kill(pid_, signal);
}

void PtyProcess::CloseMaster() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
}

void PtyProcess::SettleInput() const {
  pollfd side{slave_, POLLIN, 0};
  poll(&side, 1, 0);
}

int PtyProcess::PendingInput() const {
  SettleInput();  // bytes on their way count too
  int count = 0;
  if (ioctl(slave_, FIONREAD, &count) != 0) return -1;
  return count;
}

termios PtyProcess::SlaveTermios() const {
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}

void PtyProcess::SetSlaveTermios(const termios& modes) {
  tcsetattr(slave_, TCSANOW, &modes);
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
  // The parent's write ends must go, or the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  PlainRun run;
  const auto until = Clock::now() + within;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.standardOutput, &run.standardError};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // poll skips entries with a negative descriptor, so a stream that has ended drops out while
    // the other is still read.
    const int ready = poll(fds, 2, MillisecondsUntil(until));
    if (ready == 0) {
      // At the deadline the program is killed; what it wrote until then stays in the result, and
      // the status tells of the signal.
      kill(pid, SIGKILL);
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A bare hang-up also sets revents; the read then returns 0 and the descriptor is closed.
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
  // Reaps the child on every way out of the loop, so no zombie is left behind.
  waitpid(pid, &run.status, 0);
  return run;
}

}  // namespace talven
