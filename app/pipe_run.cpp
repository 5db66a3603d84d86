// The calculator in a pipe: standard input read line by line as a paste is,
// the tape on standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/plain_run.h"
#include "app/session_start.h"
#include "calc/fault.h"
#include "calc/line_keys.h"
#include "keys/plain_keys.h"
#include "tape/tape_record.h"
#include "text/quoting.h"

namespace talven {
namespace {

// Lines are taken in and the tape given out in pieces of about this size.
constexpr std::size_t kChunk = 64 * 1024;

// What a line that would fault is told with.
std::string WhyFault(const Fault& fault) {
  switch (fault.kind()) {
    case FaultKind::kOverflow:
      return "the total would overflow";
    case FaultKind::kInvalidArgument:
      return "the operation cannot be done";
    case FaultKind::kOutOfRoom:
      return "out of memory";
  }
  return fault.what();
}

// The longest part of a line a message quotes.
constexpr std::size_t kQuotedPart = 80;

class Pipe {
 public:
  Pipe(CalcState& state, int output, TapeFile* tape)
      : state_(state),
        output_(output),
        tape_(tape),
        keys_(state, none_, [this](std::string_view records) { tapeText_.append(records); }) {}

  // One line of the input, without its line break.
  void Line(std::string_view line) {
    ++number_;
    const LineKeys read = KeysOfLine(line, state_.hexMode, state_.numberTyped, true);
    if (!read.notRead.empty()) return NotRead(line, read.notRead);
    if (read.keys.empty()) return;
    // A line is read whole or not at all: a fault takes back all it did.
    const std::size_t before = tapeText_.size();
    const bool started = started_;
    const CalcState saved = state_;
    try {
      Start();
      keys_.TypeKeys(read.keys);
    } catch (const Fault& fault) {
      state_ = saved;
      tapeText_.resize(before);
      started_ = started;
      NotRead(line, WhyFault(fault));
    }
    if (tapeText_.size() >= kChunk) Flush();
  }

  // The end of the input: the total ends the tape. Returns the exit status.
  int End() {
    // Only a session that read a line has a tape: an empty input gives none.
    if (started_) {
      try {
        tapeText_ += TotalRecord(state_.accumulator, state_.hexMode);
      } catch (const Fault& fault) {
        // A resumed total beyond 32 bits that -x asks to show in hexadecimal.
        std::fprintf(stderr, "talven: the total cannot be shown: %s\n", fault.what());
        failed_ = true;
      }
    }
    Flush();
    if (tape_ != nullptr) tape_->Sync();
    return failed_ || writeFailed_ || (tape_ != nullptr && tape_->failure() != 0) ? 1 : 0;
  }

  // Lines that start the tape, written with the first line that is read.
  void SetOpening(std::string opening) { opening_ = std::move(opening); }
  bool writeFailed() const { return writeFailed_; }

 private:
  void Start() {
    if (started_) return;
    started_ = true;
    tapeText_.insert(0, opening_);
  }

  void NotRead(std::string_view line, const std::string& reason) {
    failed_ = true;
    std::string quoted = Quoted(line.substr(0, kQuotedPart));
    if (line.size() > kQuotedPart) quoted += "...";
    std::fprintf(stderr, "talven: -:%ld: not read: %s: %s\n", number_, reason.c_str(),
                 quoted.c_str());
  }

  // The tape file first, with the same one write of whole lines as always,
  // then standard output.
  void Flush() {
    if (tapeText_.empty()) return;
    if (RecordsWanted(tape_)) tape_->Append(tapeText_);
    std::string_view rest = tapeText_;
    while (!rest.empty() && !writeFailed_) {
      const ssize_t written = write(output_, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        std::fprintf(stderr, "talven: standard output: %s\n", std::strerror(errno));
        writeFailed_ = true;
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    tapeText_.clear();
  }

  CalcState& state_;
  int output_;
  TapeFile* tape_;
  NoLineOutput none_;
  PlainKeys keys_;
  std::string opening_;
  std::string tapeText_;  // the tape not yet written out
  long number_ = 0;
  bool started_ = false;
  bool failed_ = false;
  bool writeFailed_ = false;
};

}  // namespace

int RunPipe(CalcState& state, int input, int output, TapeFile* tape, const ResumeSession* resume,
            bool hex) {
  state = CalcState{};
  if (resume != nullptr) TakeUp(state, *resume);
  std::string opening = StartRecord(resume != nullptr);
  if (hex && !state.hexMode) {
    SwitchMode(state);
    opening += ModeRecord(true);
  }
  Pipe pipe(state, output, tape);
  pipe.SetOpening(std::move(opening));
  // Lines end at LF, CR or CR LF, as in a paste; the last counts whether or
  // not a line break ends it. A line longer than any that can be read is
  // kept only as far as it tells that.
  std::string line;
  bool afterReturn = false;
  char buffer[kChunk];
  for (;;) {
    const ssize_t got = read(input, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "talven: standard input: %s\n", std::strerror(errno));
      pipe.End();
      return 1;
    }
    if (got == 0) break;
    for (std::string_view rest(buffer, static_cast<std::size_t>(got)); !rest.empty();) {
      if (afterReturn && rest.front() == '\n') rest.remove_prefix(1);
      afterReturn = false;
      const std::size_t end = rest.find_first_of("\r\n");
      const std::string_view piece = rest.substr(0, end);
      if (end != std::string_view::npos && line.empty()) {
        // The whole line in this piece of the input: read where it stands.
        pipe.Line(piece.substr(0, kLongestLine + 1));
      } else {
        if (line.size() <= kLongestLine) {
          line.append(piece.substr(0, kLongestLine + 1 - line.size()));
        }
        if (end == std::string_view::npos) break;
        pipe.Line(line);
        line.clear();
      }
      afterReturn = rest[end] == '\r';
      rest.remove_prefix(end + 1);
      if (pipe.writeFailed()) return pipe.End();
    }
  }
  if (!line.empty()) pipe.Line(line);
  return pipe.End();
}

}  // namespace talven
