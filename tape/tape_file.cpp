#include "tape/tape_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tape/tape_store.h"

namespace talven {
namespace {

// A write to a pipe whose reader has gone raises SIGPIPE, and one past the
// file-size limit SIGXFSZ; either would end the program before write() could
// return its error. The kernel sends them as from the process itself.
bool SentByOurselves(const siginfo_t& info) {
  return info.si_code == SI_USER && info.si_pid == getpid();
}

// Takes away the signal that our own failed write raised, so that only its
// error remains. Standard signals are not queued: one sent from outside that
// was there first is what is found instead, and it is raised again, to be
// delivered the moment the signals are unblocked.
void TakeOwnSignal(int signal) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  siginfo_t info{};
  const timespec now{0, 0};
  if (sigtimedwait(&only, &info, &now) == signal && !SentByOurselves(info)) raise(signal);
}

bool IsFifo(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return a >= 0 && b >= 0 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Opens `path` for appending and, for a regular file, takes its lock, so
// that no other program writes a session into ours. The fd, or -1 with the
// reason.
int OpenForAppending(const std::string& path, std::string& reason) {
  // O_NONBLOCK: opening a FIFO that nobody reads would wait for ever; it
  // fails with ENXIO instead. O_NOCTTY: a terminal named here must not become
  // our controlling terminal. No O_DSYNC: Sync makes the lines durable, once
  // a frame.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int error = ESTALE;
  for (int tries = 0; error == ESTALE && tries < 8; ++tries) {
    const int fd = open(path.c_str(), kFlags, 0600);
    if (fd < 0) {
      reason = errno == ENXIO && IsFifo(path) ? "no program is reading it" : std::strerror(errno);
      return -1;
    }
    // Records written to the terminal would land on the calculator's face.
    if (isatty(fd) != 0) {
      close(fd);
      reason = "is a terminal";
      return -1;
    }
    struct stat status {};
    error = fstat(fd, &status) != 0 ? errno : 0;
    // Only a regular file is locked: two programs may well share /dev/null.
    if (error == 0 && S_ISREG(status.st_mode)) error = LockTape(fd, path);
    if (error == 0) return fd;
    close(fd);
  }
  reason = error == EWOULDBLOCK ? std::string(kTapeInUse) : std::strerror(error);
  return -1;
}

}  // namespace

TapeFile::~TapeFile() {
  Sync();
  if (fd_ >= 0) close(fd_);
  if (readFd_ >= 0) close(readFd_);
}

bool TapeFile::SameFile(int fd) const {
  return regular_ && talven::SameFile(fd_, fd);
}

bool TapeFile::Open(const std::string& path, std::string& reason) {
  const int fd = OpenForAppending(path, reason);
  if (fd < 0) return false;
  // O_NONBLOCK stays: a write that finds no room (a pipe whose reader is
  // slow) waits in WaitForRoom instead, where the program's end can stop it.
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    reason = std::strerror(errno);
    close(fd);
    return false;
  }
  const bool regular = S_ISREG(status.st_mode);
  int readFd = -1;
  if (regular) {
    // The same file again, for what it ends in before the first write. Where
    // it cannot be (a file one may write but not read, or one replaced
    // between the two opens), it is taken to end in a line break.
    readFd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (readFd >= 0 && !talven::SameFile(fd, readFd)) {
      close(readFd);
      readFd = -1;
    }
  }
  if (fd_ >= 0) close(fd_);
  if (readFd_ >= 0) close(readFd_);
  fd_ = fd;
  readFd_ = readFd;
  regular_ = regular;
  unsynced_ = false;
  failure_ = 0;
  failureReason_.clear();
  linesWritten_ = 0;
  linesSynced_ = 0;
  path_ = path;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  return true;
}

bool TapeFile::WaitForRoom() {
  if (roomWait_) return roomWait_(fd_);
  pollfd room{fd_, POLLOUT, 0};
  return poll(&room, 1, -1) >= 0 || errno == EINTR;
}

bool TapeFile::EndsInLineBreak() const {
  struct stat status {};
  if (fstat(readFd_, &status) != 0 || status.st_size == 0) return true;
  char last = '\n';
  return pread(readFd_, &last, 1, status.st_size - 1) != 1 || last == '\n';
}

