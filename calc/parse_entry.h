// Reading the typed entry as a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talven {

// Only the first 255 characters of an entry are read.
inline constexpr std::size_t kEntryReadLimit = 255;

// What the characters of a decimal entry say before anything is rounded: its
// first 18 significant digits as an integer (exact, below 2^64), and the power
// of ten that scales them, from the places they stand at and the exponent
// after a D or an E (capped at 32767). The text counts as far as it is a
// number. No significant digit leaves both at 0: zero whatever the exponent.
struct DecimalDigits {
  std::uint64_t digits = 0;
  int power = 0;
};
DecimalDigits ScanDecimalEntry(std::string_view entryText);

// The number entryText holds, read in hexadecimal when hexMode is set and in decimal
// otherwise. Only the first kEntryReadLimit characters count, and malformed text is read as far as
// it goes. Throws Fault(kOverflow) for a decimal value beyond the largest double and for a
// hexadecimal value that needs more than 32 bits.
double ParseEntry(std::string_view entryText, bool hexMode);

}  // namespace talven
