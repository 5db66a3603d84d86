// What a libvterm screen shows, as UTF-8: shared by the terminal tests and
// the benchmark, which both judge the program by its effect on an emulator.
#pragma once

#include <string>

#include <vterm.h>

namespace talven {

// `length` cells of `row` from `column` (both 1-based) on a screen `columns`
// wide; an empty cell is a space, a wide character counts its two cells once.
std::string VTermText(VTermScreen* screen, int columns, int row, int column, int length);

}  // namespace talven
