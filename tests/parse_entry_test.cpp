/*
 * Checks how ParseEntry turns the text of an entry into a double, in decimal and in hexadecimal
 * mode. One table gives expected values, a second gives entries that must raise an overflow fault,
 * and a randomised test prints doubles as text and demands the same double back.
 */
#include "calc/parse_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "calc/fault.h"

namespace talven {
namespace {

struct Reading {
  std::string text;
  bool hexMode;
  double expected;
};

TEST(ParseEntryTest, ReadsEntries) {
  // 300 characters, of which only the first 255 are read: a 1 and 254 zeros, hence 1e254.
  const std::string oneAndZeros = "1" + std::string(299, '0');
  const std::string tinyFraction = "." + std::string(253, '0') + "1";  // exactly 255 characters
  // Decimal reading keeps 18 significant digits, so 1.00000000000000011102230246251566 is cut to
  // 1.00000000000000011 and gives 1, though the full text lies just past the midpoint to the next
  // double. In hexadecimal, leading zeros do not count; up to four digits are read as a signed
  // 16-bit number and five to eight as a signed 32-bit one, so FFFF is -1 but 10000 is 65536.
  const Reading readings[] = {
      {"", false, 0},
      {"5", false, 5},
      {"12.5", false, 12.5},
      {".5", false, 0.5},
      {"5.", false, 5},
      {".", false, 0},
      {"007", false, 7},
      {"1.2.3", false, 1.2},
      {"123456789012345678", false, 123456789012345680.0},
      {"1.00000000000000011102230246251566", false, 1},
      {oneAndZeros, false, 1e254},
      {"1E3", false, 1000},
      {"1e3", false, 1000},
      {"1D2", false, 100},
      {"1d2", false, 100},
      {"2E", false, 2},
      {"E5", false, 0},
      {"ABC", false, 0},
      {"A5", false, 0},
      {"..5", false, 0},
      {"2B", false, 2},
      {"1E5E3", false, 100000},
      {"1E308", false, 1e308},
      {"0.25E2", false, 25},
      {"12345678901234567890", false, 12345678901234567000.0},  // 19th digit onwards dropped
      {"0E99999", false, 0},
      {"000.000E400", false, 0},
      {tinyFraction, false, 1e-254},
      {"." + std::string(254, '0') + "1", false, 0},  // the digit is character 256
      {"17976931348623158E292", false, std::numeric_limits<double>::max()},
      {"", true, 0},
      {".", true, 0},
      {".5", true, 0},
      {"FF", true, 255},
      {"ff", true, 255},
      {"3E8", true, 1000},
      {"7FFF", true, 32767},
      {"8000", true, -32768},
      {"FFFF", true, -1},
      {"0FFFF", true, -1},
      {"10000", true, 65536},
      {"7FFFFFFF", true, 2147483647},
      {"80000000", true, -2147483648.0},
      {"FFFFFFFF", true, -1},
      {"000000000FFFFFFFF", true, -1},
      {"1.8", true, 1},
      {"12.5", true, 18},
      {"10", true, 16},
  };
  for (const Reading& reading : readings) {
    SCOPED_TRACE((reading.hexMode ? "hex \"" : "decimal \"") + reading.text + "\"");
    const double value = ParseEntry(reading.text, reading.hexMode);
    EXPECT_EQ(value, reading.expected);
    // Negative zero compares equal to 0, so the check above cannot tell them apart; only the sign
    // bit can.
    if (value == 0) {
      EXPECT_FALSE(std::signbit(value));  // never a negative zero
    }
  }
}

TEST(ParseEntryTest, OverflowFaults) {
  const Reading readings[] = {
      {"2E308", false, 0},
      {"1E999", false, 0},
      {"1D400", false, 0},
      {"1E32768", false, 0},
      {"179769313486231581E291", false, 0},  // just past 2^1024 - 2^970
      {"100000000", true, 0},
      {"123456789", true, 0},
  };
  for (const Reading& reading : readings) {
    SCOPED_TRACE(reading.text);
    try {
      ParseEntry(reading.text, reading.hexMode);
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind(), FaultKind::kOverflow);
    }
  }
}

// Seventeen correctly rounded significant digits always lead back to the same double, far
// enough from a tie that the extended-precision scaling must give it exactly.
TEST(ParseEntryTest, SeventeenDigitTextsReadBackExactly) {
  // The fixed seed gives the same 20000 values on each run, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    double x = 0;
    // Random bit patterns spread x over the whole range of exponents. Infinities and NaNs are
    // drawn again, and so are values below 1e-200: at 1e-200 the text has 217 decimal places, 219
    // characters in all, which fits both the buffer and the 255 characters that are read.
    do {
      const std::uint64_t bits = random() & ~(std::uint64_t{1} << 63);
      std::memcpy(&x, &bits, sizeof x);
    } while (!std::isfinite(x) || x < 1e-200);
    char text[300];
    // From 1 upwards the printed exponent has a '+', which the memmove relies on when it skips one
    // character; its extra 1 carries the terminating null along.
    if (x >= 1) {
      std::snprintf(text, sizeof text, "%.16e", x);  // d.ddddddddddddddddde+XXX
      char* letter = std::strchr(text, 'e');
      *letter = 'E';
      std::memmove(letter + 1, letter + 2, std::strlen(letter + 2) + 1);  // drop the '+'
    } else {
      // Enough places for at least 17 significant digits after the leading zeros: for 0.00123 the
      // logarithm rounds down to -3, giving 20 places, two of them zeros and 18 significant.
      const int places = 17 - static_cast<int>(std::floor(std::log10(x)));
      std::snprintf(text, sizeof text, "%.*f", places, x);
    }
    SCOPED_TRACE(text);
    ASSERT_EQ(ParseEntry(text, false), x);
  }
}

}  // namespace
}  // namespace talven
