#include "app/check_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tape/tape_messages.h"
#include "tape/tape_replay.h"
#include "tape/tape_store.h"
#include "text/quoting.h"

namespace talven {

namespace {

int Refuse(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "%s\n", TapeFileMessage(path, reason).c_str());
  return 2;
}

int CannotRead(const std::string& path, int error) {
  return Refuse(path, std::strerror(error));
}

// `talven --check FILE > FILE` would leave an empty tape, and `>>` a doubled
// one: refused before anything is written, as cat refuses.
bool OutputIsTheFile(const std::string& path) {
  struct stat output {};
  struct stat input {};
  if (fstat(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode)) return false;
  const int found = path == "-" ? fstat(STDIN_FILENO, &input) : stat(path.c_str(), &input);
  return found == 0 && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

// The corrected tape for reading on a terminal: a line kept as it stands
// (one that is not a tape line) is shown, never obeyed. Into a file or a
// pipe the tape goes byte for byte.
std::string ShownOnATerminal(const std::string& tape) {
  std::string shown;
  shown.reserve(tape.size());
  for (std::size_t start = 0, end; (end = tape.find('\n', start)) != std::string::npos;
       start = end + 1) {
    shown.append(Escaped(std::string_view(tape).substr(start, end - start))).push_back('\n');
  }
  return shown;
}

// Whether the file open on `fd` holds `text` and nothing else.
bool Holds(int fd, std::string_view text) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || static_cast<std::size_t>(status.st_size) != text.size()) {
    return false;
  }
  char buffer[64 * 1024];
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t got =
        pread(fd, buffer, std::min(sizeof buffer, text.size() - at), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.compare(at, static_cast<std::size_t>(got), buffer,
                                 static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    at += static_cast<std::size_t>(got);
  }
  return true;
}

// The messages, and the status they come to.
int Tell(const std::string& path, const TapeCheck& check) {
  TellCheck(path, check);
  switch (check.verdict) {
    case TapeCheck::Verdict::kAgrees:
      return 0;
    case TapeCheck::Verdict::kDiffers:
    case TapeCheck::Verdict::kBadLine:
      return 1;
    case TapeCheck::Verdict::kNotATape:
      return 2;
  }
  return 2;
}

// Locked for the whole correction: no calculator appends a line that the
// corrected tape would then lose. A tape that needs no correction is left
// as it is, its backup not made either.
int CorrectInPlace(const std::string& path, const CheckOptions& options) {
  const int fd = OpenLockedTape(path);
  if (fd < 0) {
    if (errno == EWOULDBLOCK) return Refuse(path, std::string(kTapeInUse));
    if (errno == EINVAL) return Refuse(path, "not a regular file");
    return CannotRead(path, errno);
  }
  TapeCheck check;
  int status = 0;
  if (const int error = ReadTape(fd, [&check](TapeReader& reader) { check = CheckTape(reader); });
      error != 0) {
    status = CannotRead(path, error);
  } else if (check.linesDropped > 0) {
    // Written over the file, the corrected tape would lose them for good.
    TellCheck(path, check);
    std::fprintf(stderr, "%s\n",
                 TapeFileMessage(path, "left as it was: an entry now faults, and the " +
                                           std::to_string(check.linesDropped) +
                                           " lines after it in its session would be lost")
                     .c_str());
    status = 1;
  } else if (check.verdict != TapeCheck::Verdict::kNotATape && !Holds(fd, check.corrected)) {
    if (const int failed = ReplaceTape(path, fd, check.corrected, options.backupSuffix);
        failed != 0) {
      status = Refuse(path, std::string("cannot be replaced: ") + std::strerror(failed));
    }
  }
  close(fd);
  return status != 0 ? status : Tell(path, check);
}

}  // namespace

void TellCheck(const std::string& path, const TapeCheck& check) {
  for (const TapeCheck::Message& message : check.messages) {
    std::fprintf(stderr, "%s\n", TapeLineMessage(path, message.line, message.text).c_str());
  }
}

int RunCheck(const std::string& path, const CheckOptions& options) {
  if (options.inPlace) return CorrectInPlace(path, options);
  if (OutputIsTheFile(path)) {
    return Refuse(path, "is the standard output too (--in-place corrects it where it is)");
  }
  TapeCheck check;
  if (const int error = CheckTapeFile(path, check); error != 0) return CannotRead(path, error);
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  const std::string shown = terminal ? ShownOnATerminal(check.corrected) : std::string();
  const std::string& corrected = terminal ? shown : check.corrected;
  if (std::fwrite(corrected.data(), 1, corrected.size(), stdout) != corrected.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "talven: write error: %s\n", std::strerror(errno));
    return 2;
  }
  return Tell(path, check);
}

}  // namespace talven
