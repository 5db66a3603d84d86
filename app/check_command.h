// talven --check=FILE: the tape in FILE worked out again, without a terminal.
#pragma once

#include <optional>
#include <string>

#include "tape/tape_replay.h"

namespace talven {

struct CheckOptions {
  // The corrected tape goes over FILE itself, which is locked meanwhile;
  // with a suffix the old tape stays as FILE followed by it.
  bool inPlace = false;
  std::optional<std::string> backupSuffix;
};

// Writes the corrected tape to standard output (or over FILE) and a line on
// standard error for every total that differs and every entry that faults.
// Returns the exit status: 0 when every total agrees, 1 when any differs or
// an entry faults, 2 when FILE cannot be read, holds a line that is not a
// tape line, is the standard output too, is in use by a calculator (in
// place), or the corrected tape cannot be written.
int RunCheck(const std::string& path, const CheckOptions& options = {});

// The checker's messages about the tape at `path`, one line each on
// standard error in the FILE:LINE form.
void TellCheck(const std::string& path, const TapeCheck& check);

}  // namespace talven
