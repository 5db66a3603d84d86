// The one exception type of the program: every run-time fault is thrown as a
// Fault where it arises and caught only at the top, which shows the fault screen.
#pragma once

#include <exception>

namespace talven {

enum class FaultKind {
  kOverflow,         // a value too large for a double or for a 32-bit integer
  kInvalidArgument,  // an impossible power, a position out of range, an over-long entry
  kOutOfRoom,        // no memory left for text
};

class Fault : public std::exception {
 public:
  explicit Fault(FaultKind kind) : kind_(kind) {}
  FaultKind kind() const { return kind_; }
  const char* what() const noexcept override;

 private:
  FaultKind kind_;
};

// The fault for an argument out of range, as a plain function for the
// console surface, which raises faults without knowing their type.
[[noreturn]] void RaiseInvalidArgument();

}  // namespace talven
