// Reading a tape file back: each line taken apart, once, into what it
// records, in the format tape/tape_format.h describes. A reader is lenient
// only where an editor may have been at work: the figure need not be
// right-aligned, and the blanks that end a line may be gone (an empty line is
// the blank line after a total, a lone "+" an entry of nothing).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tape/tape_format.h"

namespace talven {

struct TapeLine {
  using Kind = tape_format::Kind;
  Kind kind = Kind::kEntry;
  // Column 1: for an entry the operator applied ('+' '-' '*' '/' '^'), '='
  // for a number typed after a total, ' ' for nothing typed after one.
  char mark = ' ';
  std::string_view figure;   // without the blanks before it
  bool resumed = false;      // kHeader: the session goes on from the one before
  bool hexMode = false;      // kMode: the mode switched to
  char key = 0;              // kPending: the operator key that waits, '\r' for Enter
  std::string_view problem;  // kNotATapeLine: what is wrong with it, in a few words
};

// What the line `text` (without its line break) records. The views point
// into `text`.
TapeLine ParseTapeLine(std::string_view text);

// The lines of a tape, each parsed as it is read. Reading stops after the
// first line when that is not a tape line, or once a line is longer than any
// tape line (that line is the last given, as not a tape line): a file of
// another kind, /dev/zero or a stream without end is told at once. Any other
// line that is not a tape line is given with its problem, and reading goes
// on; what it means is for the one who reads to say.
class TapeReader {
 public:
  // The lines of `text`, which must outlive the reader.
  explicit TapeReader(std::string_view text);
  // The lines read from `fd`, which stays open; read(2) as they are wanted.
  explicit TapeReader(int fd);
  TapeReader(const TapeReader&) = delete;
  TapeReader& operator=(const TapeReader&) = delete;

  // Takes the next line; false after the last one, when reading has
  // stopped, or when a read failed (then `error()` says why).
  bool Next();
  // The line taken, parsed: its views are valid until the next `Next`.
  const TapeLine& line() const { return line_; }
  // Its text, without the line break, and its number, from 1.
  std::string_view text() const { return text_; }
  int number() const { return number_; }
  // The errno of the read that failed, 0 while none has.
  int error() const { return error_; }
  // How long the text is where that is known (a text in memory), else 0:
  // for a walk to make room for what it writes of it at once.
  std::size_t knownSize() const { return knownSize_; }

 private:
  bool Fill();

  int fd_ = -1;
  std::size_t knownSize_ = 0;
  std::string buffer_;  // read from fd_, not yet taken
  std::string_view rest_;
  bool atEnd_ = false;
  bool stopped_ = false;
  int error_ = 0;
  int number_ = 0;
  std::string_view text_;
  TapeLine line_;
};

// Reads the tape file open on `fd` through `walk`, which takes its lines
// from the reader it is given: 0, or the errno of what failed, ENOMEM when
// what the walk keeps of it is too large to hold.
int ReadTape(int fd, const std::function<void(TapeReader&)>& walk);

}  // namespace talven
