// Reading a tape file back: each line taken apart into what it records, in
// the format tape/tape_record.h describes. A reader is lenient only where an
// editor may have been at work: the figure need not be right-aligned, and the
// blanks that end a line may be gone (an empty line is the blank line after a
// total, a lone "+" an entry of nothing).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "calc/key_rules.h"

namespace talven {

struct TapeLine {
  enum class Kind { kHeader, kEntry, kTotal, kPending, kClear, kMode, kFault };
  Kind kind = Kind::kEntry;
  // Column 1: for an entry the operator applied ('+' '-' '*' '/' '^'), '='
  // for a number typed after a total, ' ' for nothing typed after one.
  char mark = ' ';
  std::string_view figure;  // without the blanks before it
  bool resumed = false;     // kHeader: the session goes on from the one before
  bool hexMode = false;     // kMode: the mode switched to
  char key = 0;             // kPending: the operator key that waits, '\r' for Enter
};

// No line the calculator writes is longer: the line of the longest entry.
inline constexpr std::size_t kLongestTapeLine = 2 + kMaxEntryLength;

// What the line `text` (without its line break) records; nothing when it is
// not a tape line. The views point into `text`.
std::optional<TapeLine> ParseTapeLine(std::string_view text);

// The rest of `fd` into `text`: 0, or the errno of what failed (ENOMEM for
// a text too large to hold).
int ReadText(int fd, std::string& text);

// The text of the tape file at `path` ("-": standard input) for checking it:
// 0, or the errno of what failed, as ReadText. Reading stops after the first line that is
// not a tape line, or once a line is longer than any tape line, so that a
// stream without end or a file of another kind is told at once.
int ReadTapeText(const std::string& path, std::string& text);

// The lines of a whole file in turn, numbered from 1. The last line counts
// whether or not a line break ends it.
class TapeLines {
 public:
  explicit TapeLines(std::string_view text) : text_(text) {}
  // The next line, without its line break; false after the last.
  bool Next(std::string_view& line);
  int number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int number_ = 0;
};

}  // namespace talven
