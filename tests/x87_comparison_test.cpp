// talven's portable arithmetic against the x87 long double it replaces, over millions of random
// cases of the kinds where rounding decides: bit for bit for + - * / and the entry reading. The
// power was the x87's own log2 and exp2 and is now correctly rounded at each step: it may differ
// by one unit in the last place, and rarely does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "tests/number_cases.h"
#include "tests/number_outcome.h"
#include "tests/x87_reference.h"

namespace talven::testing {
namespace {

constexpr int kCasesPerOperator = 1'000'000;
constexpr int kEntries = 1'000'000;
constexpr int kPowers = 200'000;
constexpr int kShownMismatches = 10;

Operands Draw(NumberCases& cases, char op) {
  switch (op) {
    case '*':
      return cases.Product();
    case '/':
      return cases.Quotient();
    default:
      return cases.Sum();
  }
}

class X87ComparisonTest : public ::testing::TestWithParam<char> {};

TEST_P(X87ComparisonTest, MatchesBitForBit) {
  const char op = GetParam();
  NumberCases cases(20250611 + static_cast<unsigned char>(op));
  int mismatches = 0;
  for (int i = 0; i < kCasesPerOperator; ++i) {
    const Operands o = Draw(cases, op);
    const Outcome expected = X87OperatorOutcome(op, o.a, o.b);
    const Outcome actual = OperatorOutcome(op, o.a, o.b);
    if (actual == expected) continue;
    if (++mismatches <= kShownMismatches) {
      ADD_FAILURE() << BitsText(o.a) << " " << op << " " << BitsText(o.b) << " (" << o.a << " "
                    << op << " " << o.b << "): " << actual.Text() << ", x87 " << expected.Text();
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << kCasesPerOperator;
}

INSTANTIATE_TEST_SUITE_P(Operators, X87ComparisonTest, ::testing::Values('+', '-', '*', '/'),
                         [](const ::testing::TestParamInfo<char>& info) {
                           switch (info.param) {
                             case '+':
                               return std::string("Add");
                             case '-':
                               return std::string("Subtract");
                             case '*':
                               return std::string("Multiply");
                             default:
                               return std::string("Divide");
                           }
                         });

TEST(X87EntryComparisonTest, ReadsBitForBit) {
  NumberCases cases(19870611);
  int mismatches = 0;
  for (int i = 0; i < kEntries; ++i) {
    const std::string text = cases.Entry();
    const Outcome expected = X87EntryOutcome(text);
    const Outcome actual = EntryOutcome(text);
    if (actual == expected) continue;
    if (++mismatches <= kShownMismatches) {
      ADD_FAILURE() << "\"" << text << "\": " << actual.Text() << ", x87 " << expected.Text();
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << kEntries;
}

// The figures of everyday sums, whose results are mostly exact (and where
// they are, no MPFR is used): whole numbers, money, quarters, chained
// totals, and the entries that type them. Bit for bit as on the x87.
TEST(X87EverydayComparisonTest, WholeNumbersAndDecimalsBitForBit) {
  std::mt19937_64 random(20250116);
  auto figure = [&random]() -> double {
    std::uniform_int_distribution<int> kind(0, 4);
    std::uniform_int_distribution<long long> whole(0, 999'999'999);
    std::uniform_int_distribution<int> small(0, 9999);
    const double sign = random() % 4 == 0 ? -1.0 : 1.0;
    switch (kind(random)) {
      case 0:
        return sign * static_cast<double>(whole(random));
      case 1:
        return sign * small(random) / 100.0;  // money, mostly inexact in binary
      case 2:
        return sign * small(random) / 4.0;  // quarters, exact
      case 3:
        return sign * static_cast<double>(small(random) % 10);
      default:
        return sign * static_cast<double>(whole(random)) * 1024.0;
    }
  };
  int mismatches = 0;
  double total = 0;
  for (int i = 0; i < kEntries / 5; ++i) {
    const char op = "+-*/"[i % 4];
    const double a = i % 3 == 0 ? total : figure();
    double b = figure();
    if (op == '/' && b == 0) b = 1;
    const Outcome expected = X87OperatorOutcome(op, a, b);
    const Outcome actual = OperatorOutcome(op, a, b);
    if (expected.kind == Outcome::Kind::kValue) std::memcpy(&total, &expected.bits, sizeof total);
    if (!std::isfinite(total) || std::fabs(total) > 1e30) total = 0;
    if (actual == expected) continue;
    if (++mismatches <= kShownMismatches) {
      ADD_FAILURE() << BitsText(a) << " " << op << " " << BitsText(b) << " (" << a << " " << op
                    << " " << b << "): " << actual.Text() << ", x87 " << expected.Text();
    }
  }
  std::uniform_int_distribution<int> places(0, 4);
  std::uniform_int_distribution<long long> digits(0, 99'999'999'999LL);
  for (int i = 0; i < kEntries / 5; ++i) {
    std::string text = std::to_string(digits(random));
    const int point = places(random);
    if (point > 0 && static_cast<int>(text.size()) > point) {
      text.insert(text.size() - static_cast<std::size_t>(point), ".");
    }
    const Outcome expected = X87EntryOutcome(text);
    const Outcome actual = EntryOutcome(text);
    if (actual == expected) continue;
    if (++mismatches <= kShownMismatches) {
      ADD_FAILURE() << "\"" << text << "\": " << actual.Text() << ", x87 " << expected.Text();
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// One unit in the last place apart: neighbouring bit patterns of the same sign, or the largest
// double against an overflow.
bool Neighbours(const Outcome& a, const Outcome& b) {
  const auto largest = Outcome::Value(1.7976931348623157e308);
  const auto smallest = Outcome::Value(-1.7976931348623157e308);
  const auto overflow = Outcome{Outcome::Kind::kOverflow};
  if ((a == overflow && (b == largest || b == smallest)) ||
      (b == overflow && (a == largest || a == smallest))) {
    return true;
  }
  if (a.kind != Outcome::Kind::kValue || b.kind != Outcome::Kind::kValue) return false;
  if ((a.bits >> 63) != (b.bits >> 63)) return false;
  return a.bits - b.bits == 1 || b.bits - a.bits == 1;
}

TEST(X87PowerComparisonTest, DiffersRarelyAndByOneUnitAtMost) {
  NumberCases cases(4711);
  int changed = 0;
  int shown = 0;
  for (int i = 0; i < kPowers; ++i) {
    const Operands o = cases.Power();
    const Outcome before = X87OperatorOutcome('^', o.a, o.b);
    const Outcome now = OperatorOutcome('^', o.a, o.b);
    if (now == before) continue;
    ++changed;
    if (!Neighbours(now, before) && ++shown <= kShownMismatches) {
      ADD_FAILURE() << BitsText(o.a) << " ^ " << BitsText(o.b) << " (" << o.a << " ^ " << o.b
                    << "): " << now.Text() << ", x87 " << before.Text();
    }
  }
  std::printf("x87 comparison: %d of %d powers differ by one unit in the last place\n", changed,
              kPowers);
  EXPECT_EQ(shown, 0);
  EXPECT_LT(changed, kPowers / 100);
}

}  // namespace
}  // namespace talven::testing
