/*
 * Maps each kind of fault to a fixed text and lets code that does not know the type throw one.
 */
#include "calc/fault.h"

namespace talven {

const char* Fault::what() const noexcept {
  switch (kind_) {
    case FaultKind::kOverflow:
      return "overflow";
    case FaultKind::kInvalidArgument:
      return "invalid argument";
    case FaultKind::kOutOfRoom:
      return "out of room for text";
  }
  return "fault";
}

void RaiseInvalidArgument() {
  throw Fault(FaultKind::kInvalidArgument);
}

}  // namespace talven
