#include "calc/parse_entry.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "console/fault.h"

namespace talven {
namespace {

constexpr std::size_t kReadLimit = 255;
constexpr int kKeptDigits = 18;
constexpr int kExponentCap = 32767;
// Any mantissa with a significant digit is at least 1, so 10^309 and beyond always overflow.
constexpr int kLargestPower = 308;
// 2^1024 - 2^970: the smallest magnitude whose nearest double would lie past the largest.
constexpr long double kOverflowThreshold = 0x3fffffffffffffp970L;
constexpr int kMaxSignificantHexDigits = 8;

// 10^n rounded once to long double, ties to even (0 <= n <= 308). Built from the exact
// integer so that the reading rounds only where it multiplies or divides by it.
long double PowerOfTen(int n) {
  std::array<std::uint32_t, 33> limbs{1};  // 10^308 < 2^1024: 32 limbs suffice
  int size = 1;
  auto multiply = [&](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      carry += std::uint64_t{limbs[i]} * factor;
      limbs[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) limbs[size++] = static_cast<std::uint32_t>(carry);
  };
  for (; n >= 9; n -= 9) multiply(1000000000);
  std::uint32_t rest = 1;
  for (; n > 0; --n) rest *= 10;
  multiply(rest);

  auto bit = [&](int i) { return (limbs[i / 32] >> (i % 32)) & 1; };
  const int length = 32 * (size - 1) + std::bit_width(limbs[size - 1]);
  const int shift = length > 64 ? length - 64 : 0;
  std::uint64_t top = 0;
  int scale = shift;
  for (int i = length - 1; i >= shift; --i) top = (top << 1) | bit(i);
  if (shift > 0 && bit(shift - 1) != 0) {
    bool sticky = false;
    for (int i = 0; i < shift - 1 && !sticky; ++i) sticky = bit(i) != 0;
    if ((sticky || (top & 1) != 0) && ++top == 0) {
      top = std::uint64_t{1} << 63;  // rounded up to the next power of two
      ++scale;
    }
  }
  return std::ldexp(static_cast<long double>(top), scale);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

double ReadDecimal(std::string_view text) {
  std::uint64_t kept = 0;  // the first 18 significant digits
  int significant = 0;
  int scale = 0;  // the value is kept * 10^scale, before the exponent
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
      if (sawPoint) --scale;
    } else if (significant < kKeptDigits) {
      kept = kept * 10 + static_cast<std::uint64_t>(digit);
      ++significant;
      if (sawPoint) --scale;
    } else if (!sawPoint) {
      ++scale;  // dropped, but it still counts a place before the point
    }
  }
  // No significant digit means zero whatever the exponent, and never 0 times a huge power.
  if (kept == 0) return 0.0;

  int exponent = 0;
  if (i < text.size() && (text[i] == 'D' || text[i] == 'd' || text[i] == 'E' || text[i] == 'e')) {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
  }

  const int power = scale + exponent;
  if (power > kLargestPower) throw Fault(FaultKind::kOverflow);
  long double value = static_cast<long double>(kept);  // exact: below 10^18 < 2^64
  if (power >= 0) {
    value *= PowerOfTen(power);
  } else {
    value /= PowerOfTen(-power);
  }
  if (value >= kOverflowThreshold) throw Fault(FaultKind::kOverflow);
  return static_cast<double>(value);
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

double ReadHex(std::string_view text) {
  std::uint32_t value = 0;
  int significant = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    if (significant == 0 && digit == 0) continue;
    // A ninth significant digit would not fit in 32 bits.
    if (++significant > kMaxSignificantHexDigits) throw Fault(FaultKind::kOverflow);
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  // Up to FFFF the digits are a signed 16-bit integer, above it a signed 32-bit one.
  if (value <= 0xFFFF) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(value);
}

}  // namespace

double ParseEntry(std::string_view entryText, bool hexMode) {
  const std::string_view text = entryText.substr(0, kReadLimit);
  return hexMode ? ReadHex(text) : ReadDecimal(text);
}

}  // namespace talven
