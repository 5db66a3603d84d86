#include "tape/tape_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

#include "tape/tape_record.h"

namespace talven {

using namespace tape_format;

namespace {

constexpr std::string_view kNotATapeLine = "not a tape line";

// What is read from a file at once; the buffer also holds the longest line.
constexpr std::size_t kChunk = 64 * 1024;

TapeLine NotATapeLine(std::string_view problem) {
  TapeLine line;
  line.kind = Kind::kNotATapeLine;
  line.mark = 0;
  line.problem = problem;
  return line;
}

// The characters the entry keys type, in either mode.
bool IsEntryText(std::string_view figure) {
  return std::all_of(figure.begin(), figure.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// "# STAMP talven VERSION", and " resumed" after it for a session that goes on.
TapeLine ParseHeader(std::string_view text) {
  std::string_view rest = text.substr(2);
  std::string_view words[5];
  std::size_t count = 0;
  while (!rest.empty()) {
    if (count == std::size(words)) return NotATapeLine(kNotATapeLine);
    const std::size_t blank = rest.find(' ');
    words[count++] = rest.substr(0, blank);
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  const bool resumed = count == 4 && words[3] == kResumedWord;
  if ((count != 3 && !resumed) || words[1] != kProgramWord) return NotATapeLine(kNotATapeLine);
  for (std::size_t i = 0; i < count; ++i) {
    if (words[i].empty()) return NotATapeLine(kNotATapeLine);
  }
  TapeLine line;
  line.kind = Kind::kHeader;
  line.mark = kHeaderMark;
  line.resumed = resumed;
  return line;
}

}  // namespace

TapeLine ParseTapeLine(std::string_view text) {
  if (text.size() > kLongestLine) return NotATapeLine(kNotATapeLine);
  // An empty line is a blank one whose blanks an editor took away.
  const char mark = text.empty() ? kNothingAfterTotalMark : text.front();
  const std::optional<Kind> kind = KindOfMark(mark);
  if (!kind) return NotATapeLine(kNotATapeLine);
  if (*kind == Kind::kHeader) {
    return text.starts_with("# ") ? ParseHeader(text) : NotATapeLine(kNotATapeLine);
  }
  if (text.size() > 1 && text[1] != ' ') return NotATapeLine(kNotATapeLine);
  std::string_view figure = text.substr(std::min(text.size(), kFigureStart));
  figure.remove_prefix(std::min(figure.find_first_not_of(' '), figure.size()));
  // A figure is one word: blanks after it are not the file's.
  if (figure.find(' ') != std::string_view::npos) return NotATapeLine(kNotATapeLine);
  TapeLine line;
  line.kind = *kind;
  line.mark = mark;
  line.figure = figure;
  switch (*kind) {
    case Kind::kEntry:
      // Nothing typed after a total: no figure.
      if (mark == kNothingAfterTotalMark) {
        return figure.empty() ? line : NotATapeLine(kNotATapeLine);
      }
      return IsEntryText(figure) ? line : NotATapeLine(kNotATapeLine);
    case Kind::kPending:
      line.key = PendingKey(figure);
      return line.key != 0 ? line : NotATapeLine(kNotATapeLine);
    case Kind::kMode:
      line.hexMode = figure == kHexFigure;
      return line.hexMode || figure == kDecimalFigure ? line : NotATapeLine(kNotATapeLine);
    case Kind::kTotal:
    case Kind::kClear:
    case Kind::kFault:
    case Kind::kHeader:
    case Kind::kNotATapeLine:
      return line;
  }
  return line;
}

TapeReader::TapeReader(std::string_view text)
    : knownSize_(text.size()), rest_(text), atEnd_(true) {}

TapeReader::TapeReader(int fd) : fd_(fd), buffer_(kChunk + kLongestLine + 1, '\0') {
  rest_ = std::string_view(buffer_.data(), 0);
}

bool TapeReader::Fill() {
  // What is left is part of one line, shorter than the longest: it moves to
  // the front, and the buffer has room for a whole chunk after it.
  char* const front = buffer_.data();
  const std::size_t kept = rest_.size();
  if (kept > 0 && rest_.data() != front) std::memmove(front, rest_.data(), kept);
  for (;;) {
    const ssize_t got = read(fd_, front + kept, buffer_.size() - kept);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return false;
    }
    atEnd_ = got == 0;
    rest_ = std::string_view(front, kept + static_cast<std::size_t>(got));
    return true;
  }
}

bool TapeReader::Next() {
  if (stopped_ || error_ != 0) return false;
  for (;;) {
    const std::size_t end = rest_.find('\n');
    if (end != std::string_view::npos) {
      text_ = rest_.substr(0, end);
      rest_.remove_prefix(end + 1);
      break;
    }
    if (rest_.size() > kLongestLine) {
      // What follows is not read: this line is the last.
      text_ = rest_.substr(0, kLongestLine + 1);
      rest_ = {};
      break;
    }
    if (atEnd_) {
      // The last line counts whether or not a line break ends it.
      if (rest_.empty()) return false;
      text_ = rest_;
      rest_ = {};
      break;
    }
    if (!Fill()) return false;
  }
  ++number_;
  line_ = ParseTapeLine(text_);
  // A file whose first line is none of the file's is of another kind; a
  // line longer than any tape line may have no end.
  stopped_ = text_.size() > kLongestLine || (number_ == 1 && line_.kind == Kind::kNotATapeLine);
  return true;
}

int ReadTape(int fd, const std::function<void(TapeReader&)>& walk) {
  // The one place where a tape too large to hold (an endless stream of tape
  // lines, a session of more lines than memory) becomes one that cannot be read.
  try {
    TapeReader reader(fd);
    walk(reader);
    return reader.error();
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

}  // namespace talven
