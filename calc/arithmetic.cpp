#include "calc/arithmetic.h"

// mpfr.h declares mpfr_set_uj only where <cstdint> came before it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "calc/number_library.h"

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

// Where the double operation is exact, its result is also what any rounding
// gives, MPFR's two included: the usual sums of a calculator are worked out
// without it. MPFR's code is large and, between two keys, mostly out of the
// processor's caches; it cost some 15 us a key, the exact check a few ns.
//
// The checks find the rounding error exactly, with no fma (which would bring
// in libm, and its loading is a tenth of starting up), and hold away from
// the edges of the range, where nothing in them overflows or underflows.
bool Ordinary(double x) {
  const double magnitude = std::fabs(x);
  return magnitude >= 0x1p-400 && magnitude <= 0x1p400;
}

// a + b, when that is exact (the rounding error of the sum, found exactly, is zero).
bool ExactSum(double a, double b, double& sum) {
  sum = a + b;
  if (!std::isfinite(sum)) return false;
  const double bPart = sum - a;
  const double error = (a - (sum - bPart)) + (b - bPart);
  return error == 0;
}

// a * b - product exactly, for the product rounded (Dekker's product).
double ProductError(double a, double b, double product) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1: halves of 26 and 27 bits
  const auto split = [](double x, double& high, double& low) {
    const double scaled = kSplitter * x;
    high = scaled - (scaled - x);
    low = x - high;
  };
  double aHigh = 0;
  double aLow = 0;
  double bHigh = 0;
  double bLow = 0;
  split(a, aHigh, aLow);
  split(b, bHigh, bLow);
  return ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

bool ExactProduct(double a, double b, double& product) {
  if (!Ordinary(a) || !Ordinary(b)) return false;
  product = a * b;
  return Ordinary(product) && ProductError(a, b, product) == 0;
}

bool ExactQuotient(double a, double b, double& quotient) {
  if (!Ordinary(a) || !Ordinary(b)) return false;
  quotient = a / b;
  if (!Ordinary(quotient)) return false;
  const double back = quotient * b;
  return back == a && ProductError(quotient, b, back) == 0;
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
  double sum = 0;
  if (ExactSum(a, b, sum)) return sum;
  return Apply(mpfr_add, a, b);
}

double SubtractValues(double a, double b) {
  double difference = 0;
  if (ExactSum(a, -b, difference)) return difference;
  return Apply(mpfr_sub, a, b);
}

double MultiplyValues(double a, double b) {
  double product = 0;
  if (ExactProduct(a, b, product)) return product;
  return Apply(mpfr_mul, a, b);
}

double DivideValues(double a, double b) {
  double quotient = 0;
  if (ExactQuotient(a, b, quotient)) return quotient;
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
  // Every double from 2^53 up is even; below, y is a whole number in 64 bits.
  if (std::fabs(y) < 0x1p53 && static_cast<std::int64_t>(y) % 2 != 0) {
    mpfr_neg(power, power, MPFR_RNDN);
  }
  return Store(power);
}

double ScaleByPowerOfTen(std::uint64_t digits, int power) {
  // Up to 10^22 the power is an exact double, and so are up to 2^53 digits:
  // an exact product or quotient of the two is the result (12, 2.5, 0.75).
  constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kMostExact = static_cast<int>(std::size(kPowers)) - 1;
  if (digits == 0) return 0;
  if (digits <= (std::uint64_t{1} << 53) && std::abs(power) <= kMostExact) {
    const double whole = static_cast<double>(digits);
    double scaled = 0;
    if (power >= 0 ? ExactProduct(whole, kPowers[power], scaled)
                   : ExactQuotient(whole, kPowers[-power], scaled)) {
      return scaled;
    }
  }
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
