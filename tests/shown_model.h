// Whether a terminal shows a screen of the in-memory console: the one
// comparison of the end-to-end tests (text and colours) and the benchmark
// (text alone, to know an answer is complete).
#pragma once

#include <string>

#include "console/screen_model.h"
#include "tests/pty_process.h"

namespace talven {

enum class Looks { kTextOnly, kTextAndColours };

// Empty when the terminal shows the model's 80x25 cells in its middle (the
// spare rows and columns split evenly, the odd one below and to the right),
// and every cell around them blank on black (where the terminal has fewer
// rows or columns, as many of the model's first ones); otherwise the first
// cell that differs, and the screen, for a failure message.
std::string FirstDifference(const PtyProcess& pty, const ScreenModel& model,
                            Looks looks = Looks::kTextAndColours);
bool ShowsModel(const PtyProcess& pty, const ScreenModel& model,
                Looks looks = Looks::kTextAndColours);

}  // namespace talven
