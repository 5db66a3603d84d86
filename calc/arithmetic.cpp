#include "calc/arithmetic.h"

// mpfr.h declares mpfr_set_uj only where <cstdint> came before it.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <mpfr.h>

#include "calc/fault.h"

namespace talven {
namespace {

// The significand of the x87 extended format. Its exponent range plays no part: MPFR's default
// range (2^±(2^30 - 1)) is wider still, and a value beyond either range is also far beyond the
// double's, where it overflows or rounds to zero all the same. So the only rounding to a
// narrower range is the final one into the double.
constexpr mpfr_prec_t kSignificandBits = 64;

// One MPFR value with a 64-bit significand, kept in the object itself through MPFR's custom
// interface rather than on the heap. It converts to MPFR's pointer types, so that it can be
// handed to MPFR's functions as it stands.
class Extended {
 public:
  Extended() {
    mpfr_custom_init(limbs_, kSignificandBits);
    mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, kSignificandBits, limbs_);
  }
  // Exact: a double has 53 significand bits.
  explicit Extended(double x) : Extended() { mpfr_set_d(value_, x, MPFR_RNDN); }
  Extended(const Extended&) = delete;
  Extended& operator=(const Extended&) = delete;

  operator mpfr_ptr() { return value_; }
  operator mpfr_srcptr() const { return value_; }

 private:
  mp_limb_t limbs_[(kSignificandBits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS];
  mpfr_t value_;
};

// Rounded to the nearest double, ties to even: mpfr_get_d rounds a subnormal at its own last
// place, and gives an infinity exactly from 2^1024 - 2^970 in magnitude, where the nearest
// double would lie past the largest. No infinity is ever kept.
double Store(mpfr_srcptr value) {
  const double stored = mpfr_get_d(value, MPFR_RNDN);
  if (std::isinf(stored)) throw Fault(FaultKind::kOverflow);
  return stored;
}

using Operation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

double Apply(Operation operation, double a, double b) {
  Extended result;
  operation(result, Extended(a), Extended(b), MPFR_RNDN);
  return Store(result);
}

// 2^(y log2 base) for base > 0, each step rounded to the 64-bit significand.
void Power(Extended& result, double base, double exponent) {
  Extended logarithm(base);
  mpfr_log2(logarithm, logarithm, MPFR_RNDN);
  mpfr_mul_d(logarithm, logarithm, exponent, MPFR_RNDN);
  mpfr_exp2(result, logarithm, MPFR_RNDN);
}

}  // namespace

double AddValues(double a, double b) {
  return Apply(mpfr_add, a, b);
}

double SubtractValues(double a, double b) {
  return Apply(mpfr_sub, a, b);
}

double MultiplyValues(double a, double b) {
  return Apply(mpfr_mul, a, b);
}

double DivideValues(double a, double b) {
  return Apply(mpfr_div, a, b);
}

double RaiseToPower(double x, double y) {
  if (y == 0) return 1;
  if (x == 0) {
    if (y > 0) return 0;
    throw Fault(FaultKind::kInvalidArgument);
  }
  Extended power;
  if (x > 0) {
    Power(power, x, y);
    return Store(power);
  }
  // A negative base has a real power only for a whole exponent; beyond 2^64 it is refused.
  if (std::trunc(y) != y || std::fabs(y) >= 0x1p64) throw Fault(FaultKind::kInvalidArgument);
  Power(power, -x, y);
  // Every double from 2^53 up is even, so fmod decides oddness exactly.
  if (std::fmod(y, 2.0) != 0) mpfr_neg(power, power, MPFR_RNDN);
  return Store(power);
}

double ScaleByPowerOfTen(std::uint64_t digits, int power) {
  Extended value;
  mpfr_set_uj(value, digits, MPFR_RNDN);  // exact in 64 bits
  Extended scale;
  mpfr_ui_pow_ui(scale, 10, static_cast<unsigned long>(std::abs(power)), MPFR_RNDN);
  if (power >= 0) {
    mpfr_mul(value, value, scale, MPFR_RNDN);
  } else {
    mpfr_div(value, value, scale, MPFR_RNDN);
  }
  return Store(value);
}

}  // namespace talven
