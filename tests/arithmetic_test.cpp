/*
 * Feeds pairs of doubles to the basic operations and to the power and holds each result to one
 * exact double, with no tolerance. One table covers ordinary values and the edges of rounding, a
 * second the operands that must end in a Fault of a given kind, a third the powers whose last bit
 * depends on how they are computed. Rows call the operation through a function pointer, so a new
 * case is a new row. The last test passes a power on to the number formatter.
 */
#include "calc/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "calc/fault.h"
#include "view/number_format.h"

namespace talven {
namespace {

// This is 2^1024 - 2^971, so one unit in its last place is 2^971. The rows near it follow from
// that: 2^969 is a quarter of a unit and leaves kMax as it is, while 2^970 is half a unit, and
// that tie goes to the even neighbour 2^1024, which is out of range.
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();

using Operation = double (*)(double, double);

struct Case {
  const char* name;
  Operation operation;
  double a;
  double b;
  double expected;
};

TEST(ArithmeticTest, Results) {
  // For a negative base the parity of the exponent gives the sign. Doubles from 2^63 up to 2^64
  // lie 2048 apart, so 2^64 - 2048 is the largest below 2^64; it is even and gives 1, while 2^53 -
  // 1 is odd and gives -1. 2^-1080 is less than half of the smallest subnormal, 2^-1074, and
  // becomes 0.
  const Case cases[] = {
      {"2 + 3", AddValues, 2, 3, 5},
      {"12 + 3", AddValues, 12, 3, 15},
      {"60 - 10", SubtractValues, 60, 10, 50},
      {"15 * 4", MultiplyValues, 15, 4, 60},
      {"6 * 0", MultiplyValues, 6, 0, 0},
      {"6 / 2", DivideValues, 6, 2, 3},
      {"6 / 1e-99", DivideValues, 6, DivideByZeroSubstitute, 6e99},
      {"5 / 1e-99", DivideValues, 5, DivideByZeroSubstitute, 5e99},
      {"0 / 1e-99", DivideValues, 0, DivideByZeroSubstitute, 0},
      {"6e99 / 2", DivideValues, 6e99, 2, 3e99},
      {"5 - 8", SubtractValues, 5, 8, -3},
      // The extended sum 1 + 2^-53 + 2^-105 rounds to 1 + 2^-53, then to even: 1. A plain
      // double sum would give 1 + 2^-52.
      {"1 + (2^-53 + 2^-105)", AddValues, 1, 0x1.0000000000001p-53, 1},
      {"max + less than half a unit", AddValues, kMax, 0x1p969, kMax},
      // The exact product 1 + 2^-20 + 2^-33 + 2^-50 + 2^-53 + 2^-70 loses 2^-70 at 64 bits and
      // is then a tie, to even: rounded once, it would go up by 2^-52.
      {"(1 + 2^-20) * (1 + 2^-33 + 2^-50)", MultiplyValues, 1 + 0x1p-20, 1 + 0x1p-33 + 0x1p-50,
       1 + 0x1p-20 + 0x1p-33 + 0x1p-50},
      {"underflow to a subnormal", MultiplyValues, 0x1p-1000, 0x1p-60, 0x1p-1060},
      {"underflow to zero", MultiplyValues, 1e-300, 1e-300, 0},
      {"subnormal quotient", DivideValues, kSmallestSubnormal, 2, 0},  // a tie, to even
      {"0 ^ 0", RaiseToPower, 0, 0, 1},
      {"-0 ^ -0", RaiseToPower, -0.0, -0.0, 1},
      {"-3 ^ 0", RaiseToPower, -3, 0, 1},
      {"6 ^ 0", RaiseToPower, 6, 0, 1},
      {"0 ^ 2", RaiseToPower, 0, 2, 0},
      {"-0 ^ 3", RaiseToPower, -0.0, 3, 0},
      {"2 ^ 10", RaiseToPower, 2, 10, 1024},
      {"9 ^ 0.5", RaiseToPower, 9, 0.5, 3},
      {"4 ^ -0.5", RaiseToPower, 4, -0.5, 0.5},
      {"2 ^ -1074", RaiseToPower, 2, -1074, kSmallestSubnormal},
      {"2 ^ -1080", RaiseToPower, 2, -1080, 0},
      {"-3 ^ 3", RaiseToPower, -3, 3, -27},
      {"-2 ^ 2", RaiseToPower, -2, 2, 4},
      {"-2 ^ -1", RaiseToPower, -2, -1, -0.5},
      {"-1 ^ (2^53 - 1)", RaiseToPower, -1, 0x1p53 - 1, -1},
      {"-1 ^ (largest whole below 2^64)", RaiseToPower, -1, 0x1p64 - 2048, 1},
      {"-0.5 ^ 2^63", RaiseToPower, -0.5, 0x1p63, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double result = c.operation(c.a, c.b);
    // Compared with ==, under which 0 and -0 are equal: the row for -0 ^ 3 accepts either zero.
    EXPECT_EQ(result, c.expected);
  }
}

TEST(ArithmeticTest, Faults) {
  struct FaultCase {
    const char* name;
    Operation operation;
    double a;
    double b;
    FaultKind kind;
  };
  // With a negative base, 2^63 still counts as a whole exponent, so -2 overflows; 2^64 is an
  // invalid argument, even for -1, whose power would fit. Overflow is one kind for both signs:
  // -1e210 / 1e-99 would be -1e309, beyond -1.8e308.
  const FaultCase cases[] = {
      {"1e300 / 1e-99", DivideValues, 1e300, DivideByZeroSubstitute, FaultKind::kOverflow},
      {"-1e210 / 1e-99", DivideValues, -1e210, DivideByZeroSubstitute, FaultKind::kOverflow},
      {"max + max", AddValues, kMax, kMax, FaultKind::kOverflow},
      {"max + half a unit, a tie to even", AddValues, kMax, 0x1p970, FaultKind::kOverflow},
      {"-max - max", SubtractValues, -kMax, kMax, FaultKind::kOverflow},
      {"max * 2", MultiplyValues, kMax, 2, FaultKind::kOverflow},
      {"999 ^ 999", RaiseToPower, 999, 999, FaultKind::kOverflow},
      {"-999 ^ 999", RaiseToPower, -999, 999, FaultKind::kOverflow},
      {"-2 ^ 2^63", RaiseToPower, -2, 0x1p63, FaultKind::kOverflow},
      {"0 ^ -1", RaiseToPower, 0, -1, FaultKind::kInvalidArgument},
      {"0 ^ -32768", RaiseToPower, 0, -32768, FaultKind::kInvalidArgument},
      {"-3 ^ 0.5", RaiseToPower, -3, 0.5, FaultKind::kInvalidArgument},
      {"-2 ^ 2^64", RaiseToPower, -2, 0x1p64, FaultKind::kInvalidArgument},
      {"-1 ^ -2^64", RaiseToPower, -1, -0x1p64, FaultKind::kInvalidArgument},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.operation(c.a, c.b);
      // Reached when the operation returns a value. The failure does not end the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind(), c.kind);
    }
  }
}

// 2^(y log2 x) with log2, the product and 2^ each correctly rounded to a 64-bit significand,
// then to the double: the same on every machine. Where the x87's own log2 and exp2 gave
// another result the row says so.
TEST(ArithmeticTest, Powers) {
  // The double 1.0 / 3 is slightly below a third, which leaves 27 to that power about 1.8e-16
  // short of 3. That is less than half the spacing of doubles there, 2.2e-16, so the result rounds
  // to 3.
  const Case cases[] = {
      {"10 ^ 9", RaiseToPower, 10, 9, 1e9},
      {"3 ^ 5", RaiseToPower, 3, 5, 243},
      {"10 ^ 22", RaiseToPower, 10, 22, 1e22},
      {"10 ^ 300", RaiseToPower, 10, 300, 0x1.7e43c8800759cp+996},  // 1e300 is ...59b
      {"10 ^ 308", RaiseToPower, 10, 308, 1e308},
      {"10 ^ -308, subnormal", RaiseToPower, 10, -308, 0x0.730d67819e8d2p-1022},
      {"2 ^ 0.5", RaiseToPower, 2, 0.5, 0x1.6a09e667f3bcdp+0},
      {"27 ^ (1/3)", RaiseToPower, 27, 1.0 / 3, 3},
      {"2 ^ 1023", RaiseToPower, 2, 1023, 0x1p1023},
      {"0.5 ^ 1074", RaiseToPower, 0.5, 1074, kSmallestSubnormal},
      {"-10 ^ 15", RaiseToPower, -10, 15, -1e15},
      {"23 ^ 32 (x87: ...819)", RaiseToPower, 23, 32, 0x1.afbaa794cc81ap+144},
      {"22 ^ 7.25 (x87: ...52c)", RaiseToPower, 22, 7.25, 0x1.41fdd9653f52dp+32},
      {"5.3 ^ 20 (x87: ...c1d)", RaiseToPower, 5.3, 20, 0x1.162cb67fc0c1ep+48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.operation(c.a, c.b), c.expected);
  }
}

// What the result line shows after 1 0 ^ 3 0 0 =, even if the power is a unit off.
TEST(ArithmeticTest, TenToThe300Shows) {
  EXPECT_EQ(FormatDecimal(RaiseToPower(10, 300)), " 1D+300");
}

}  // namespace
}  // namespace talven
