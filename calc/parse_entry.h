// Reading the typed entry as a number.
#pragma once

#include <string_view>

namespace talven {

// The number entryText holds, read in hexadecimal when hexMode is set and in decimal
// otherwise. Only the first 255 characters count, and malformed text is read as far as it
// goes. Throws Fault(kOverflow) for a decimal value beyond the largest double and for a
// hexadecimal value that needs more than 32 bits.
double ParseEntry(std::string_view entryText, bool hexMode);

}  // namespace talven
