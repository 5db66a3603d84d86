/*
 * Reads the files the kernel keeps under /proc/PID and turns them into a state letter, yes-or-no
 * answers and cost figures. Each call opens its files afresh and keeps nothing, so an answer is a
 * snapshot that may be out of date when it returns. The two sleep tests look at the state letter
 * first and then at the system call the process waits in.
 */
#include "tests/process_state.h"

#include <sys/syscall.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace talven {

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // "pid (name) state ...", where the name may itself hold spaces and parentheses.
  const std::size_t close = line.rfind(')');
  // In "12 (my (x)) S 1" the last parenthesis is at index 10 and the state at 12. A missing file
  // leaves the line empty, which gives 0.
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

bool Ended(pid_t pid) {
  const char state = ProcessState(pid);
  // A process that was reaped has no stat file, so its state reads as 0.
  return state == 0 || state == 'Z' || state == 'X';
}

bool AsleepInPoll(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(syscall >> first)) return true;
  // The process woke between the two reads, so it is no longer asleep.
  if (first == "running") return false;
  const long number = std::strtol(first.c_str(), nullptr, 10);
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

bool AsleepWithoutTimer(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string arguments[4];
  // The word "running" fails to parse as a number and ends here too. An unreadable file gives
  // false, unlike in AsleepInPoll, because the timeout cannot be known.
  if (!(syscall >> number >> arguments[0] >> arguments[1] >> arguments[2] >> arguments[3])) {
    return false;
  }
  // The third argument of both calls: milliseconds for poll, a pointer to a timespec for ppoll.
  const unsigned long timeout = std::strtoul(arguments[2].c_str(), nullptr, 16);
#ifdef SYS_poll
  // The timeout is an int, so only the low 32 bits of the register count: 0xffffffff becomes -1,
  // wait without limit.
  if (number == SYS_poll) return static_cast<int>(timeout & 0xFFFFFFFFul) == -1;
#endif
  return number == SYS_ppoll && timeout == 0;  // no timespec at all
}

long long WriteCalls(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (file >> name >> value) {
    if (name == "syscw:") return value;
  }
  return 0;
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
      // atoll skips the blanks after the colon and stops before a unit such as kB.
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

}  // namespace talven
