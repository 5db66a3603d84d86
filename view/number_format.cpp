#include "view/number_format.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "console/fault.h"

namespace talven {
namespace {

constexpr std::size_t kFieldWidth = 22;

// A non-negative integer of fixed capacity, least significant limb first. Decimal scaling of
// any double needs at most about 930 bits here (the remainder test adds 64), so 1280 leave room.
class Natural {
 public:
  explicit Natural(std::uint64_t value) {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
    size_ = limbs_[1] != 0 ? 2 : 1;
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      carry += std::uint64_t{limbs_[i]} * factor;
      limbs_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
    Trim();
  }

  void MultiplyBy64(std::uint64_t factor) {
    Natural high = *this;
    high.MultiplyBy(static_cast<std::uint32_t>(factor >> 32));
    high.ShiftLeft(32);
    MultiplyBy(static_cast<std::uint32_t>(factor));
    Add(high);
  }

  void MultiplyByPowerOfFive(int n) {
    constexpr std::uint32_t kFiveToThe13 = 1220703125;  // the largest power of five in 32 bits
    for (; n >= 13; n -= 13) MultiplyBy(kFiveToThe13);
    std::uint32_t rest = 1;
    for (; n > 0; --n) rest *= 5;
    MultiplyBy(rest);
  }

  void ShiftLeft(int bits) {
    const int limbShift = bits / 32;
    const int bitShift = bits % 32;
    if (bitShift != 0) {
      std::uint32_t carry = 0;
      for (int i = 0; i < size_; ++i) {
        const std::uint32_t limb = limbs_[i];
        limbs_[i] = (limb << bitShift) | carry;
        carry = limb >> (32 - bitShift);
      }
      if (carry != 0) limbs_[size_++] = carry;
    }
    if (limbShift != 0) {
      for (int i = size_ - 1; i >= 0; --i) limbs_[i + limbShift] = limbs_[i];
      for (int i = 0; i < limbShift; ++i) limbs_[i] = 0;
      size_ += limbShift;
    }
    Trim();
  }

  void Add(const Natural& other) {
    std::uint64_t carry = 0;
    const int size = size_ > other.size_ ? size_ : other.size_;
    for (int i = 0; i < size; ++i) {
      carry += std::uint64_t{Limb(i)} + other.Limb(i);
      limbs_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    size_ = size;
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  // Requires *this >= other.
  void Subtract(const Natural& other) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      std::int64_t difference = std::int64_t{limbs_[i]} - other.Limb(i) - borrow;
      borrow = difference < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    Trim();
  }

  // Within a few parts in 2^64: good enough to estimate a quotient that is then corrected.
  long double Approximate() const {
    const int low = size_ > 3 ? size_ - 3 : 0;
    long double value = 0;
    for (int i = size_ - 1; i >= low; --i) value = value * 0x1p32L + limbs_[i];
    return std::ldexp(value, 32 * low);
  }

  friend int Compare(const Natural& a, const Natural& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  std::uint32_t Limb(int i) const { return i < size_ ? limbs_[i] : 0; }
  void Trim() {
    while (size_ > 1 && limbs_[size_ - 1] == 0) --size_;
  }

  std::array<std::uint32_t, 40> limbs_{};
  int size_ = 1;
};

// floor(m * 2^e * 10^s) exactly, with the remainder over the divisor that produced it.
struct ScaledQuotient {
  std::uint64_t quotient;
  Natural remainder;
  Natural divisor;
};

// Only called where the quotient has 15 to 18 digits, so it fits in 64 bits.
ScaledQuotient ScaleExactly(std::uint64_t m, int e, int s) {
  Natural numerator(m);
  Natural divisor(1);
  // 10^s = 5^s * 2^s: the twos join the binary exponent.
  (s >= 0 ? numerator : divisor).MultiplyByPowerOfFive(std::abs(s));
  const int binary = e + s;
  (binary >= 0 ? numerator : divisor).ShiftLeft(std::abs(binary));

  auto quotient =
      static_cast<std::uint64_t>(std::floor(numerator.Approximate() / divisor.Approximate()));
  Natural product = divisor;
  product.MultiplyBy64(quotient);
  while (Compare(product, numerator) > 0) {
    --quotient;
    product.Subtract(divisor);
  }
  Natural remainder = numerator;
  remainder.Subtract(product);
  while (Compare(remainder, divisor) >= 0) {
    ++quotient;
    remainder.Subtract(divisor);
  }
  return {quotient, remainder, divisor};
}

constexpr std::uint64_t PowerOfTen(int n) {
  std::uint64_t power = 1;
  for (; n > 0; --n) power *= 10;
  return power;
}

// The total shown is 0.digits * 10^k, digits having exactly `count` places.
struct Rounded {
  std::uint64_t digits;
  int k;
};

// The digits go up when what lies beyond the last one is at least 1 - 922*10^16 / 2^64
// of a unit (0.50018): an exact half rounds down. As an integer test on the remainder r
// over divisor q: r * 2^64 >= (2^64 - 922*10^16) * q.
constexpr std::uint64_t kRoundUpNumerator = 9226744073709551616u;  // 2^64 - 922*10^16

// |x| = m * 2^e rounded to `count` significant digits; k is a guess good to within one.
Rounded RoundToDigits(std::uint64_t m, int e, int k, int count) {
  const std::uint64_t lowest = PowerOfTen(count - 1);
  const std::uint64_t beyond = PowerOfTen(count);
  for (;;) {
    ScaledQuotient scaled = ScaleExactly(m, e, count - k);
    // Exactly 10^(k-1) <= |x| < 10^k when the quotient has `count` digits.
    if (scaled.quotient >= beyond) {
      ++k;
      continue;
    }
    if (scaled.quotient < lowest) {
      --k;
      continue;
    }
    scaled.remainder.ShiftLeft(64);
    scaled.divisor.MultiplyBy64(kRoundUpNumerator);
    const bool up = Compare(scaled.remainder, scaled.divisor) >= 0;
    const std::uint64_t digits = scaled.quotient + (up ? 1 : 0);
    // Carrying into one more digit: the same rounding one place further left gives 10...0.
    if (digits == beyond) return {lowest, k + 1};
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

// Fixed form up to 16 places either side of the point, the "D" exponent form beyond.
void AppendForm(std::string& text, Rounded rounded) {
  std::string digits;
  AppendDigits(digits, rounded.digits);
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
  int binaryExponent = 0;
  const double fraction = std::frexp(magnitude, &binaryExponent);
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int e = binaryExponent - 53;
  const int k = static_cast<int>(std::floor(std::log10(magnitude))) + 1;

  std::string text(1, sign);
  AppendForm(text, RoundToDigits(m, e, k, 16));
  if (text.size() > kFieldWidth) {
    // Sixteen digits and a three-digit exponent would lose the exponent's last digit on the
    // result line: one digit fewer keeps the exponent whole.
    text.resize(1);
    AppendForm(text, RoundToDigits(m, e, k, 15));
  }
  return text;
}

std::string FormatHex(double x) {
  // Exactly the values that round half to even into the signed 32-bit range.
  if (!(x >= -2147483648.5 && x < 2147483647.5)) throw Fault(FaultKind::kOverflow);
  double whole = std::trunc(x);
  const double rest = std::fabs(x - whole);  // exact
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += std::copysign(1.0, x);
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
