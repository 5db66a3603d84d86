/*
 * Works out each operation with the 64-bit significand of long double and narrows to double at the
 * end. Computed operator results pass through Store, which sorts them into values and faults. An
 * entry is gathered as an integer and a power of ten, then scaled by one multiplication or
 * division with a table value.
 */
#include "tests/x87_reference.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

static_assert(LDBL_MANT_DIG == 64, "the reference needs the x87 extended format");

namespace talven::testing {
namespace {

// Infinity is tested after narrowing, so a result that only long double can hold also overflows. 1
// / 0 gives kOverflow; 0 / 0 is a NaN and gives kInvalidArgument.
Outcome Store(long double result) {
  if (std::isnan(result)) return {Outcome::Kind::kInvalidArgument};
  const auto stored = static_cast<double>(result);
  if (std::isinf(stored)) return {Outcome::Kind::kOverflow};
  return Outcome::Value(stored);
}

long double Power(long double base, long double exponent) {
  return std::exp2(exponent * std::log2(base));
}

Outcome RaiseToPower(double x, double y) {
  // Tested before the zero base, so 0 ^ 0 is 1.
  if (y == 0) return Outcome::Value(1);
  if (x == 0) return y > 0 ? Outcome::Value(0) : Outcome{Outcome::Kind::kInvalidArgument};
  if (x > 0) return Store(Power(x, y));
  if (std::trunc(y) != y || std::fabs(y) >= 0x1p64) return {Outcome::Kind::kInvalidArgument};
  const long double power = Power(-static_cast<long double>(x), y);
  // For (-2) ^ 3, power is 8 and the odd exponent turns it into -8.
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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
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
  const std::string_view text = entry.substr(0, 255);
  std::uint64_t kept = 0;  // the first 18 significant digits
  int significant = 0;
  int scale = 0;
  bool sawPoint = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (sawPoint) break;
      sawPoint = true;
      continue;
    }
    if (!IsDigit(c)) break;
    const int digit = c - '0';
    if (significant == 0 && digit == 0) {
      // In 0.05 the zero after the point lowers scale to -1 and the 5 lowers it to -2, giving 5 /
      // 100.
      if (sawPoint) --scale;
    } else if (significant < 18) {
      kept = kept * 10 + static_cast<std::uint64_t>(digit);
      ++significant;
      if (sawPoint) --scale;
    } else if (!sawPoint) {
      // A dropped digit before the point still counts as a place; one after it changes nothing.
      ++scale;
    }
  }
  // Returning before the exponent is read keeps 0E999 a zero, not an overflow.
  if (kept == 0) return Outcome::Value(0);
  int exponent = 0;
  if (i < text.size() && (text[i] == 'D' || text[i] == 'd' || text[i] == 'E' || text[i] == 'e')) {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 32767) exponent = 32767;
    }
  }
  const int power = scale + exponent;
  if (power > 308) return {Outcome::Kind::kOverflow};
  long double value = static_cast<long double>(kept);
  if (power >= 0) {
    value *= PowerOfTen(power);
  } else {
    // At most 254 digits follow the point and exponent is never negative, so the index stays
    // inside the table.
    value /= PowerOfTen(-power);
  }
  // 2^1024 - 2^970: from here on the nearest double lies past the largest.
  if (value >= 0x3fffffffffffffp970L) return {Outcome::Kind::kOverflow};
  return Outcome::Value(static_cast<double>(value));
}

}  // namespace talven::testing
