// The disk's own floor for a key that keeps a tape: one line appended to a
// file and made durable with fdatasync, by a program doing nothing else, in
// the folder that holds the tape. What the tape adds to a key is weighed
// against this.
#pragma once

#include <string>

namespace talven::bench {

class DiskFloor {
 public:
  // Creates a fresh file in `directory`; removed again on destruction.
  explicit DiskFloor(const std::string& directory);
  ~DiskFloor();
  DiskFloor(const DiskFloor&) = delete;
  DiskFloor& operator=(const DiskFloor&) = delete;

  bool ready() const { return fd_ >= 0; }
  // Appends one line and syncs it: how long that took, in microseconds, or a
  // negative figure when the write or the sync failed.
  double Sample();

 private:
  std::string path_;
  int fd_ = -1;
  long lines_ = 0;
};

}  // namespace talven::bench
