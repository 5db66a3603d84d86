// The two text forms of the total on the result line (CP437 bytes).
#pragma once

#include <string>

namespace talven {

// A sign position (' ' or '-') then at most 16 significant digits, in fixed form or with a
// "D" exponent; 2 to 22 characters for any finite x.
std::string FormatDecimal(double x);

// x rounded half to even, as the upper-case hexadecimal digits of its 32-bit two's
// complement pattern. Throws Fault(kOverflow) when the rounded value does not fit.
std::string FormatHex(double x);

// The total as the result line shows it in the mode in force.
inline std::string FormatTotal(double x, bool hexMode) {
  return hexMode ? FormatHex(x) : FormatDecimal(x);
}

}  // namespace talven
