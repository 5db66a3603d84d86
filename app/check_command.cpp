/*
 * Works the tape at a path out again through CheckTapeFile, sends the corrected tape to standard
 * output and the findings to standard error, and turns the verdict into the exit status.
 */
#include "app/check_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tape/tape_messages.h"
#include "tape/tape_replay.h"

namespace talven {

int RunCheck(const std::string& path) {
  TapeCheck check;
  if (const int error = CheckTapeFile(path, check); error != 0) {
    std::fprintf(stderr, "%s\n", TapeFileMessage(path, error).c_str());
    return 2;
  }
  // Flushing belongs to the test: buffered bytes may fail only when written out, as on a full
  // disk.
  if (std::fwrite(check.corrected.data(), 1, check.corrected.size(), stdout) !=
          check.corrected.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "talven: write error: %s\n", std::strerror(errno));
    return 2;
  }
  for (const TapeCheck::Message& message : check.messages) {
    std::fprintf(stderr, "%s\n", TapeLineMessage(path, message.line, message.text).c_str());
  }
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

}  // namespace talven
