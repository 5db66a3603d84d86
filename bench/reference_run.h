// What the calculator must show, worked out by its own code on the in-memory
// console: the benchmark knows an answer on the terminal is complete when the
// terminal shows the same screen.
#pragma once

#include <string>
#include <vector>

#include "console/screen_model.h"

namespace talven::bench {

// The screen at start-up, then after each key typed one at a time (so
// element i follows the i-th key). Keys are texts as the key poll returns them.
std::vector<ScreenModel> ScreensTypedOneByOne(const std::vector<std::string>& keys);

// The screen once all `keys` have arrived together and been dealt with.
ScreenModel ScreenAfterPaste(const std::vector<std::string>& keys);

// A paste of exactly `count` keys, digits, points and the operators + - * / =,
// whose total depends on every key and stays far from overflowing; `total`
// receives the result line it must leave, worked out with the calculator's
// pure reading and arithmetic rules alone.
std::vector<std::string> MakePaste(std::size_t count, std::string& total);

// A column of `count` figures as a terminal pastes it: each figure (one to
// seven digits, some with two decimals) followed by a CR.
std::string MakeFigureColumn(std::size_t count);

// The keys the key decoder makes of `bytes` pasted with the bracketed-paste
// markers around them, or without.
std::vector<std::string> ColumnKeys(const std::string& bytes, bool bracketed);

}  // namespace talven::bench
