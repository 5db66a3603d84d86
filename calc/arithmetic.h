// The arithmetic of the five operators. Each is carried out with a 64-bit significand and
// rounded to the stored double; a result beyond the largest double throws Fault(kOverflow),
// an impossible operation Fault(kInvalidArgument). Underflow is silent.
#pragma once

namespace talven {

// Stands in for a zero divisor, so that dividing by zero never faults.
inline constexpr double DivideByZeroSubstitute = 1e-99;

double AddValues(double a, double b);
double SubtractValues(double a, double b);
double MultiplyValues(double a, double b);
// The caller has already replaced a zero divisor by DivideByZeroSubstitute.
double DivideValues(double a, double b);
// x to the power y: 1 for y = 0; 0 for x = 0 and y > 0; a fault for x = 0 and y < 0;
// 2^(y log2 x) for x > 0; for x < 0 only whole y below 2^64 in magnitude.
double RaiseToPower(double x, double y);

}  // namespace talven
