#include "view/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <mpfr.h>

#include "calc/fault.h"

namespace talven {
namespace {

constexpr double kMax = std::numeric_limits<double>::max();

struct Shown {
  double x;
  const char* text;
};

TEST(FormatDecimalTest, Examples) {
  const Shown rows[] = {
      {0, " 0"},
      {-0.0, " 0"},
      {1, " 1"},
      {-1, "-1"},
      {0.5, " .5"},
      {-0.5, "-.5"},
      {1.5, " 1.5"},
      {1.0 / 3, " .3333333333333333"},
      {2.0 / 3, " .6666666666666666"},
      {10.0 / 3, " 3.333333333333333"},
      {100.0 / 3, " 33.33333333333334"},
      {0.1 + 0.2, " .3"},
      {123.456, " 123.456"},
      {-1234.5678, "-1234.5678"},
      {1e15, " 1000000000000000"},
      {0x1p53, " 9007199254740992"},
      {1e16, " 1D+16"},
      {1e17, " 1D+17"},
      {123456789012345678.0, " 1.234567890123457D+17"},
      {0.01, " .01"},
      {0.001, " .001"},
      {1e-5, " .00001"},
      {1e-16, " .0000000000000001"},
      {1.5e-16, " 1.5D-16"},
      {1e-17, " 1D-17"},
      {1e-99, " 1D-99"},
      {1e100, " 1D+100"},
      {1e300, " 1D+300"},
      {65539.0 / 131072, " .5000228881835937"},  // an exact half rounds down
      {0.25, " .25"},
      {6e99, " 6D+99"},
      {-27, "-27"},
      // Just past half a unit (0.50015) still rounds down; 0.50022 rounds up.
      {5.7508003197998665, " 5.750800319799866"},
      {3.0613045193028805, " 3.061304519302881"},
      // Doubles just below a power of ten, whose rounding carries into a new leading digit.
      {1e24, " 1D+24"},
      {1e-6, " .000001"},
      {1.2345678901234567e-99, " 1.234567890123457D-99"},  // 22 characters, 16 digits
      // Sixteen digits with a three-digit exponent would need 23 columns: 15 are shown.
      {0x1p400, " 2.58224987808691D+120"},
      {kMax, " 1.79769313486232D+308"},
      {-kMax, "-1.79769313486232D+308"},
      {std::numeric_limits<double>::min(), " 2.2250738585072D-308"},
      {std::numeric_limits<double>::denorm_min(), " 4.94065645841247D-324"},
      {9.999999999999996e-100, " 1D-99"},  // the 15-digit rounding carries too
  };
  for (const Shown& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FormatDecimal(row.x), row.text);
  }
}

TEST(FormatHexTest, Examples) {
  const Shown rows[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.4, "0"},
      {0.5, "0"},
      {-0.5, "0"},
      {1.5, "2"},
      {2.5, "2"},
      {3.5, "4"},
      {255, "FF"},
      {1000, "3E8"},
      {-1, "FFFFFFFF"},
      {-2.5, "FFFFFFFE"},
      {2147483646.5, "7FFFFFFE"},
      {2147483647, "7FFFFFFF"},
      {-2147483648.0, "80000000"},
      {-2147483648.5, "80000000"},
      {16, "10"},
  };
  for (const Shown& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FormatHex(row.x), row.text);
  }
}

TEST(FormatHexTest, OverflowFaults) {
  for (const double x :
       {2147483647.5, 2147483648.0, -2147483649.0, -2147483648.500001, 1e10, -kMax}) {
    SCOPED_TRACE(x);
    try {
      FormatHex(x);
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind(), FaultKind::kOverflow);
    }
  }
}

// Any finite double, subnormals included: 1 in 8 has the smallest binary exponent.
double RandomFinite(std::mt19937_64& random) {
  for (;;) {
    std::uint64_t bits = random();
    if (bits % 8 == 0) bits &= ~(std::uint64_t{0x7FF} << 52);
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) return x;
  }
}

struct Precise {
  Precise() { mpfr_init2(value, 200); }
  Precise(const Precise&) = delete;
  Precise& operator=(const Precise&) = delete;
  ~Precise() { mpfr_clear(value); }
  mpfr_t value;
};

