// The calculator in a pipe: standard input read line by line as a paste is,
// the tape on standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/plain_run.h"
#include "app/session_start.h"
#include "calc/fault.h"
#include "console/keys.h"
#include "keys/plain_keys.h"
#include "tape/tape_record.h"
#include "text/quoting.h"

namespace talven {
namespace {

// Lines are taken in and the tape given out in pieces of about this size.
constexpr std::size_t kChunk = 64 * 1024;

// The longest part of a line a message quotes.
constexpr std::size_t kQuotedPart = 80;

// The whole input is one paste, a line at a time.
class Pipe {
 public:
  Pipe(CalcState& state, int output, TapeFile* tape, std::string opening)
      : state_(state),
        output_(output),
        tape_(tape),
        opening_(std::move(opening)),
        keys_(state, none_, [this](std::string_view records) { Record(records); }) {}

  // One line of the input, without its line break.
  void Line(std::string_view line) {
    text_.assign(line);
    text_ += kPastedLineBreak;
    keys_.Paste(text_, false, done_, notRead_);
    if (tapeText_.size() >= kChunk) Flush();
  }

  // The end of the input: the paste ends, and the total ends the tape.
  // Returns the exit status.
  int End() {
    keys_.Paste({}, true, done_, notRead_);
    if (stoppedLines_ == 1) {
      std::fprintf(stderr, "talven: -:%d: not read: line %d stopped the reading\n", firstAfterStop_,
                   lastTold_);
    } else if (stoppedLines_ > 1) {
      std::fprintf(stderr,
                   "talven: -:%d: not read, nor the %d lines after it: line %d stopped the "
                   "reading\n",
                   firstAfterStop_, stoppedLines_ - 1, lastTold_);
    }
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
    return failed_ || writeFailed_ || (tape_ != nullptr && tape_->failure() != 0) ? 1 : 0;
  }

  bool writeFailed() const { return writeFailed_; }

 private:
  void Record(std::string_view records) {
    if (!started_) tapeText_ += opening_;
    started_ = true;
    tapeText_.append(records);
  }

  // Each line not read is told with its number; once a line has stopped the
  // reading, the lines after it are told in one.
  void NotRead(int number, std::string_view line, std::string_view reason, bool afterStop) {
    failed_ = true;
    if (afterStop) {
      if (stoppedLines_++ == 0) firstAfterStop_ = number;
      return;
    }
    lastTold_ = number;
    std::string quoted = Quoted(line.substr(0, kQuotedPart));
    if (line.size() > kQuotedPart) quoted += "...";
    std::fprintf(stderr, "talven: -:%d: not read: %.*s: %s\n", number,
                 static_cast<int>(reason.size()), reason.data(), quoted.c_str());
  }

  // The tape file first, with the same one write of whole lines as always,
  // made durable before standard output (a terminal, perhaps) shows them.
  void Flush() {
    if (tapeText_.empty()) return;
    if (RecordsWanted(tape_)) {
      tape_->Append(tapeText_);
      tape_->Sync();
    }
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
  std::string opening_;  // the lines that start the tape, with the first line read
  NoLineOutput none_;
  PlainKeys keys_;
  const PlainKeys::NotReadSink notRead_ = [this](int number, std::string_view line,
                                                 std::string_view reason, bool afterStop) {
    NotRead(number, line, reason, afterStop);
  };
  PasteProgress done_;
  std::string text_;      // the line being read, with its line break
  std::string tapeText_;  // the tape not yet written out
  bool started_ = false;
  bool failed_ = false;
  bool writeFailed_ = false;
  int stoppedLines_ = 0;
  int firstAfterStop_ = 0;
  int lastTold_ = 0;  // the last line told on its own: after a stop, the one that stopped it
};

}  // namespace

int RunPipe(CalcState& state, int input, int output, TapeFile* tape, const ResumeSession* resume,
            bool hex) {
  StartState(state, resume);
  std::string opening = StartRecord(resume != nullptr);
  if (hex && !state.hexMode) {
    SwitchMode(state);
    opening += ModeRecord(true);
  }
  Pipe pipe(state, output, tape, std::move(opening));
  // Lines end at LF, CR or CR LF, as in a paste; the last counts whether or
  // not a line break ends it. Of a line longer than a paste reads only as
  // much is kept as tells that.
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
        pipe.Line(piece.substr(0, kMaxPastedLine));
      } else {
        if (line.size() < kMaxPastedLine) {
          line.append(piece.substr(0, kMaxPastedLine - line.size()));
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
