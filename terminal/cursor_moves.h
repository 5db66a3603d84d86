// The shortest way to move the terminal's cursor from one cell to another:
// an address, a row or column address, relative moves, single steps,
// carriage return and line feed, whichever this terminal has and sends in
// the fewest bytes. Every string is worked out once and kept.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "terminal/capabilities.h"

namespace talven {

class CursorMoves {
 public:
  // Line feeds are taken to move straight down: the session turns output
  // processing off, so none becomes a carriage return and line feed.
  explicit CursorMoves(const TerminalCapabilities& capabilities);

  // Bytes to move from (fromRow, fromColumn) to (row, column), 0-based; from
  // anywhere when fromRow or fromColumn is negative (not known).
  std::size_t Length(int fromRow, int fromColumn, int row, int column);
  void Append(std::string& out, int fromRow, int fromColumn, int row, int column);

  // The bytes of a parameterised capability, kept by its parameters.
  const std::string& EraseCharacters(int count);
  const std::string& ScrollRegion(int top, int bottom);
  const std::string& Address(int row, int column);

 private:
  // A way along a row, and a move to a cell, with their lengths in bytes.
  struct Along {
    enum Way : unsigned char {
      kStay,
      kSteps,
      kRelative,
      kColumn,
      kReturn,
      kReturnSteps,
      kReturnRelative
    } way = kStay;
    std::size_t length = 0;
  };
  struct Move {
    enum Way : unsigned char {
      kStay,
      kAlong,
      kDownSteps,
      kUpSteps,
      kDownBy,
      kUpBy,
      kRow,
      kAddress
    } way = kStay;
    std::size_t length = 0;
    Along along;  // after kAlong, kDown and kRow
  };

  Along PlanAlong(int from, int to);
  Move Plan(int fromRow, int fromColumn, int row, int column);
  void AppendAlong(std::string& out, int from, int to, Along along);
  const std::string& Cached(std::vector<std::string>& cache, const std::string& capability,
                            int value);

  const TerminalCapabilities& capabilities_;
  std::string rightStep_, leftStep_, downStep_, upStep_, carriageReturn_;
  std::size_t shortestAddress_ = 0;     // no address is shorter than this
  std::size_t shortestRowAddress_ = 0;  // nor any row address than this
  std::vector<std::string> columnMoves_, rowMoves_, rightMoves_, leftMoves_, upMoves_, downMoves_,
      erases_;
  std::unordered_map<int, std::string> addresses_;  // by row * 1024 + column
  std::unordered_map<int, std::string> regions_;    // by top * 1024 + bottom
};

}  // namespace talven