// Checks one text against the rules of the decimal form and reads it back.
void CheckDecimal(double x) {
  const std::string text = FormatDecimal(x);
  SCOPED_TRACE(text);
  ASSERT_GE(text.size(), 2u);
  ASSERT_LE(text.size(), 22u);
  ASSERT_EQ(text[0], x < 0 ? '-' : ' ');
  if (x == 0) return;

  const std::size_t letter = text.find('D');
  const std::string mantissa = text.substr(1, letter == std::string::npos ? letter : letter - 1);
  const std::size_t point = mantissa.find('.');
  ASSERT_NE(mantissa.back(), '.');
  if (point != std::string::npos) {
    ASSERT_NE(mantissa.back(), '0');
  }
  ASSERT_NE(mantissa.front(), '0');

  // The shown value is 0.d1d2... * 10^k with d1 the first significant digit.
  int k = 0;
  int precision = 16;
  if (letter != std::string::npos) {
    ASSERT_TRUE(point == std::string::npos ? mantissa.size() == 1 : point == 1);
    const std::string exponent = text.substr(letter + 1);
    ASSERT_TRUE(exponent.size() == 3 || exponent.size() == 4);
    k = std::atoi(exponent.c_str()) + 1;
    const int n = static_cast<int>(mantissa.size()) - (point == std::string::npos ? 0 : 1);
    ASSERT_TRUE(k > 16 || k - n < -16);  // otherwise the fixed form applies
    // Fifteen or sixteen digits: check the weaker bound.
    if (exponent.size() == 4) precision = 15;
  } else {
    if (point == std::string::npos || point > 0) {
      k = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
    } else {
      k = -static_cast<int>(mantissa.find_first_not_of('0', 1) - 1);
    }
    // At most 16 places before the point and 16 after it.
    ASSERT_LE(k, 16);
    if (point != std::string::npos) {
      ASSERT_LE(mantissa.size() - point - 1, 16u);
    }
  }
  std::string readable = text;
  if (letter != std::string::npos) readable[letter] = 'E';
  // Rounding keeps the error within 0.50018 units of the last digit kept. Worked out with 200
  // bits, far more than a text or a double holds, so that it is the same on every machine.
  Precise shown;
  mpfr_strtofr(shown.value, readable.c_str(), nullptr, 10, MPFR_RNDN);
  Precise error;
  mpfr_sub_d(error.value, shown.value, x, MPFR_RNDN);
  mpfr_abs(error.value, error.value, MPFR_RNDN);
  Precise bound;
  mpfr_set_ui(bound.value, 10, MPFR_RNDN);
  mpfr_pow_si(bound.value, bound.value, k - precision, MPFR_RNDN);
  mpfr_mul_d(bound.value, bound.value, 0.50019, MPFR_RNDN);
  ASSERT_LE(mpfr_cmp(error.value, bound.value), 0);
}

void CheckHex(double x) {
  const double rounded = std::nearbyint(x);  // the default mode: half to even
  if (rounded < -2147483648.0 || rounded > 2147483647.0) {
    EXPECT_THROW(FormatHex(x), Fault) << x;
    return;
  }
  const std::string text = FormatHex(x);
  SCOPED_TRACE(text);
  ASSERT_GE(text.size(), 1u);
  ASSERT_LE(text.size(), 8u);
  ASSERT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  ASSERT_TRUE(text == "0" || text[0] != '0');
  const auto pattern = static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
  ASSERT_EQ(std::strtoul(text.c_str(), nullptr, 16), pattern) << x;
}

TEST(NumberFormatPropertyTest, DecimalTextsReadBackWithinTheirRounding) {
  std::mt19937_64 random(1987);
  for (int i = 0; i < 200000; ++i) {
    const double x = RandomFinite(random);
    CheckDecimal(x);
    if (HasFatalFailure()) return;
  }
}

TEST(NumberFormatPropertyTest, HexTextsAreTheRoundedPattern) {
  std::mt19937_64 random(1987);
  std::uniform_real_distribution<double> around32Bits(-0x1.2p32, 0x1.2p32);
  for (int i = 0; i < 200000; ++i) {
    double x = 0;
    switch (i % 4) {
      case 0:
        x = RandomFinite(random);
        break;
      case 1:
        x = around32Bits(random);
        break;
      case 2:  // halves, where the tie rule decides
        x = std::floor(around32Bits(random) / 2) + 0.5;
        break;
      default:
        x = std::ldexp(around32Bits(random), -static_cast<int>(random() % 40));
        break;
    }
    CheckHex(x);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace talven
