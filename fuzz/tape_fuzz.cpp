// Takes the fuzz input as the text of a tape file, as --check and --resume
// read it, and checks what no file, however it was edited, may make them do:
// fail, or give a corrected tape that checking it again would still correct.
// Any violation aborts with both tapes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tape/tape_replay.h"

namespace {

[[noreturn]] void Violation(const char* what, const std::string& first, const std::string& second) {
  std::fprintf(stderr, "tape_fuzz: %s\n--- corrected:\n%s--- checked again:\n%s", what,
               first.c_str(), second.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using talven::TapeCheck;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A fault of a line is told in the findings; one thrown out of them ends
  // the run as a crash.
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
