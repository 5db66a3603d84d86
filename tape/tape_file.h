// The tape file: the tape's records appended to a file the moment each is
// made, so that whatever ends the program, the file already holds all of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace talven {

class TapeFile {
 public:
  // No file: nothing is recorded.
  TapeFile() = default;
  ~TapeFile();
  TapeFile(const TapeFile&) = delete;
  TapeFile& operator=(const TapeFile&) = delete;

  // Opens `path` for appending, creating it readable by its owner only
  // (totals can be private); never truncates. On failure returns false with
  // the system's reason in `reason`.
  bool Open(const std::string& path, std::string& reason);

  // How a write waits while the file takes nothing (a pipe whose reader is
  // slow): true once it takes bytes again, false when the program is ending
  // and the write is given up (then it counts as failed, with EINTR). Without
  // one, the write waits for room alone.
  using RoomWait = std::function<bool(int fd)>;
  void SetRoomWait(RoomWait wait) { roomWait_ = std::move(wait); }

  // Whether records are wanted: a file is open and no write has failed.
  bool recording() const { return fd_ >= 0; }

  // Appends whole lines with one write(), which O_APPEND keeps in one piece
  // beside other programs appending to the same file; each write reaches the
  // disk before it returns. After the first failure nothing more is written.
  void Append(std::string_view lines);

  // The errno of the first failed write, 0 while none has failed.
  int failure() const { return failure_; }
  // Lines written whole by this run, the header included.
  long linesSaved() const { return linesSaved_; }
  const std::string& path() const { return path_; }

 private:
  bool WaitForRoom();

  int fd_ = -1;
  int failure_ = 0;
  long linesSaved_ = 0;
  std::string path_;
  RoomWait roomWait_;
};

// Whether `tape` is there and recording: callers skip making records otherwise.
inline bool Recording(const TapeFile* tape) {
  return tape != nullptr && tape->recording();
}

}  // namespace talven
