// Writes the shared file of number cases with their expected bits to standard output: for
// + - * / and the entry reading as x86-64's x87 long double gives them (and talven must agree),
// for ^ as talven's correctly rounded steps give them. Run on x86-64 from the source tree:
//   build-test/tests/make_number_bits > number_bits.txt &&
//     tar -cJf tests/data/number_bits.tar.xz number_bits.txt && rm number_bits.txt
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/number_cases.h"
#include "tests/number_outcome.h"
#include "tests/x87_reference.h"

namespace talven::testing {
namespace {

constexpr int kCasesPerKind = 2000;

void Disagree(const std::string& what, const Outcome& actual, const Outcome& expected) {
  std::fprintf(stderr, "make_number_bits: %s: talven %s, x87 %s\n", what.c_str(),
               actual.Text().c_str(), expected.Text().c_str());
  std::exit(1);
}

void WriteOperators(NumberCases& cases, char op) {
  for (int i = 0; i < kCasesPerKind; ++i) {
    Operands o{};
    switch (op) {
      case '*':
        o = cases.Product();
        break;
      case '/':
        o = cases.Quotient();
        break;
      case '^':
        o = cases.Power();
        break;
      default:
        o = cases.Sum();
        break;
    }
    const std::string operands = BitsText(o.a) + " " + BitsText(o.b);
    const Outcome actual = OperatorOutcome(op, o.a, o.b);
    if (op != '^') {
      const Outcome expected = X87OperatorOutcome(op, o.a, o.b);
      if (actual != expected) Disagree(std::string(1, op) + " " + operands, actual, expected);
    }
    std::printf("%c %s %s\n", op, operands.c_str(), actual.Text().c_str());
  }
}

void WriteEntries(NumberCases& cases) {
  for (int i = 0; i < kCasesPerKind; ++i) {
    const std::string text = cases.Entry();
    const Outcome expected = X87EntryOutcome(text);
    const Outcome actual = EntryOutcome(text);
    if (actual != expected) Disagree("entry " + text, actual, expected);
    std::printf("entry %s %s\n", text.c_str(), expected.Text().c_str());
  }
}

}  // namespace
}  // namespace talven::testing

int main() {
  talven::testing::NumberCases cases(20250611);
  for (const char op : {'+', '-', '*', '/', '^'}) talven::testing::WriteOperators(cases, op);
  talven::testing::WriteEntries(cases);
}
