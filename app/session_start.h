// What a session puts at the start of its tape, and what it says at the end
// when the tape could not be kept.
#pragma once

#include <string>

#include "tape/tape_file.h"

namespace talven {

// The header that begins a session on the tape, stamped with the local time now.
std::string StartRecord(bool resumed);

// "tape file 'FILE': REASON; the tape after line N was not saved", for a
// tape whose write failed.
std::string TapeNotSaved(const TapeFile& tape);

}  // namespace talven
