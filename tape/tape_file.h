// The tape file: the tape's records appended to a file the moment each is
// made, so that whatever ends the program, the file already holds all of it,
// and made durable before any screen shows them (one fdatasync a frame).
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
  // (totals can be private); never truncates and never waits. A FIFO that no
  // program reads and a terminal are refused. On failure returns false with
  // what is wrong in `reason`: the system's reason, "no program is reading
  // it" or "is a terminal". Nothing is read: the writer only writes.
  bool Open(const std::string& path, std::string& reason);

  // How a write waits while the file takes nothing (a pipe whose reader is
  // slow): true once it takes bytes again, false when the program is ending
  // and the write is given up (then it counts as failed, with EINTR). Without
  // one, the write waits for room alone.
  using RoomWait = std::function<bool(int fd)>;
  void SetRoomWait(RoomWait wait) { roomWait_ = std::move(wait); }

  // Whether records are wanted: a file is open and no write has failed.
  bool recording() const { return fd_ >= 0; }

  // Appends what one key adds, whole lines, with one write(), which O_APPEND
  // keeps in one piece beside other programs appending to the same file.
  // What cannot be written whole is taken back, so that no line is ever left
  // cut; after the first failure nothing more is written. The first lines of
  // a run start on a line of their own if the file did not end in one.
  void Append(std::string_view lines);

  // Makes every line appended so far durable, with one fdatasync for all of
  // them: called just before a frame is shown, so that the screen never
  // shows a line that is not on the disk. A failure counts as a failed write.
  void Sync();

  // The errno of the first failed write or sync, 0 while none has failed.
  int failure() const { return failure_; }
  // Lines this run wrote whole, the header included, and (in a regular
  // file) made durable: those it can vouch for after a failure.
  long linesSaved() const { return regular_ ? linesSynced_ : linesWritten_; }
  const std::string& path() const { return path_; }
  // Whether the file is a regular one (not a pipe or a device), and whether
  // `fd` is open on that very file: the one to read for going on from it.
  bool regular() const { return regular_; }
  bool SameFile(int fd) const;

 private:
  bool WaitForRoom();
  long WriteOnce(std::string_view bytes);
  bool EndsInLineBreak() const;
  void Fail(int error, bool syncFirst);

  int fd_ = -1;
  int readFd_ = -1;  // until the first write: to see how the file ends
  bool regular_ = false;
  bool unsynced_ = false;
  int failure_ = 0;
  long linesWritten_ = 0;
  long linesSynced_ = 0;
  std::string path_;
  RoomWait roomWait_;
};

// Whether `tape` is there and recording: callers skip making records otherwise.
inline bool RecordsWanted(const TapeFile* tape) {
  return tape != nullptr && tape->recording();
}

}  // namespace talven
