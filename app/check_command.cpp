#include "app/check_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "tape/tape_reader.h"
#include "tape/tape_replay.h"
#include "text/quoting.h"

namespace talven {

namespace {

int CannotRead(const std::string& path, int error) {
  std::fprintf(stderr, "talven: tape file %s: %s\n", Quoted(path).c_str(), std::strerror(error));
  return 2;
}

}  // namespace

int RunCheck(const std::string& path) {
  std::string text;
  TapeCheck check;
  // A tape too large to hold (an endless stream of tape lines) is one that
  // cannot be read, told as such rather than ending the program.
  try {
    if (const int error = ReadTapeText(path, text); error != 0) return CannotRead(path, error);
    check = CheckTape(text);
  } catch (const std::bad_alloc&) {
    return CannotRead(path, ENOMEM);
  }
  if (std::fwrite(check.corrected.data(), 1, check.corrected.size(), stdout) !=
          check.corrected.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "talven: write error: %s\n", std::strerror(errno));
    return 2;
  }
  // FILE:LINE, as compilers and grep -n give it, so that editors can go there.
  const std::string name = Escaped(path);
  for (const TapeCheck::Message& message : check.messages) {
    std::fprintf(stderr, "talven: %s:%d: %s\n", name.c_str(), message.line, message.text.c_str());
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
