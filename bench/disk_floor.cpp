#include "bench/disk_floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace talven::bench {

DiskFloor::DiskFloor(const std::string& directory) : path_(directory + "/disk-floor.txt") {
  // As the program opens its tape.
  fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

DiskFloor::~DiskFloor() {
  if (fd_ < 0) return;
  close(fd_);
  unlink(path_.c_str());
}

double DiskFloor::Sample() {
  if (fd_ < 0) return -1;
  // A line as long as an operator key's, and never the same twice.
  char line[32];
  const int length = std::snprintf(line, sizeof line, "+ %22ld\n", ++lines_);
  const auto start = std::chrono::steady_clock::now();
  if (write(fd_, line, static_cast<std::size_t>(length)) != length || fdatasync(fd_) != 0) {
    return -1;
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace talven::bench
