// What the program says about a tape file, worded here alone: one line each
// (without its line break), "talven: " first, the file's name quoted as given.
#pragma once

#include <string>

#include "tape/tape_file.h"

namespace talven {

// The tape file at `path` cannot be opened, read or taken up: why.
std::string TapeFileMessage(const std::string& path, const std::string& reason);
// The same for the errno `error`.
std::string TapeFileMessage(const std::string& path, int error);

// Line `line` of the tape file: what is wrong with it, or what checking it
// found. FILE:LINE, as compilers and grep -n give it, so that editors can
// go there.
std::string TapeLineMessage(const std::string& path, int line, const std::string& text);

// A tape that stopped saving: the error of the write that failed, and the
// lines saved before it.
std::string TapeNotSavedMessage(const TapeFile& tape);

}  // namespace talven
