// The 80x25 cell model that the console surface keeps and a backend presents.
#pragma once

#include <array>
#include <cstdint>

#include "console/colours.h"

namespace talven {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t code = 32;                        // CP437 character
  std::uint8_t foreground = colour::kLightGrey;  // 0-15, text-mode palette
  std::uint8_t background = colour::kBlack;      // 0-7

  friend bool operator==(const Cell&, const Cell&) = default;
};

// Cells row by row; row r, column c (both 1-based) is at (r - 1) * kColumns + (c - 1).
using ScreenModel = std::array<Cell, kRows * kColumns>;

inline constexpr int CellIndex(int row, int column) {
  return (row - 1) * kColumns + (column - 1);
}

}  // namespace talven
