#include "tests/number_cases.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include <mpfr.h>

namespace talven::testing {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 52;

// 2^1024 - 2^970, where a reading starts to overflow.
constexpr std::string_view kOverflowLimitDigits = "179769313486231580793728971405303415079934132";

// m * 2^exponent: exact, unless it is subnormal or zero or beyond the largest double.
double Scaled(std::uint64_t m, int exponent) {
  return std::ldexp(static_cast<double>(m), exponent);
}

std::uint64_t LowBits(int count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The inverse of an odd number modulo 2^64, by Newton's iteration: each step doubles the
// number of correct low bits, and a is its own inverse to three bits.
std::uint64_t InverseOfOdd(std::uint64_t a) {
  std::uint64_t inverse = a;
  for (int i = 0; i < 5; ++i) inverse *= 2 - a * inverse;
  return inverse;
}

int BitLength(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(value));
}

bool BothFinite(Operands operands) {
  return std::isfinite(operands.a) && std::isfinite(operands.b);
}

}  // namespace

std::uint64_t NumberCases::Bits(int count) {
  return count == 0 ? 0 : random_() >> (64 - count);
}

int NumberCases::Between(int low, int high) {
  return low + static_cast<int>(random_() % static_cast<std::uint64_t>(high - low + 1));
}

double NumberCases::Sign() {
  return Bits(1) != 0 ? -1.0 : 1.0;
}

double NumberCases::AnyFinite() {
  for (;;) {
    std::uint64_t bits = random_();
    if (Bits(3) == 0) bits &= 0x800fffffffffffff;  // subnormal, far more often than 1 in 2048
    const auto x = std::bit_cast<double>(bits);
    if (std::isfinite(x)) return x;
  }
}

std::uint64_t NumberCases::Significand() {
  switch (Between(0, 3)) {
    case 0:  // a few bits: exact products and quotients, and long runs of zeros
      return kTopBit | (std::uint64_t{1} << Between(0, 51)) | Bits(Between(0, 8));
    case 1:  // long runs of ones
      return LowBits(53) ^ (std::uint64_t{1} << Between(0, 51)) ^ Bits(Between(0, 8));
    default:
      return kTopBit | Bits(52);
  }
}

Operands NumberCases::Sum() {
  for (;;) {
    Operands o{};
    switch (Between(0, 3)) {
      case 0:
        o = {AnyFinite(), AnyFinite()};
        break;
      case 1: {  // close magnitudes: the smaller one's bits reach past both rounding points
        const int e = Between(-1022, 1023);
        o = {Sign() * Scaled(Significand(), e - 52),
             Sign() * Scaled(Significand(), e - 52 - Between(0, 70))};
        break;
      }
      case 2: {
        // Half a unit of a's last place, give or take a little: the sum lies on or next to a
        // midpoint between two doubles, and on or next to one of the 64-bit significand, 2^-12
        // of a unit away. It may carry into the binade above or fall into the one below.
        const int e = Between(-1022 + 53, 1023);
        std::uint64_t m = Significand();
        if (Bits(3) == 0) m = LowBits(53) ^ Bits(2);
        if (Bits(3) == 0) m = kTopBit | Bits(2);
        const double half =
            0.5 + Between(-1, 1) * 0x1p-12 + Between(-3, 3) * std::ldexp(1.0, -12 - Between(0, 40));
        o = {Sign() * Scaled(m, e - 52), Sign() * std::ldexp(half, e - 52)};
        break;
      }
      default: {  // nearly cancelling
        const int e = Between(-1022, 1023);
        const std::uint64_t m = Significand();
        const double sign = Sign();
        o = {sign * Scaled(m, e - 52), -sign * Scaled(m ^ Bits(3), e - 52 - Between(0, 1))};
        break;
      }
    }
    if (Bits(1) != 0) std::swap(o.a, o.b);
    if (BothFinite(o)) return o;
  }
}

// The product's last `low` bits made a chosen pattern, next to half of 2^low (a midpoint) or
// next to 0 (nearly exact): with a odd, b's last `low` bits follow modulo 2^low. Placed where
// those bits are the ones a subnormal result drops, or anywhere in the normal range, which
// puts them at the double's or the 64-bit significand's rounding point when low is right.
Operands NumberCases::NearMidpointProduct() {
  for (;;) {
    const std::uint64_t a = Significand() | 1;
    // Half the time the double's rounding point (52 or 53 bits of a 105- or 106-bit product)
    // or the 64-bit significand's (41 or 42).
    constexpr int kRoundingPoints[] = {41, 42, 52, 53};
    const int low = Bits(1) != 0 ? Between(1, 53) : kRoundingPoints[Bits(2)];
    const std::uint64_t half = std::uint64_t{1} << (low - 1);
    const auto small = static_cast<std::uint64_t>(Between(-3, 3));
    std::uint64_t pattern = 0;
    switch (Between(0, 2)) {
      case 0:
        pattern = half + small;
        break;
      case 1:
        pattern = half + small * (std::uint64_t{1} << Between(0, low - 1));
        break;
      default:
        pattern = small;
        break;
    }
    const std::uint64_t bLow = (pattern * InverseOfOdd(a)) & LowBits(low);
    const std::uint64_t b = (Significand() & ~LowBits(low)) | bLow;
    if (b >> 52 != 1) continue;  // only when all 53 bits were solved for
    const int length = BitLength(Wide{a} * b);
    const int shift = low - (length - 53);  // a subnormal with `shift` bits fewer drops `low`
    const int top =
        shift >= 0 && shift <= 52 && Bits(1) != 0 ? -1022 - shift : Between(-1022, 1023);
    const int total = top - (length - 1);  // the exponent of the product's last bit
    const int ea = total / 2;
    return {Sign() * Scaled(a, ea), Sign() * Scaled(b, total - ea)};
  }
}

