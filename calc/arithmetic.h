// The arithmetic of the five operators and of reading a number. Each operation is carried out
// with a 64-bit significand, rounded to nearest with ties to even, and then rounded the same way
// to the stored double, subnormals included. MPFR does the rounding, so the bits are the same on
// every machine whatever its long double is. A result beyond the largest double throws
// Fault(kOverflow), an impossible operation Fault(kInvalidArgument). Underflow is silent.
#pragma once

#include <cstdint>

namespace talven {

// Stands in for a zero divisor, so that dividing by zero never faults.
inline constexpr double DivideByZeroSubstitute = 1e-99;

double AddValues(double a, double b);
double SubtractValues(double a, double b);
double MultiplyValues(double a, double b);
// The caller has already replaced a zero divisor by DivideByZeroSubstitute.
double DivideValues(double a, double b);
// x to the power y: 1 for y = 0; 0 for x = 0 and y > 0; a fault for x = 0 and y < 0;
// 2^(y log2 x) for x > 0, each of log2, the product and 2^ rounded to a 64-bit significand;
// for x < 0 only whole y below 2^64 in magnitude.
double RaiseToPower(double x, double y);

// digits * 10^power as the entry reading has it: 10^|power| rounded to a 64-bit significand,
// digits (exact in 64 bits) multiplied by it, or for a negative power divided by it, and
// rounded again, then stored.
double ScaleByPowerOfTen(std::uint64_t digits, int power);

}  // namespace talven
