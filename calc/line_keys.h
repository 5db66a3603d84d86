// A whole line of pasted or piped text, and the keys it acts as: the one
// place where the plain mode and the pipe take the paste's rule, so that a
// line is read exactly as a paste on the face reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talven {

struct LineKeys {
  std::string keys;     // entry keys and operators, in order, the line break's among them
  std::string notRead;  // why the line is not read at all; empty when it is
};

// The longest line read: longer than any figure the entry takes, with room
// for the words around it. A longer one is not read.
inline constexpr std::size_t kLongestLine = 64 * 1024;

// The keys `line` (its text without the line break) acts as in the mode
// `hexMode` names. `figureWaiting`: a figure typed before the line waits on
// the entry. `lineBreak`: a line break ended the line (the last line of a
// paste or a file may have none).
LineKeys KeysOfLine(std::string_view line, bool hexMode, bool figureWaiting, bool lineBreak);

}  // namespace talven
