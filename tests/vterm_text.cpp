/*
 * Reads part of one emulator row cell by cell and joins it as UTF-8, stopping at the screen's
 * right edge.
 */
#include "tests/vterm_text.h"

#include <algorithm>

#include "console/cp437.h"

namespace talven {

std::string VTermText(VTermScreen* screen, int columns, int row, int column, int length) {
  std::string out;
  for (int c = column - 1; c < std::min(columns, column - 1 + length); ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, c}, &cell);
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(out, cell.chars[i]);
    }
    // Steps over the second cell, which holds no character of its own.
    if (cell.width == 2) ++c;
  }
  return out;
}

}  // namespace talven
