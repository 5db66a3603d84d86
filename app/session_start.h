// What a session puts at the start of its tape.
#pragma once

#include <string>

namespace talven {

// The header that begins a session on the tape, stamped with the local time now.
std::string StartRecord(bool resumed);

}  // namespace talven
