// Takes the fuzz input as the text of a tape file, as --check and --resume
// read it, and checks what no file, however it was edited, may make them do:
// fail, or give a corrected tape that checking it again would still correct;
// and that the file read from a descriptor gives the lines the text gives.
// Any violation aborts with both tapes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tape/tape_reader.h"
#include "tape/tape_replay.h"

namespace {

[[noreturn]] void Violation(const char* what, const std::string& first, const std::string& second) {
  std::fprintf(stderr, "tape_fuzz: %s\n--- corrected:\n%s--- checked again:\n%s", what,
               first.c_str(), second.c_str());
  std::abort();
}

// The lines the reader gives of `text`, and of the same bytes in a file.
void SameLinesFromAFile(std::string_view text) {
  // One file for every run, written anew each time.
  static const int fd = memfd_create("tape", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0 ||
      pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    return;
  }
  talven::TapeReader held(text);
  talven::TapeReader file(fd);
  std::string got;
  std::string expected;
  for (;;) {
    const bool more = held.Next();
    if (more != file.Next()) Violation("the file gives another number of lines", expected, got);
    if (!more) break;
    expected.append(held.text()).push_back('\n');
    got.append(file.text()).push_back('\n');
    if (held.line().kind != file.line().kind) Violation("a line read differently", expected, got);
  }
  if (got != expected) Violation("the file's lines are not the text's", expected, got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using talven::TapeCheck;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A fault of a line is told in the findings; one thrown out of them ends
  // the run as a crash.
  SameLinesFromAFile(text);
  talven::FindResumeSession(text);
  const TapeCheck check = talven::CheckTape(text);
  if (check.verdict == TapeCheck::Verdict::kNotATape) {
    if (!check.corrected.empty())
      Violation("a file that is no tape is corrected", check.corrected, "");
    return 0;
  }
  const TapeCheck again = talven::CheckTape(check.corrected);
  if (again.verdict == TapeCheck::Verdict::kNotATape) {
    Violation("the corrected tape is no tape", check.corrected, "");
  }
  if (again.corrected != check.corrected) {
    Violation("the corrected tape is corrected again", check.corrected, again.corrected);
  }
  return 0;
}
