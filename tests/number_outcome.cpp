/*
 * Runs one calculation or entry reading and turns its value or Fault into an Outcome. Both kinds
 * go through OutcomeOf as a lambda, so faults are mapped in one place. Values are held as their
 * 64-bit pattern, which keeps 0.0 and -0.0 apart, and BitsText and ReadBits carry that pattern to
 * and from text without rounding.
 */
#include "tests/number_outcome.h"

#include <bit>
#include <charconv>
#include <cstdio>

#include "calc/arithmetic.h"
#include "calc/fault.h"
#include "calc/parse_entry.h"

namespace talven::testing {
namespace {

template <typename Operation>
Outcome OutcomeOf(Operation operation) {
  try {
    return Outcome::Value(operation());
  } catch (const Fault& fault) {
    switch (fault.kind()) {
      case FaultKind::kOverflow:
        return {Outcome::Kind::kOverflow};
      case FaultKind::kInvalidArgument:
        return {Outcome::Kind::kInvalidArgument};
      default:
        return {Outcome::Kind::kOtherFault};
    }
  }
}

}  // namespace

Outcome Outcome::Value(double x) {
  return {Kind::kValue, std::bit_cast<std::uint64_t>(x)};
}

std::string Outcome::Text() const {
  switch (kind) {
    case Kind::kValue:
      return BitsText(std::bit_cast<double>(bits));
    case Kind::kOverflow:
      return "overflow";
    case Kind::kInvalidArgument:
      return "invalid";
    default:
      return "fault";
  }
}

std::string BitsText(double x) {
  // Sixteen hex digits and the terminating null: 1.0 gives 3ff0000000000000.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
  return text;
}

bool ReadBits(std::string_view text, double& x) {
  std::uint64_t bits = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
  // Leading zeros are required, and parsing must reach the end, so "3ff" or a trailing space
  // fails; x is then left unchanged.
  if (text.size() != 16 || error != std::errc() || end != text.data() + text.size()) return false;
  x = std::bit_cast<double>(bits);
  return true;
}

Outcome OperatorOutcome(char op, double a, double b) {
  return OutcomeOf([&] {
    switch (op) {
      case '+':
        return AddValues(a, b);
      case '-':
        return SubtractValues(a, b);
      case '*':
        return MultiplyValues(a, b);
      case '/':
        return DivideValues(a, b);
      // Any other character means the power, not an error.
      default:
        return RaiseToPower(a, b);
    }
  });
}

Outcome EntryOutcome(std::string_view text) {
  return OutcomeOf([&] { return ParseEntry(text, false); });
}

}  // namespace talven::testing
