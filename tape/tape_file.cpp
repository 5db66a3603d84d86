#include "tape/tape_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace talven {

TapeFile::~TapeFile() {
  if (fd_ >= 0) close(fd_);
}

bool TapeFile::Open(const std::string& path, std::string& reason) {
  // O_DSYNC: a line on the screen is a line on the disk, even across a power cut.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_DSYNC, 0600);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  // Non-blocking once open (opening a pipe waits for its reader): a write
  // that would block waits in RoomWait instead, where the end can stop it.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  failure_ = 0;
  linesSaved_ = 0;
  path_ = path;
  return true;
}

bool TapeFile::WaitForRoom() {
  if (roomWait_) return roomWait_(fd_);
  pollfd room{fd_, POLLOUT, 0};
  return poll(&room, 1, -1) >= 0 || errno == EINTR;
}

void TapeFile::Append(std::string_view lines) {
  if (fd_ < 0) return;
  while (!lines.empty()) {
    const ssize_t written = write(fd_, lines.data(), lines.size());
    if (written > 0) {
      const auto done = lines.substr(0, static_cast<std::size_t>(written));
      linesSaved_ += std::count(done.begin(), done.end(), '\n');
      lines.remove_prefix(done.size());
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      if (WaitForRoom()) continue;
      errno = EINTR;  // given up: the program is ending
    }
    // A write that takes nothing would take nothing again.
    failure_ = written < 0 ? errno : EIO;
    close(fd_);
    fd_ = -1;
    return;
  }
}

}  // namespace talven
