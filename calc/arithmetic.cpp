#include "calc/arithmetic.h"

#include <cmath>

#include "console/fault.h"

namespace talven {
namespace {

// The extended result rounded once more to the double that is kept; no infinity or NaN
// is ever kept.
double Store(long double result) {
  if (std::isnan(result)) throw Fault(FaultKind::kInvalidArgument);
  const auto stored = static_cast<double>(result);
  if (std::isinf(stored)) throw Fault(FaultKind::kOverflow);
  return stored;
}

// base > 0.
long double Power(long double base, long double exponent) {
  return std::exp2(exponent * std::log2(base));
}

}  // namespace

double AddValues(double a, double b) {
  return Store(static_cast<long double>(a) + static_cast<long double>(b));
}

double SubtractValues(double a, double b) {
  return Store(static_cast<long double>(a) - static_cast<long double>(b));
}

double MultiplyValues(double a, double b) {
  return Store(static_cast<long double>(a) * static_cast<long double>(b));
}

double DivideValues(double a, double b) {
  return Store(static_cast<long double>(a) / static_cast<long double>(b));
}

double RaiseToPower(double x, double y) {
  if (y == 0) return 1;
  if (x == 0) {
    if (y > 0) return 0;
    throw Fault(FaultKind::kInvalidArgument);
  }
  if (x > 0) return Store(Power(x, y));
  // A negative base has a real power only for a whole exponent; beyond 2^64 it is refused.
  if (std::trunc(y) != y || std::fabs(y) >= 0x1p64) throw Fault(FaultKind::kInvalidArgument);
  const long double power = Power(-static_cast<long double>(x), y);
  // Every double from 2^53 up is even, so fmod decides oddness exactly.
  return Store(std::fmod(y, 2.0) != 0 ? -power : power);
}

}  // namespace talven
