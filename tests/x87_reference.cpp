/*
 * Recomputes an operator or a decimal entry in long double and rounds to double at the end, giving
 * an Outcome to compare with. Operator results pass through Store, which turns NaN and infinity
 * into faults, after powers have had zero and negative bases sorted out. Entries skip Store and
 * are tested for overflow before the cast.
 */
#include "tests/x87_reference.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calc/parse_entry.h"

static_assert(LDBL_MANT_DIG == 64, "the reference needs the x87 extended format");

namespace talven::testing {
namespace {

Outcome Store(long double result) {
  if (std::isnan(result)) return {Outcome::Kind::kInvalidArgument};
  const auto stored = static_cast<double>(result);
  // Tested after the cast, so a finite long double beyond double's range, such as 1e308 * 10,
  // overflows too; 0 / 0 was already caught as NaN.
  if (std::isinf(stored)) return {Outcome::Kind::kOverflow};
  return Outcome::Value(stored);
}

long double Power(long double base, long double exponent) {
  return std::exp2(exponent * std::log2(base));
}

Outcome RaiseToPower(double x, double y) {
  if (y == 0) return Outcome::Value(1);
  if (x == 0) return y > 0 ? Outcome::Value(0) : Outcome{Outcome::Kind::kInvalidArgument};
  if (x > 0) return Store(Power(x, y));
  if (std::trunc(y) != y || std::fabs(y) >= 0x1p64) return {Outcome::Kind::kInvalidArgument};
  // log2 of a negative number is NaN, so the magnitude is raised and an odd exponent puts the sign
  // back: (-2)^3 gives 8, then -8.
  const long double power = Power(-static_cast<long double>(x), y);
  return Store(std::fmod(y, 2.0) != 0 ? -power : power);
}

// 10^n rounded once to long double, for 0 <= n <= 308: glibc's strtold rounds correctly.
long double PowerOfTen(int n) {
  static const std::array<long double, 309> powers = [] {
    std::array<long double, 309> table;
    for (int i = 0; i < 309; ++i)
      table[i] = std::strtold(("1E" + std::to_string(i)).c_str(), nullptr);
    return table;
  }();
  return powers[static_cast<std::size_t>(n)];
}

}  // namespace

Outcome X87OperatorOutcome(char op, double a, double b) {
  const long double x = a;
  const long double y = b;
  switch (op) {
    case '+':
      return Store(x + y);
    case '-':
      return Store(x - y);
    case '*':
      return Store(x * y);
    case '/':
      return Store(x / y);
    default:
      return RaiseToPower(a, b);
  }
}

Outcome X87EntryOutcome(std::string_view entry) {
  // The digits are talven's own scan: what is compared is the scaling.
  const DecimalDigits scan = ScanDecimalEntry(entry);
  if (scan.digits == 0) return Outcome::Value(0);
  const int power = scan.power;
  // Also keeps the index below inside the table, which ends at 10^308.
  if (power > 308) return {Outcome::Kind::kOverflow};
  long double value = static_cast<long double>(scan.digits);
  if (power >= 0) {
    value *= PowerOfTen(power);
  } else {
    // Divides because 10^-n has no exact binary form, while 10^n is exact in 64 bits up to 10^27.
    value /= PowerOfTen(-power);
  }
  // 2^1024 - 2^970: from here on the nearest double lies past the largest.
  if (value >= 0x3fffffffffffffp970L) return {Outcome::Kind::kOverflow};
  return Outcome::Value(static_cast<double>(value));
}

}  // namespace talven::testing
