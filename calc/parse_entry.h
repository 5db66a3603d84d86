// Reading the typed entry as a number.
#pragma once

#include <cstddef>
#include <string_view>

namespace talven {

// How many characters of an entry are read; the rest are kept and shown but count for nothing.
inline constexpr std::size_t kEntryReadLimit = 255;

// The number entryText holds, read in hexadecimal when hexMode is set and in decimal
// otherwise. Only the first kEntryReadLimit characters count, and malformed text is read as far as
// it goes. Throws Fault(kOverflow) for a decimal value beyond the largest double and for a
// hexadecimal value that needs more than 32 bits.
double ParseEntry(std::string_view entryText, bool hexMode);

}  // namespace talven
