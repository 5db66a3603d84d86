#include "view/number_format.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "calc/number_library.h"

#include "calc/fault.h"
#include "view/layout.h"

namespace talven {
namespace {

constexpr std::size_t kFieldWidth = layout::kFieldWidth;

// A GMP integer that frees itself. It converts to GMP's pointer types, so that it can be handed
// to GMP's functions as it stands.
class Integer {
 public:
  Integer() { mpz_init(value_); }
  explicit Integer(unsigned long value) { mpz_init_set_ui(value_, value); }
  Integer(const Integer&) = delete;
  Integer& operator=(const Integer&) = delete;
  ~Integer() { mpz_clear(value_); }

  operator mpz_ptr() { return value_; }
  operator mpz_srcptr() const { return value_; }

 private:
  mpz_t value_;
};

// The total shown is 0.digits * 10^k, digits having exactly `count` places.
struct Rounded {
  std::string digits;
  int k;
};

// |x| = m * 2^e rounded to `count` significant digits; k is a guess good to within one. The
// scaling is exact: floor(|x| * 10^(count - k)) with its remainder over the divisor.
Rounded RoundToDigits(double m, int e, int k, int count) {
  const Integer ten(10);
  Integer lowest;
  Integer beyond;
  mpz_pow_ui(lowest, ten, static_cast<unsigned long>(count - 1));
  mpz_pow_ui(beyond, ten, static_cast<unsigned long>(count));
  Integer numerator;
  Integer divisor;
  Integer power;
  Integer quotient;
  Integer remainder;
  for (;;) {
    const int s = count - k;
    mpz_set_d(numerator, m);  // exact: m is a whole number below 2^53
    mpz_set_ui(divisor, 1);
    // 10^s = 5^s * 2^s: the twos join the binary exponent.
    mpz_ui_pow_ui(power, 5, static_cast<unsigned long>(std::abs(s)));
    mpz_ptr fives = s >= 0 ? numerator : divisor;
    mpz_mul(fives, fives, power);
    const int binary = e + s;
    mpz_ptr twos = binary >= 0 ? numerator : divisor;
    mpz_mul_2exp(twos, twos, static_cast<mp_bitcnt_t>(std::abs(binary)));
    mpz_fdiv_qr(quotient, remainder, numerator, divisor);
    // Exactly 10^(k-1) <= |x| < 10^k when the quotient has `count` digits.
    if (mpz_cmp(quotient, beyond) >= 0) {
      ++k;
      continue;
    }
    if (mpz_cmp(quotient, lowest) < 0) {
      --k;
      continue;
    }
    // The digits go up when what lies beyond the last one, remainder / divisor, is at least
    // 1 - 922*10^16 / 2^64 of a unit (0.50018), so that an exact half rounds down. As a test
    // on integers: (divisor - remainder) * 2^64 <= 922 * 10^16 * divisor.
    mpz_sub(remainder, divisor, remainder);
    mpz_mul_2exp(remainder, remainder, 64);
    mpz_ui_pow_ui(power, 10, 16);
    mpz_mul_ui(power, power, 922);
    mpz_mul(divisor, divisor, power);
    if (mpz_cmp(remainder, divisor) <= 0) mpz_add_ui(quotient, quotient, 1);
    // Carrying into one more digit: the same rounding one place further left gives 10...0.
    if (mpz_cmp(quotient, beyond) == 0) {
      mpz_set(quotient, lowest);
      ++k;
    }
    char digits[24];  // mpz_get_str wants room for a digit more than there are, and a terminator
    mpz_get_str(digits, 10, quotient);
    return {digits, k};
  }
}

void AppendDigits(std::string& text, std::uint64_t value) {
  char buffer[20];
  int length = 0;
  do {
    buffer[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (length > 0) text += buffer[--length];
}

#if defined(__SIZEOF_INT128__)
// The same steps in 128-bit integers, where every value they take fits, as
// for every total from about 10^-10 to 10^25: none of GMP's code, which
// between two keys is mostly out of the processor's caches (some 15 us a
// total, against under one for these).
__extension__ using Wide = unsigned __int128;

bool Multiply(Wide& value, Wide by) {
  return !__builtin_mul_overflow(value, by, &value);
}

bool ShiftLeft(Wide& value, int places) {
  if (places == 0 || value == 0) return true;
  if (places >= 128 || (value >> (128 - places)) != 0) return false;
  value <<= places;
  return true;
}

bool Power(Wide base, int exponent, Wide& power) {
  power = 1;
  for (int i = 0; i < exponent; ++i) {
    if (!Multiply(power, base)) return false;
  }
  return true;
}

// RoundToDigits where nothing outgrows 128 bits; nothing when something would.
std::optional<Rounded> RoundToDigitsNarrowly(double m, int e, int k, int count) {
  Wide lowest = 0;
  Wide beyond = 0;
  if (!Power(10, count - 1, lowest) || !Power(10, count, beyond)) return std::nullopt;
  for (;;) {
    const int s = count - k;
    Wide numerator = static_cast<std::uint64_t>(m);  // exact: a whole number below 2^53
    Wide divisor = 1;
    Wide power = 0;
    if (!Power(5, std::abs(s), power)) return std::nullopt;
    if (!Multiply(s >= 0 ? numerator : divisor, power)) return std::nullopt;
    const int binary = e + s;
    if (!ShiftLeft(binary >= 0 ? numerator : divisor, std::abs(binary))) return std::nullopt;
    Wide quotient = numerator / divisor;
    Wide remainder = numerator - quotient * divisor;
    if (quotient >= beyond) {
      ++k;
      continue;
    }
    if (quotient < lowest) {
      --k;
      continue;
    }
    remainder = divisor - remainder;
    if (!ShiftLeft(remainder, 64)) return std::nullopt;
    if (!Multiply(divisor, Wide{922} * 10'000'000'000'000'000ull)) return std::nullopt;
    if (remainder <= divisor) ++quotient;
    if (quotient == beyond) {
      quotient = lowest;
      ++k;
    }
    Rounded rounded{{}, k};
    AppendDigits(rounded.digits, static_cast<std::uint64_t>(quotient));
    return rounded;
  }
}
#endif

// 128-bit integers where they suffice, GMP's otherwise: the same digits either way.
Rounded RoundToDigitsQuickly(double m, int e, int k, int count) {
#if defined(__SIZEOF_INT128__)
  if (auto rounded = RoundToDigitsNarrowly(m, e, k, count)) return *std::move(rounded);
#endif
  return RoundToDigits(m, e, k, count);
}

// Fixed form up to 16 places either side of the point, the "D" exponent form beyond.
void AppendForm(std::string& text, const Rounded& rounded) {
  std::string digits = rounded.digits;
  digits.erase(digits.find_last_not_of('0') + 1);
  const int n = static_cast<int>(digits.size());
  const int k = rounded.k;
  if (k <= 16 && k - n >= -16) {
    if (k >= n) {
      text += digits;
      text.append(static_cast<std::size_t>(k - n), '0');
    } else if (k > 0) {
      text.append(digits, 0, static_cast<std::size_t>(k));
      text += '.';
      text.append(digits, static_cast<std::size_t>(k));
    } else {
      text += '.';
      text.append(static_cast<std::size_t>(-k), '0');
      text += digits;
    }
    return;
  }
  text += digits[0];
  if (n > 1) {
    text += '.';
    text.append(digits, 1);
  }
  const int exponent = k - 1;
  text += 'D';
  text += exponent >= 0 ? '+' : '-';
  if (std::abs(exponent) < 10) text += '0';
  AppendDigits(text, static_cast<std::uint64_t>(std::abs(exponent)));
}

}  // namespace

std::string FormatDecimal(double x) {
  if (x == 0) return " 0";  // negative zero too
  const char sign = x < 0 ? '-' : ' ';
  const double magnitude = std::fabs(x);
  // |x| = m * 2^e with m a whole number below 2^53, straight from the bits (no libm: see
  // arithmetic.cpp), and 2^(binaryExponent - 1) <= |x| < 2^binaryExponent.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;  // a subnormal
  if (biased != 0) {
    significand |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  const double m = static_cast<double>(significand);
  const int binaryExponent = e + std::bit_width(significand);
  // magnitude lies in [2^(binaryExponent - 1), 2^binaryExponent): its decimal exponent from the
  // lower end is good to within one, which is all RoundToDigits needs (and no libm logarithm
  // has to be brought into the caches for it).
  constexpr double kLog10Of2 = 0.30102999566398120;
  const int k = static_cast<int>(std::floor((binaryExponent - 1) * kLog10Of2)) + 1;

  std::string text(1, sign);
  AppendForm(text, RoundToDigitsQuickly(m, e, k, 16));
  if (text.size() > kFieldWidth) {
    // Sixteen digits and a three-digit exponent would lose the exponent's last digit on the
    // result line: one digit fewer keeps the exponent whole.
    text.resize(1);
    AppendForm(text, RoundToDigitsQuickly(m, e, k, 15));
  }
  return text;
}

std::string FormatHex(double x) {
  // Exactly the values that round half to even into the signed 32-bit range.
  if (!(x >= -2147483648.5 && x < 2147483647.5)) throw Fault(FaultKind::kOverflow);
  double whole = std::trunc(x);
  const double rest = std::fabs(x - whole);  // exact
  if (rest > 0.5 || (rest == 0.5 && static_cast<std::int64_t>(whole) % 2 != 0)) {
    whole += std::copysign(1.0, x);
  }
  auto pattern = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole));

  char buffer[8];
  int length = 0;
  do {
    buffer[length++] = "0123456789ABCDEF"[pattern % 16];
    pattern /= 16;
  } while (pattern != 0);
  std::string text;
  while (length > 0) text += buffer[--length];
  return text;
}

}  // namespace talven
