#include "terminal/cursor_moves.h"

#include <cstdlib>

namespace talven {
namespace {

// Moves this short are tried as repeated one-step moves.
constexpr int kMostSingleSteps = 4;
// The largest size_t, so that a real length always beats it. Nothing may be added to it: the sum
// would wrap round to a tiny length and win.
constexpr std::size_t kNoWay = static_cast<std::size_t>(-1);
// Parameterised moves are kept for every column and row a terminal may have.
constexpr int kMostKept = 1024;

}  // namespace

CursorMoves::CursorMoves(const TerminalCapabilities& capabilities)
    : capabilities_(capabilities),
      rightStep_(Expand(capabilities.rightStep)),
      leftStep_(Expand(capabilities.leftStep)),
      downStep_(Expand(capabilities.downStep)),
      upStep_(Expand(capabilities.upStep)),
      carriageReturn_(Expand(capabilities.carriageReturn)),
      shortestAddress_(Expand(capabilities.cursorAddress, 0, 0).size()),
      shortestRowAddress_(Expand(capabilities.rowAddress, 0).size()) {}

// The caches grow as far as the moves asked for: made whole at once they were
// 7000 strings, the largest single cost of starting up.
const std::string& CursorMoves::Cached(std::vector<std::string>& cache,
                                       const std::string& capability, int value) {
  static const std::string kNone;
  if (value < 0 || value >= kMostKept) return kNone;
  if (static_cast<std::size_t>(value) >= cache.size()) {
    cache.resize(static_cast<std::size_t>(value) + 1);
  }
  std::string& entry = cache[static_cast<std::size_t>(value)];
  if (entry.empty()) entry = Expand(capability, value);
  return entry;
}

const std::string& CursorMoves::EraseCharacters(int count) {
  return Cached(erases_, capabilities_.eraseCharacters, count);
}

const std::string& CursorMoves::ScrollRegion(int top, int bottom) {
  // Keys stay distinct while bottom is below 1024: (1, 0) is 1024 and (0, 23) is 23. References
  // into an unordered_map survive later insertions, so the returned string stays put.
  std::string& entry = regions_[top * kMostKept + bottom];
  if (entry.empty()) entry = Expand(capabilities_.scrollRegion, top, bottom);
  return entry;
}

const std::string& CursorMoves::Address(int row, int column) {
  std::string& entry = addresses_[row * kMostKept + column];
  if (entry.empty()) entry = Expand(capabilities_.cursorAddress, row, column);
  return entry;
}

// Moves are planned by their lengths, all of them kept strings, and only the
// shortest is written out: planning copies nothing. A move that comes out
// empty would leave the cursor where it was, so it never counts as a way.
CursorMoves::Along CursorMoves::PlanAlong(int from, int to) {
  Along best;
  if (from == to) return best;
  best.length = kNoWay;
  auto consider = [&best](Along::Way way, std::size_t length) {
    // Strictly shorter, so on a tie the way considered first stays.
    if (length > 0 && length < best.length) best = {way, length};
  };
  const int distance = std::abs(to - from);
  const std::string& step = to > from ? rightStep_ : leftStep_;
  if (!step.empty() && distance <= kMostSingleSteps) {
    // Three columns left with a one-byte backspace cost 3 bytes, against 4 for "ESC[3D".
    consider(Along::kSteps, step.size() * static_cast<std::size_t>(distance));
  }
  const std::string& relative = to > from ? capabilities_.right : capabilities_.left;
  if (!relative.empty()) {
    consider(Along::kRelative,
             Cached(to > from ? rightMoves_ : leftMoves_, relative, distance).size());
  }
  if (!capabilities_.columnAddress.empty()) {
    // Depends only on the target. From column 70 to 2, "ESC[3G" (counted from 1) is 4 bytes and
    // beats "ESC[68D" with 5.
    consider(Along::kColumn, Cached(columnMoves_, capabilities_.columnAddress, to).size());
  }
  // Back to the margin, then right again.
  if (to < from && !carriageReturn_.empty()) {
    if (to == 0) consider(Along::kReturn, carriageReturn_.size());
    if (to > 0 && !rightStep_.empty() && to <= kMostSingleSteps) {
      consider(Along::kReturnSteps,
               carriageReturn_.size() + rightStep_.size() * static_cast<std::size_t>(to));
    }
    if (to > 0 && !capabilities_.right.empty()) {
      const std::size_t move = Cached(rightMoves_, capabilities_.right, to).size();
      // Without this check an empty move would be priced as the carriage return alone, and the
      // cursor would end in column 0 instead of at `to`.
      if (move > 0) consider(Along::kReturnRelative, carriageReturn_.size() + move);
    }
  }
  return best;
}

// `from` and `to` must be the pair that `along` was planned for: they select the same entries that
// PlanAlong filled through Cached.
void CursorMoves::AppendAlong(std::string& out, int from, int to, Along along) {
  auto steps = [&out](const std::string& step, int count) {
    for (int i = 0; i < count; ++i) out += step;
  };
  const int distance = std::abs(to - from);
  switch (along.way) {
    case Along::kStay:
      break;
    case Along::kSteps:
      steps(to > from ? rightStep_ : leftStep_, distance);
      break;
    case Along::kRelative:
      out += to > from ? rightMoves_[distance] : leftMoves_[distance];
      break;
    case Along::kColumn:
      out += columnMoves_[to];
      break;
    case Along::kReturn:
      out += carriageReturn_;
      break;
    case Along::kReturnSteps:
      out += carriageReturn_;
      steps(rightStep_, to);
      break;
    case Along::kReturnRelative:
      out += carriageReturn_;
      out += rightMoves_[to];
      break;
  }
}

CursorMoves::Move CursorMoves::Plan(int fromRow, int fromColumn, int row, int column) {
  Move best;
  if (fromRow == row && fromColumn == column) return best;
  best.length = kNoWay;
  if (fromRow >= 0 && fromColumn >= 0) {
    best.along = PlanAlong(fromColumn, column);
    if (best.along.length != kNoWay) {
      if (fromRow == row) {
        best.way = Move::kAlong;
        best.length = best.along.length;
      } else {
        // Up or down by steps (line feeds only down to the row aimed at, so
        // nothing scrolls), by a relative move, or straight to the row; then along it.
        auto consider = [&best](Move::Way way, std::size_t length) {
          if (length > 0 && length + best.along.length < best.length) {
            best.way = way;
            best.length = length + best.along.length;
          }
        };
        const int distance = std::abs(row - fromRow);
        const std::string& step = row > fromRow ? downStep_ : upStep_;
        if (!step.empty() && distance <= kMostSingleSteps) {
          consider(row > fromRow ? Move::kDownSteps : Move::kUpSteps,
                   step.size() * static_cast<std::size_t>(distance));
        }
        const std::string& relative = row > fromRow ? capabilities_.down : capabilities_.up;
        if (!relative.empty()) {
          consider(row > fromRow ? Move::kDownBy : Move::kUpBy,
                   Cached(row > fromRow ? downMoves_ : upMoves_, relative, distance).size());
        }
        // Worked out only where it may be shorter: most row changes of a
        // frame are a line feed or two.
        if (!capabilities_.rowAddress.empty() &&
            shortestRowAddress_ + best.along.length < best.length) {
          consider(Move::kRow, Cached(rowMoves_, capabilities_.rowAddress, row).size());
        }
      }
    }
  }
  if (best.length > shortestAddress_) {
    const std::size_t length = Address(row, column).size();
    if (length <= best.length) {
      best.way = Move::kAddress;
      best.length = length;
    }
  }
  return best;
}

std::size_t CursorMoves::Length(int fromRow, int fromColumn, int row, int column) {
  return Plan(fromRow, fromColumn, row, column).length;
}

// Writes bytes only; the caller keeps track of where the cursor is now.
void CursorMoves::Append(std::string& out, int fromRow, int fromColumn, int row, int column) {
  const Move move = Plan(fromRow, fromColumn, row, column);
  switch (move.way) {
    case Move::kStay:
      return;
    case Move::kAlong:
      break;
    case Move::kDownSteps:
      for (int i = fromRow; i < row; ++i) out += downStep_;
      break;
    case Move::kUpSteps:
      for (int i = row; i < fromRow; ++i) out += upStep_;
      break;
    case Move::kDownBy:
      out += downMoves_[row - fromRow];
      break;
    case Move::kUpBy:
      out += upMoves_[fromRow - row];
      break;
    case Move::kRow:
      out += rowMoves_[row];
      break;
    case Move::kAddress:
      out += Address(row, column);
      // An address sets row and column together, so the part along the row must not follow it.
      return;
  }
  // The row is right by now. For a move straight up or down `along` is kStay and adds nothing.
  AppendAlong(out, fromColumn, column, move.along);
}

}  // namespace talven