long TapeFile::WriteOnce(std::string_view bytes) {
  // SIGPIPE and SIGXFSZ are held back for the write only; one sent from
  // outside meanwhile is delivered as soon as the write is done.
  sigset_t guarded;
  sigset_t saved;
  sigemptyset(&guarded);
  sigaddset(&guarded, SIGPIPE);
  sigaddset(&guarded, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &guarded, &saved);
  const ssize_t written = write(fd_, bytes.data(), bytes.size());
  const int error = errno;
  if (written < 0 && (error == EPIPE || error == EFBIG)) {
    TakeOwnSignal(error == EPIPE ? SIGPIPE : SIGXFSZ);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return written;
}

// An editor that saves by renaming, or a user removing the file, takes the
// path from the file we hold: every line written after that would be lost
// unseen. Checked before each write; nothing more is written once it fails.
bool TapeFile::StillNamed() {
  if (!regular_) return true;
  struct stat named {};
  if (stat(path_.c_str(), &named) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return true;  // not known to be gone
    Fail(ENOENT, true, "removed or renamed");
    return false;
  }
  if (named.st_dev == device_ && named.st_ino == inode_) return true;
  Fail(ESTALE, true, "replaced by another file");
  return false;
}

void TapeFile::Append(std::string_view lines) {
  if (fd_ < 0 || !StillNamed()) return;
  const long count = std::count(lines.begin(), lines.end(), '\n');
  std::string joined;
  if (readFd_ >= 0) {
    // A cut line left by someone else would swallow our first line.
    if (!EndsInLineBreak()) {
      joined = '\n';
      joined += lines;
      lines = joined;
    }
    close(readFd_);
    readFd_ = -1;
  }
  // Where our bytes begin and end in the file: looked up only once a write
  // falls short, which is the way to a failure; a whole write needs neither.
  off_t start = -1;
  off_t end = -1;
  std::size_t done = 0;
  while (done < lines.size()) {
    const long written = WriteOnce(lines.substr(done));
    if (written > 0) {
      const bool first = done == 0;
      done += static_cast<std::size_t>(written);
      if (regular_ && (done < lines.size() || !first)) {
        end = lseek(fd_, 0, SEEK_CUR);
        if (first) start = end - written;
      }
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      if (WaitForRoom()) continue;
      errno = EINTR;  // given up: the program is ending
    }
    // A write that takes nothing would take nothing again.
    const int error = written < 0 ? errno : EIO;
    // Cut back to the length before these lines, but only while the file
    // ends where our bytes end: another program's line after them stays.
    struct stat status {};
    if (done > 0 && start >= 0 && end - start == static_cast<off_t>(done) &&
        fstat(fd_, &status) == 0 && status.st_size == end && ftruncate(fd_, start) != 0) {
      // Nothing more can be done: the failure is told anyway.
    }
    Fail(error, true);
    return;
  }
  linesWritten_ += count;
  // The disk starts on the lines now, while the frame that shows them is
  // made; Sync then waits only for the rest. Its errors are Sync's to tell.
  // Once a frame is enough: the lines a paste adds after the first go with
  // the same sync, and starting the disk on each of them costs more than
  // it saves.
  if (regular_ && !unsynced_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  unsynced_ = regular_;
}

void TapeFile::Sync() {
  if (fd_ < 0 || !unsynced_) return;
  int result;
  do {
    result = fdatasync(fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    Fail(errno, false);
    return;
  }
  unsynced_ = false;
  linesSynced_ = linesWritten_;
}

void TapeFile::Fail(int error, bool syncFirst, std::string reason) {
  failure_ = error;
  failureReason_ = reason.empty() ? std::strerror(error) : std::move(reason);
  // The lines before the failure are kept: make them as safe as the rest.
  if (syncFirst && unsynced_ && fdatasync(fd_) == 0) linesSynced_ = linesWritten_;
  unsynced_ = false;
  close(fd_);
  fd_ = -1;
}

bool TapeFile::Replace(std::string_view text, std::string& reason) {
  if (fd_ < 0 || !regular_) {
    reason = std::strerror(EINVAL);
    return false;
  }
  int fd = -1;
  if (const int error = ReplaceTape(path_, fd_, text, std::nullopt, &fd); error != 0 && fd < 0) {
    reason = std::strerror(error);
    return false;
  }
  // Appending from now on, where the new text ends; the old file's lock goes
  // with its fd.
  struct stat status {};
  if (fcntl(fd, F_SETFL, O_APPEND | O_NONBLOCK) != 0 || fstat(fd, &status) != 0) {
    reason = std::strerror(errno);
    close(fd);
    return false;
  }
  close(fd_);
  if (readFd_ >= 0) close(readFd_);
  // Every line of a corrected tape ends in a line break: nothing to look at.
  readFd_ = -1;
  fd_ = fd;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  unsynced_ = false;
  return true;
}

}  // namespace talven
