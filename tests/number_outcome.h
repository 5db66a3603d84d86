// The outcome of a number operation as the bits of its double or the fault it raised, and the
// line format of the shared file of cases with their expected bits:
//   <operator> <a> <b> <outcome>   operator one of + - * / ^; a, b and a value outcome as the
//                                  16 hexadecimal digits of a double's bits
//   entry <text> <outcome>         the decimal reading of an entry (no spaces in it)
// where an outcome that is a fault reads "overflow" or "invalid".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talven::testing {

struct Outcome {
  enum class Kind { kValue, kOverflow, kInvalidArgument, kOtherFault };
  Kind kind = Kind::kValue;
  std::uint64_t bits = 0;

  static Outcome Value(double x);
  friend bool operator==(const Outcome&, const Outcome&) = default;
  // Sixteen hexadecimal digits, or "overflow", "invalid" or "fault".
  std::string Text() const;
};

std::string BitsText(double x);
// False when the text is not 16 hexadecimal digits.
bool ReadBits(std::string_view text, double& x);

// One of talven's operators, '+', '-', '*', '/' or '^', applied to a and b.
Outcome OperatorOutcome(char op, double a, double b);
// talven's decimal reading of an entry.
Outcome EntryOutcome(std::string_view text);

}  // namespace talven::testing