// a / b next to m / 2^t, with m odd and one bit longer than the result: a midpoint between
// two doubles (or subnormals). b's last t bits are solved for so that m * b - r is a multiple
// of 2^t for a small r, and a = (m * b - r) / 2^t. Then a / b = (m - r / b) / 2^t, exactly the
// midpoint for r = 0 and within 2^-11 of a unit of m otherwise, close enough for the 64-bit
// significand to round onto it.
Operands NumberCases::NearMidpointQuotient() {
  for (;;) {
    const int shift = Bits(1) != 0 ? 0 : Between(1, 52);  // bits fewer of a subnormal result
    const int t = 54 - shift;
    const std::uint64_t m = (std::uint64_t{1} << (t - 1)) | Bits(t - 1) | 1;
    const auto r = static_cast<std::int64_t>(Bits(Between(0, 41))) * (Bits(1) != 0 ? 1 : -1);
    const std::uint64_t bLow = (static_cast<std::uint64_t>(r) * InverseOfOdd(m)) & LowBits(t);
    const std::uint64_t b = t >= 53 ? bLow : (Significand() & ~LowBits(t)) | bLow;
    if (b >> 52 != 1) continue;
    Wide numerator = Wide{m} * b;
    numerator = r >= 0 ? numerator - static_cast<Wide>(r) : numerator + static_cast<Wide>(-r);
    const Wide a = numerator >> t;
    if (a >> 52 != 1) continue;
    // The unit of m: 2^-1075 for a subnormal result, anywhere in the normal range otherwise.
    const int unit = shift > 0 ? -1075 : Between(-1075, 970);
    const int difference = unit + t;  // of the exponents of a's and b's last bits
    const int ea = difference / 2;
    return {Sign() * Scaled(static_cast<std::uint64_t>(a), ea),
            Sign() * Scaled(b, ea - difference)};
  }
}

Operands NumberCases::Product() {
  return ProductOrQuotient(false);
}

Operands NumberCases::Quotient() {
  return ProductOrQuotient(true);
}

Operands NumberCases::ProductOrQuotient(bool quotient) {
  for (;;) {
    Operands o{};
    switch (Between(0, 2)) {
      case 0:
        o = {AnyFinite(), AnyFinite()};
        break;
      case 1: {  // the result anywhere from below the smallest subnormal to past the largest
        const int top = Between(-1130, 1030);
        const int ea = Between(std::max(-1022, top - 1023), std::min(1023, top + 1022));
        const int eb = quotient ? ea - top : top - ea;
        o = {Sign() * Scaled(Significand(), ea - 52), Sign() * Scaled(Significand(), eb - 52)};
        break;
      }
      default:
        o = quotient ? NearMidpointQuotient() : NearMidpointProduct();
        break;
    }
    if (BothFinite(o) && (!quotient || o.b != 0)) return o;
  }
}

Operands NumberCases::Power() {
  for (;;) {
    Operands o{};
    switch (Between(0, 5)) {
      case 0: {  // any positive base, the result from past the largest double to below the least
        const double x = std::fabs(AnyFinite());
        const double t = std::ldexp(static_cast<double>(Bits(53)), -53) * 2150 - 1100;
        o = {x, x == 1 ? t : t / std::log2(x)};
        break;
      }
      case 1:  // whole powers of whole numbers and of powers of ten
        o = {Bits(1) != 0 ? Between(2, 1000) : std::pow(10.0, Between(1, 22)),
             static_cast<double>(Between(-400, 400))};
        break;
      case 2:  // bases near 1, exponents of every size
        o = {Scaled(Significand(), -52 - Between(0, 1)),
             Sign() * Scaled(Significand(), Between(-60, 40) - 52)};
        break;
      case 3:  // roots, and fractions as powers
        o = {Scaled(Significand(), Between(-100, 100) - 52),
             Between(-9, 9) / static_cast<double>(Between(1, 9))};
        break;
      case 4: {  // negative bases: whole exponents, and the faults of others
        o.a = Bits(1) != 0 ? -Between(2, 100) : -Scaled(Significand(), Between(-20, 20) - 52);
        switch (Between(0, 3)) {
          case 0:
            o.b = Between(-300, 300) + 0.5;
            break;
          case 1:
            o.b = Sign() * std::ldexp(1.0, Between(60, 70));
            break;
          default:
            o.b = Between(-300, 300);
            break;
        }
        break;
      }
      default:  // zero bases and zero exponents
        o = {Bits(1) != 0 ? 0.0 : -0.0, AnyFinite()};
        if (Bits(1) != 0) o = {AnyFinite(), Bits(1) != 0 ? 0.0 : -0.0};
        break;
    }
    if (BothFinite(o)) return o;
  }
}

