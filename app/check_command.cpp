#include "app/check_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "tape/tape_reader.h"
#include "tape/tape_replay.h"
#include "tape/tape_store.h"
#include "text/quoting.h"

namespace talven {

namespace {

int Refuse(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "talven: tape file %s: %s\n", Quoted(path).c_str(), reason.c_str());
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

// The text of FILE, and the check of it.
struct Worked {
  std::string text;
  TapeCheck check;
};

// FILE worked out again; 0, or the exit status after the message.
int Work(const std::string& path, Worked& worked) {
  // A tape too large to hold (an endless stream of tape lines) is one that
  // cannot be read, told as such rather than ending the program.
  try {
    if (const int error = ReadTapeText(path, worked.text); error != 0) {
      return CannotRead(path, error);
    }
    worked.check = CheckTape(worked.text);
  } catch (const std::bad_alloc&) {
    return CannotRead(path, ENOMEM);
  }
  return 0;
}

// The messages, and the status they come to.
int Tell(const std::string& path, const TapeCheck& check) {
  TellCheck(path, check);
  switch (check.verdict) {
    case TapeCheck::Verdict::kAgrees:
      return 0;
    case TapeCheck::Verdict::kDiffers:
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
  Worked worked;
  int status = Work(path, worked);
  const TapeCheck& check = worked.check;
  if (status == 0 && check.verdict != TapeCheck::Verdict::kNotATape &&
      check.corrected != worked.text) {
    if (const int error = ReplaceTape(path, fd, check.corrected, options.backupSuffix);
        error != 0) {
      status = Refuse(path, std::string("cannot be replaced: ") + std::strerror(error));
    }
  }
  close(fd);
  return status != 0 ? status : Tell(path, check);
}

}  // namespace

void TellCheck(const std::string& path, const TapeCheck& check) {
  // FILE:LINE, as compilers and grep -n give it, so that editors can go
  // there. What a message takes from the file is shown, never obeyed.
  const std::string name = Escaped(path);
  for (const TapeCheck::Message& message : check.messages) {
    std::fprintf(stderr, "talven: %s:%d: %s\n", name.c_str(), message.line,
                 Escaped(message.text).c_str());
  }
}

int RunCheck(const std::string& path, const CheckOptions& options) {
  if (options.inPlace) return CorrectInPlace(path, options);
  if (OutputIsTheFile(path)) {
    return Refuse(path, "is the standard output too (--in-place corrects it where it is)");
  }
  Worked worked;
  if (const int status = Work(path, worked); status != 0) return status;
  const std::string& corrected = worked.check.corrected;
  if (std::fwrite(corrected.data(), 1, corrected.size(), stdout) != corrected.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "talven: write error: %s\n", std::strerror(errno));
    return 2;
  }
  return Tell(path, worked.check);
}

}  // namespace talven
