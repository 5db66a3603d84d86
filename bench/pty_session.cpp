#include "bench/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/vterm_text.h"

namespace talven::bench {
namespace {

// Waits until the master is readable (or writable, when asked) or `until` passes.
short WaitFor(int fd, short events, Clock::time_point until) {
  for (;;) {
    const auto left = std::max(until - Clock::now(), Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((left - seconds).count())};
    pollfd master{fd, events, 0};
    const int ready = ppoll(&master, 1, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 ? master.revents : 0;
  }
}

void OnVTermOutput(const char* bytes, std::size_t count, void* user) {
  // Answers to the program's queries go back as its input.
  const int master = *static_cast<int*>(user);
  if (write(master, bytes, count) < 0) {
  }
}

}  // namespace

PtySession::PtySession(const std::string& program, const std::vector<std::string>& environment,
                       const std::vector<std::string>& arguments, int rows, int columns)
    : columns_(columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  char slaveName[128];
  if (ptsname_r(master_, slaveName, sizeof slaveName) != 0) {
    throw std::runtime_error(std::string("ptsname: ") + std::strerror(errno));
  }

  // Everything is built before the clock starts.
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envStrings = environment;
  std::vector<char*> argv;
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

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
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  spawned_ = Clock::now();
  const int error =
      posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(slave);
  if (error != 0) {
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }

  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, OnVTermOutput, &master_);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  if (vterm_ != nullptr) vterm_free(vterm_);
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
    if (Clock::now() >= deadline || (events & (POLLERR | POLLHUP)) != 0) return answer;
    quietFrom = Clock::now();
  }
}

void PtySession::FeedPending() {
  if (pending_.empty()) return;
  vterm_input_write(vterm_, pending_.data(), pending_.size());
  pending_.clear();
}

std::string PtySession::Text(int row, int column, int length) const {
  return VTermText(screen_, columns_, row, column, length);
}

ProcessFigures PtySession::Figures() const {
  return ReadProcessFigures(pid_);
}

ProcessFigures ReadProcessFigures(pid_t pid) {
  ProcessFigures figures;
  const std::string base = "/proc/" + std::to_string(pid);
  {
    std::ifstream file(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: fields are counted after it.
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
      std::istringstream fields(text.substr(close + 2));
      std::string field;
      long long utime = 0;
      long long stime = 0;
      // Field 3 (state) comes first; utime and stime are fields 14 and 15.
      for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::atoll(field.c_str());
        if (number == 15) stime = std::atoll(field.c_str());
      }
      figures.cpuTicks = utime + stime;
    }
  }
  {
    std::ifstream file(base + "/schedstat");
    file >> figures.cpuNanoseconds;
  }
  {
    std::ifstream file(base + "/status");
    std::string line;
    while (std::getline(file, line)) {
      const auto value = [&line] { return std::atoll(line.c_str() + line.find(':') + 1); };
      if (line.starts_with("VmHWM:")) figures.peakResidentKb = value();
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        figures.contextSwitches += value();
      }
    }
  }
  return figures;
}

}  // namespace talven::bench
