#include "tape/tape_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <new>

#include "tape/tape_record.h"

namespace talven {
namespace {

// The characters the entry keys type, in either mode.
bool IsEntryText(std::string_view figure) {
  return std::all_of(figure.begin(), figure.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// "# STAMP talven VERSION", and " resumed" after it for a session that goes on.
std::optional<TapeLine> ParseHeader(std::string_view text) {
  if (!text.starts_with("# ")) return std::nullopt;
  std::string_view rest = text.substr(2);
  std::string_view words[5];
  std::size_t count = 0;
  while (!rest.empty()) {
    if (count == std::size(words)) return std::nullopt;
    const std::size_t blank = rest.find(' ');
    words[count++] = rest.substr(0, blank);
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  const bool resumed = count == 4 && words[3] == kResumedWord;
  if ((count != 3 && !resumed) || words[1] != "talven") return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    if (words[i].empty()) return std::nullopt;
  }
  TapeLine line;
  line.kind = TapeLine::Kind::kHeader;
  line.mark = '#';
  line.resumed = resumed;
  return line;
}

}  // namespace

std::optional<TapeLine> ParseTapeLine(std::string_view text) {
  if (text.size() > kLongestTapeLine) return std::nullopt;
  if (!text.empty() && text.front() == '#') return ParseHeader(text);
  TapeLine line;
  if (!text.empty()) {
    line.mark = text.front();
    if (text.size() > 1 && text[1] != ' ') return std::nullopt;
    std::string_view figure = text.substr(std::min<std::size_t>(text.size(), 2));
    figure.remove_prefix(std::min(figure.find_first_not_of(' '), figure.size()));
    // A figure is one word: blanks after it are not the file's.
    if (figure.find(' ') != std::string_view::npos) return std::nullopt;
    line.figure = figure;
  }
  switch (line.mark) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '^':
    case '=':
      line.kind = TapeLine::Kind::kEntry;
      return IsEntryText(line.figure) ? std::optional(line) : std::nullopt;
    case ' ':
      // Nothing typed after a total: no figure.
      line.kind = TapeLine::Kind::kEntry;
      return line.figure.empty() ? std::optional(line) : std::nullopt;
    case 'T':
      line.kind = TapeLine::Kind::kTotal;
      return line;
    case 'P':
      line.kind = TapeLine::Kind::kPending;
      line.key = PendingKey(line.figure);
      return line.key != 0 ? std::optional(line) : std::nullopt;
    case 'C':
      line.kind = TapeLine::Kind::kClear;
      return line;
    case 'H':
      line.kind = TapeLine::Kind::kMode;
      line.hexMode = line.figure == kHexFigure;
      return line.hexMode || line.figure == kDecimalFigure ? std::optional(line) : std::nullopt;
    case '!':
      line.kind = TapeLine::Kind::kFault;
      return line;
    default:
      return std::nullopt;
  }
}

bool TapeLines::Next(std::string_view& line) {
  if (at_ >= text_.size()) return false;
  const std::size_t end = text_.find('\n', at_);
  if (end == std::string_view::npos) {
    line = text_.substr(at_);
    at_ = text_.size();
  } else {
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
  }
  ++number_;
  return true;
}

namespace {

// The one read loop: the rest of `fd` into `text`, until `enough(text)` says
// what has come will do. 0, or the errno of what failed (ENOMEM for a text
// too large to hold, after which `text` is empty).
template <typename Enough>
int ReadUntil(int fd, std::string& text, Enough enough) {
  text.clear();
  char buffer[64 * 1024];
  try {
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno;
      if (got == 0) return 0;
      text.append(buffer, static_cast<std::size_t>(got));
      if (enough(text)) return 0;
    }
  } catch (const std::bad_alloc&) {
    text = std::string();
    return ENOMEM;
  }
}

}  // namespace

int ReadText(int fd, std::string& text) {
  return ReadUntil(fd, text, [](const std::string&) { return false; });
}

int ReadTapeText(const std::string& path, std::string& text) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  std::size_t lineStart = 0;  // of the line not yet looked at
  const int error = ReadUntil(fd, text, [&lineStart](std::string& read) {
    for (std::size_t end; (end = read.find('\n', lineStart)) != std::string::npos;) {
      if (!ParseTapeLine(std::string_view(read).substr(lineStart, end - lineStart))) {
        read.resize(end + 1);  // what follows is not read: the check ends here
        return true;
      }
      lineStart = end + 1;
    }
    return read.size() - lineStart > kLongestTapeLine;
  });
  if (!standardInput) close(fd);
  return error;
}

}  // namespace talven
