// talven --check=FILE: the tape in FILE worked out again, without a terminal.
#pragma once

#include <string>

namespace talven {

// Writes the corrected tape to standard output and a line on standard error
// for every total that differs and every entry that faults. Returns the exit
// status: 0 when every total agrees, 1 when any differs or an entry faults,
// 2 when FILE cannot be read, holds a line that is not a tape line, or the
// corrected tape cannot be written.
int RunCheck(const std::string& path);

}  // namespace talven
