// The shared file of number cases, made on x86-64: every architecture must give the same bits.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/number_outcome.h"

namespace talven::testing {
namespace {

constexpr int kShownMismatches = 10;

// Replays each line of the file through the same outcome functions that wrote it, and compares the
// results as text.
TEST(NumberBitsTest, SameBitsAsOnX86) {
  std::ifstream file(TALVEN_NUMBER_BITS_FILE);
  ASSERT_TRUE(file) << "cannot read " << TALVEN_NUMBER_BITS_FILE;
  int cases = 0;
  int mismatches = 0;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    std::istringstream fields(line);
    std::string op;
    std::string first;
    std::string second;
    std::string expected;
    fields >> op >> first;
    // An entry has one operand, an operator two.
    if (op != "entry") fields >> second;
    fields >> expected;
    Outcome actual;
    double a = 0;
    double b = 0;
    if (op == "entry") {
      actual = EntryOutcome(first);
    } else {
      ASSERT_TRUE(op.size() == 1 && std::string("+-*/^").find(op[0]) != std::string::npos &&
                  ReadBits(first, a) && ReadBits(second, b))
          << "line " << number << ": " << line;
      actual = OperatorOutcome(op[0], a, b);
    }
    // A line cut short leaves this empty; stop rather than count it as a mismatch.
    ASSERT_FALSE(expected.empty()) << "line " << number << ": " << line;
    ++cases;
    // The counter rises for every mismatch, but only the first ten are printed.
    if (actual.Text() != expected && ++mismatches <= kShownMismatches) {
      ADD_FAILURE() << "line " << number << ": " << line << ": got " << actual.Text();
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << cases;
  // Five operators and the entries, 2000 cases each: 6 * 2000 = 12000. A truncated file fails
  // here.
  EXPECT_EQ(cases, 12000);
}

}  // namespace
}  // namespace talven::testing