std::string NumberCases::Digits(int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + Between(i == 0 ? 1 : 0, 9));
  return digits;
}

// The digits of a midpoint, between two doubles or between two values of the 64-bit
// significand, cut after 16 to 24 significant digits, the last moved by up to one.
std::string NumberCases::NearMidpointEntry() {
  const int bits = Bits(1) != 0 ? 53 : 64;
  // From about 1e-230, which a fraction of 255 characters still reaches, to the largest double.
  const int exponent = Between(-764, 1023);
  mpfr_t midpoint;
  mpfr_init2(midpoint, 65);
  mpfr_set_d(midpoint, Scaled(Significand(), exponent - 52), MPFR_RNDN);
  if (bits == 64) mpfr_add_d(midpoint, midpoint, Scaled(Bits(11), exponent - 63), MPFR_RNDN);
  mpfr_add_d(midpoint, midpoint, std::ldexp(1.0, exponent - bits), MPFR_RNDN);  // exact
  const int count = Between(16, 24);
  char buffer[32];
  mpfr_exp_t point = 0;
  mpfr_get_str(buffer, &point, 10, static_cast<std::size_t>(count), midpoint, MPFR_RNDZ);
  mpfr_clear(midpoint);
  std::string digits = buffer;
  char& last = digits.back();
  last = static_cast<char>(std::clamp(last + Between(-1, 1), int{'0'}, int{'9'}));
  if (point <= 0) return "." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (point < count) return digits.insert(static_cast<std::size_t>(point), ".");
  return digits + (Bits(1) != 0 ? "E" : "D") + std::to_string(point - count);
}

// The first 15 to 25 digits of 2^1024 - 2^970, the last moved by up to one, with the point
// anywhere among them.
std::string NumberCases::NearOverflowEntry() {
  const int count = Between(15, 25);
  std::string digits(kOverflowLimitDigits.substr(0, static_cast<std::size_t>(count)));
  char& last = digits.back();
  last = static_cast<char>(std::clamp(last + Between(-1, 1), int{'0'}, int{'9'}));
  const int point = Between(1, count);
  if (point < count) digits.insert(static_cast<std::size_t>(point), ".");
  return digits + "E" + std::to_string(309 - point);
}

// Texts at and past the 255 characters that are read.
std::string NumberCases::LongEntry() {
  switch (Between(0, 2)) {
    case 0:
      return "." + std::string(static_cast<std::size_t>(Between(200, 254)), '0') +
             Digits(Between(1, 30));
    case 1: {
      std::string digits = Digits(Between(240, 300));
      if (Bits(1) != 0) digits.insert(static_cast<std::size_t>(Between(1, 239)), ".");
      return digits;
    }
    default:
      return Digits(Between(18, 30)) +
             std::string(static_cast<std::size_t>(Between(200, 260)), '0');
  }
}

std::string NumberCases::Entry() {
  switch (Between(0, 4)) {
    case 2:
      return NearMidpointEntry();
    case 3:
      return Bits(1) != 0 ? NearOverflowEntry() : LongEntry();
    case 4: {  // 18 digits and more with an exponent: the reading keeps 18
      return Digits(Between(18, 25)) + "E" + std::to_string(Between(0, 300));
    }
    default: {  // digits, a point, an exponent letter and digits, and something after
      std::string text(static_cast<std::size_t>(Between(0, 3)), '0');
      std::string digits = Digits(Between(1, 25));
      const int point = Between(-1, static_cast<int>(digits.size()));
      if (point >= 0) digits.insert(static_cast<std::size_t>(point), ".");
      text += digits;
      if (Bits(1) != 0) {
        text += "DEde"[Bits(2)];
        if (Bits(4) != 0)
          text += std::to_string(Bits(4) == 0 ? Between(0, 40000) : Between(0, 330));
      }
      if (Bits(3) == 0) {
        constexpr std::string_view kAfter[] = {"E5", "B", ".7", "A1", "5"};
        text += kAfter[Between(0, 4)];
      }
      return text;
    }
  }
}

}  // namespace talven::testing
