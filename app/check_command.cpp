#include "app/check_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tape/tape_replay.h"
#include "terminal/quoting.h"

namespace talven {
namespace {

bool ReadFile(const std::string& path, std::string& text, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    error = got < 0 ? errno : 0;
    close(fd);
    return got == 0;
  }
}

}  // namespace

int RunCheck(const std::string& path) {
  std::string text;
  int error = 0;
  if (!ReadFile(path, text, error)) {
    std::fprintf(stderr, "talven: tape file %s: %s\n", Quoted(path).c_str(), std::strerror(error));
    return 2;
  }
  const TapeCheck check = CheckTape(text);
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
