// The tape file as a whole on the disk: the lock that gives one program the
// tape, and replacing the file's text so that at every moment the path names
// either the old tape or the new one, whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talven {

// What a tape held by another program is refused with.
inline constexpr std::string_view kTapeInUse = "in use by another program";

// Takes the exclusive lock (flock) of the file open on `fd` without waiting.
// 0 once it is held and `path` still names that file; EWOULDBLOCK while
// another program holds it; ESTALE when `path` names another file by now (it
// was replaced between the open and the lock: open it again), or another
// errno. Where the file system keeps no locks the file is taken unlocked.
int LockTape(int fd, const std::string& path);

// Opens the regular file `path` for reading and takes its lock: the fd, or
// -1 with errno (EWOULDBLOCK while it is in use, EINVAL when it is not a
// regular file).
int OpenLockedTape(const std::string& path);

// Replaces the text of the tape at `path`, whose lock `lockedFd` holds, with
// `text`: written to a new file in the same folder, with the old one's mode
// and owner, made durable, renamed over the old and the folder made durable.
// A symbolic link is followed, the link kept. With `backupSuffix`, the old
// tape stays as the path followed by it. With `newLockedFd`, the new file's
// fd (open for reading and writing) comes back there holding the lock from
// before the rename on. 0, or the errno of what failed, the old tape then
// untouched.
int ReplaceTape(const std::string& path, int lockedFd, std::string_view text,
                const std::optional<std::string>& backupSuffix = std::nullopt,
                int* newLockedFd = nullptr);

}  // namespace talven
