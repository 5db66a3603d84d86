// What /proc tells of a process: its state, what it has written,
// what it waits in, and what it has cost. Shared by the end-to-end tests,
// which wait on it, and the benchmark, which measures with it.
#pragma once

#include <sys/types.h>

namespace talven {

// The process's state letter: R, S, Z and so on; 0 if unreadable.
char ProcessState(pid_t pid);
// Gone, or a zombie nobody has reaped yet.
bool Ended(pid_t pid);
// The write calls the process has made; 0 if unreadable.
long long WriteCalls(pid_t pid);
// Asleep in poll or ppoll. Where the kernel does not show the system call,
// asleep at all has to do.
bool AsleepInPoll(pid_t pid);
// Asleep in poll or ppoll with no timeout: nothing the process holds waits on time.
bool AsleepWithoutTimer(pid_t pid);

struct ProcessFigures {
  long long cpuTicks = 0;         // utime + stime from /proc/PID/stat
  long long cpuNanoseconds = 0;   // time on a CPU from /proc/PID/schedstat
  long long contextSwitches = 0;  // voluntary + nonvoluntary, /proc/PID/status
  long long peakResidentKb = 0;   // VmHWM
};

// The figures of a process; zeros where a file cannot be read.
ProcessFigures ReadProcessFigures(pid_t pid);

}  // namespace talven
