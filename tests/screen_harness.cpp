#include "tests/screen_harness.h"

#include "app/run.h"
#include "console/cp437.h"
#include "tests/key_notation.h"

namespace talven::testing {

ScreenHarness::ScreenHarness(std::string_view keys) {
  backend_.TypeEach(ParseKeys(keys));
  Run();
}

bool ScreenHarness::Run() {
  try {
    RunCalculator(state_, console_, tape_, resume_);
    ended_ = true;
  } catch (const ScriptExhausted&) {
    ended_ = false;
  }
  return ended_;
}

std::string Edged(std::string_view text) {
  std::string edged = "|";
  edged.append(text);
  edged += '|';
  return edged;
}

std::string ModelText(const ScreenModel& model, int row, int first, int last) {
  std::string cp437;
  for (int column = first; column <= last; ++column) {
    cp437 += static_cast<char>(model[CellIndex(row, column)].code);
  }
  return Cp437ToUtf8(cp437);
}

std::string ScreenHarness::Text(int row, int first, int last) const {
  return ModelText(console_.model(), row, first, last);
}

std::string ScreenHarness::Row(int row) const {
  return Text(row, 1, kColumns);
}

std::string ModelColours(const ScreenModel& model, int row, int first, int last) {
  std::string runs;
  int count = 0;
  const Cell* previous = nullptr;
  const auto flush = [&] {
    if (previous == nullptr) return;
    if (!runs.empty()) runs += ' ';
    runs += std::to_string(previous->foreground) + "/" + std::to_string(previous->background) +
            "x" + std::to_string(count);
  };
  for (int column = first; column <= last; ++column) {
    const Cell& cell = model[CellIndex(row, column)];
    if (previous != nullptr && cell.foreground == previous->foreground &&
        cell.background == previous->background) {
      ++count;
      continue;
    }
    flush();
    previous = &cell;
    count = 1;
  }
  flush();
  return runs;
}

std::string DumpModel(const ScreenModel& model) {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (row < 10) text += ' ';
    text.append(std::to_string(row)).append(" ").append(Edged(ModelText(model, row, 1, kColumns)));
    text.append("  ").append(ModelColours(model, row, 1, kColumns)).append("\n");
  }
  return text;
}

std::string ScreenHarness::Colours(int row, int first, int last) const {
  return ModelColours(console_.model(), row, first, last);
}

std::string ScreenHarness::Colours(int row) const {
  return Colours(row, 1, kColumns);
}

std::string ScreenHarness::Dump() const {
  return DumpModel(console_.model());
}

}  // namespace talven::testing

namespace talven {

void PrintTo(const ScreenModel& model, std::ostream* os) {
  *os << "\n" << testing::DumpModel(model);
}

}  // namespace talven
