// The in-memory console's screen read as text and colours, and compared: one
// reading for the screen tests, the benchmarks and the fuzzer. Needs no test
// framework, so that the fuzzer can use it as it stands.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/screen_model.h"
#include "tests/face_golden.h"

namespace talven::testing {

// `text` between two "|", so that a failure shows leading and trailing blanks.
std::string Edged(std::string_view text);

// Columns first..last of `row` in `model`, as UTF-8; or as the model's own CP437 bytes.
std::string ModelText(const ScreenModel& model, int row, int first, int last);
std::string ModelCodes(const ScreenModel& model, int row, int first, int last);
// Their colours as runs: "7/0x39 14/1x26 7/0x15".
std::string ModelColours(const ScreenModel& model, int row, int first, int last);
// Every row between "|" edges with its colours, for failure messages.
std::string DumpModel(const ScreenModel& model);

// Empty when the two screens are the same in every cell and colour;
// otherwise the rows that differ, side by side.
std::string ScreenDifference(const ScreenModel& got, const ScreenModel& expected);

// UTF-8 text of CP437 characters back to the CP437 bytes; a character
// outside CP437 becomes '?'.
std::string Utf8ToCp437(std::string_view text);

// Fills `model` with what a picture of rows and colour runs stands for;
// false when a row is not 80 columns of text and of runs.
bool ModelOfPicture(const std::array<GoldenRow, kRows>& picture, ScreenModel& model);

}  // namespace talven::testing
