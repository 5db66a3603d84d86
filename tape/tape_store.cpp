#include "tape/tape_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace talven {
namespace {

// An open that found a file replaced before its lock was taken tries again,
// a few times: a program replacing it again and again is not waited for.
constexpr int kLockTries = 8;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A new file beside `target` for its next text: its fd, and its name in
// `name`; -1 with errno on failure.
int CreateBeside(const std::string& target, std::string& name) {
  const std::size_t slash = target.rfind('/');
  const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  name = target.substr(0, baseStart) + "." + target.substr(baseStart) + ".XXXXXX";
  return mkostemp(name.data(), O_CLOEXEC);
}

std::string FolderOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : target.substr(0, slash);
}

// The new file gets the old one's owner and mode. Where the owner cannot be
// kept, the group and others lose what they could read: a tape never becomes
// readable by people who could not read it before.
int TakeOwnerAndMode(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    mode &= 07700;
  }
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

// The whole of the file open on `from` into a new file `backup`, for a file
// system that keeps no hard links.
int CopyTo(int from, const struct stat& old, const std::string& backup) {
  std::string name;
  const int fd = CreateBeside(backup, name);
  if (fd < 0) return errno;
  int error = TakeOwnerAndMode(fd, old);
  char buffer[64 * 1024];
  for (off_t at = 0; error == 0;) {
    const ssize_t got = pread(from, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    error = WriteAll(fd, std::string_view(buffer, static_cast<std::size_t>(got)));
    at += got;
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (error == 0 && rename(name.c_str(), backup.c_str()) != 0) error = errno;
  close(fd);
  if (error != 0) unlink(name.c_str());
  return error;
}

// The old tape kept as `backup`: the same file under a second name where
// the file system allows it, a copy elsewhere.
int KeepBackup(const std::string& target, int lockedFd, const struct stat& old,
               const std::string& backup) {
  if (unlink(backup.c_str()) != 0 && errno != ENOENT) return errno;
  if (link(target.c_str(), backup.c_str()) == 0) return 0;
  if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != EOPNOTSUPP) return errno;
  return CopyTo(lockedFd, old, backup);
}

// The rename made durable. Some file systems cannot sync a folder (EINVAL):
// what they keep is theirs to say.
int SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  close(fd);
  return error;
}

}  // namespace

int LockTape(int fd, const std::string& path) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return EWOULDBLOCK;
    if (errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  }
  struct stat opened {};
  struct stat named {};
  if (fstat(fd, &opened) != 0) return errno;
  if (stat(path.c_str(), &named) != 0) return errno == ENOENT ? ESTALE : errno;
  return SameFile(opened, named) ? 0 : ESTALE;
}

int OpenLockedTape(const std::string& path) {
  for (int tries = 0; tries < kLockTries; ++tries) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status {};
    int error = fstat(fd, &status) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(status.st_mode)) error = EINVAL;
    if (error == 0) error = LockTape(fd, path);
    if (error == 0) return fd;
    close(fd);
    errno = error;
    if (error != ESTALE) return -1;
  }
  return -1;
}

int ReplaceTape(const std::string& path, int lockedFd, std::string_view text,
                const std::optional<std::string>& backupSuffix, int* newLockedFd) {
  // The file a symbolic link names is replaced, and the link stays.
  std::string target = path;
  struct stat named {};
  if (lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return errno;
    target = resolved;
    std::free(resolved);
  }
  struct stat old {};
  if (fstat(lockedFd, &old) != 0) return errno;
  std::string name;
  const int fd = CreateBeside(target, name);
  if (fd < 0) return errno;
  int error = TakeOwnerAndMode(fd, old);
  if (error == 0) error = WriteAll(fd, text);
  if (error == 0 && fsync(fd) != 0) error = errno;
  // Locked before it takes the tape's name: no other program can take it between.
  if (error == 0 && newLockedFd != nullptr && flock(fd, LOCK_EX | LOCK_NB) != 0 &&
      errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS) {
    error = errno;
  }
  if (error == 0 && backupSuffix) error = KeepBackup(target, lockedFd, old, target + *backupSuffix);
  if (error == 0 && rename(name.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    close(fd);
    unlink(name.c_str());
    return error;
  }
  error = SyncFolder(FolderOf(target));
  if (newLockedFd != nullptr) {
    *newLockedFd = fd;
  } else {
    close(fd);
  }
  return error;
}

}  // namespace talven
