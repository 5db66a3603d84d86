// Random operands and entries of the kinds where rounding decides, for comparing the arithmetic
// with the x87 reference and for making the shared file of cases. Built on x86-64 only.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace talven::testing {

struct Operands {
  double a;
  double b;
};

// Each call draws one case of a kind picked at random. For the four operators: operands across
// every magnitude, subnormals included, and exact results built to lie on or next to a midpoint
// of the 64-bit significand or of the double, also where the result is subnormal. For the power:
// results across the whole range of doubles, whole powers, roots and negative bases. For entries:
// up to 25 digits with points and exponents, texts next to a midpoint between two doubles, at
// the overflow limit and at the 255-character limit.
class NumberCases {
 public:
  explicit NumberCases(std::uint64_t seed) : random_(seed) {}

  Operands Sum();  // for - as well: a difference is a sum with one sign turned
  Operands Product();
  Operands Quotient();  // never a zero divisor
  Operands Power();
  std::string Entry();

 private:
  std::uint64_t Bits(int count);   // count random bits, 0 <= count <= 64
  int Between(int low, int high);  // both included
  double Sign();
  double AnyFinite();
  std::uint64_t Significand();  // 53 bits, the top one set
  Operands ProductOrQuotient(bool quotient);
  Operands NearMidpointProduct();
  Operands NearMidpointQuotient();
  std::string Digits(int count);
  std::string NearMidpointEntry();
  std::string NearOverflowEntry();
  std::string LongEntry();

  std::mt19937_64 random_;
};

}  // namespace talven::testing
