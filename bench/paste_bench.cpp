// What a pasted line costs the calculator, from the terminal's bytes to the
// screen model and the tape: a column of 10,000 bare figures against 10,000
// lines of a bank statement (date, label, signed amount), which the grammar
// must read field by field. The terminal's share is the same for both (one
// tape line each), so it is left out.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "calc/paste_line.h"
#include "console/keys.h"
#include "terminal/key_decoder.h"
#include "tests/screen_harness.h"

namespace talven {
namespace {

constexpr int kLines = 10000;

std::string Amount(std::mt19937& random) {
  std::uniform_int_distribution<int> cents(1, 99999);
  const int value = cents(random);
  return std::to_string(value / 100) + "." + std::to_string(value % 100 / 10) +
         std::to_string(value % 10);
}

std::string BareColumn() {
  std::mt19937 random(20270102);
  std::string column;
  for (int i = 0; i < kLines; ++i) column += Amount(random) + "\r";
  return column;
}

std::string Statement() {
  std::mt19937 random(20270102);
  std::uniform_int_distribution<int> day(1, 28);
  std::uniform_int_distribution<int> sign(0, 3);
  const char* const labels[] = {"Groceries", "Card payment SHOP", "Salary", "Rent",
                                "Transfer to savings"};
  std::string column;
  for (int i = 0; i < kLines; ++i) {
    const int d = day(random);
    column += "2026-11-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "\t" +
              labels[i % 5] + "\t" + (sign(random) == 0 ? "" : "-") + Amount(random) + "\r";
  }
  return column;
}

// The bytes a terminal sends for the paste, in reads of 4096 as the input reader makes.
std::vector<std::string> Decoded(const std::string& text) {
  const std::string bytes = std::string(kPasteStartMarker) + text + std::string(kPasteEndMarker);
  KeyDecoder decoder;
  std::vector<std::string> keys;
  for (std::size_t at = 0; at < bytes.size(); at += 4096) {
    decoder.Feed(std::string_view(bytes).substr(at, 4096), KeyDecoder::Clock::time_point{}, keys);
  }
  return keys;
}

void Paste(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    testing::ScreenHarness screen;
    screen.backend().TypeAtOnce(Decoded(text));
    screen.Run();
    benchmark::DoNotOptimize(screen.state().accumulator);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_Paste_BareFigures(benchmark::State& state) {
  static const std::string column = BareColumn();
  Paste(state, column);
}
BENCHMARK(BM_Paste_BareFigures)->Unit(benchmark::kMillisecond);

void BM_Paste_BankStatement(benchmark::State& state) {
  static const std::string column = Statement();
  Paste(state, column);
}
BENCHMARK(BM_Paste_BankStatement)->Unit(benchmark::kMillisecond);

// The grammar alone, a line at a time.
void ReadLines(benchmark::State& state, const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\r', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (auto _ : state) {
    for (const std::string& line : lines) {
      benchmark::DoNotOptimize(ReadPastedLine(line, false, NumberMarks{}));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

void BM_ReadPastedLine_BareFigures(benchmark::State& state) {
  static const std::string column = BareColumn();
  ReadLines(state, column);
}
BENCHMARK(BM_ReadPastedLine_BareFigures)->Unit(benchmark::kMillisecond);

void BM_ReadPastedLine_BankStatement(benchmark::State& state) {
  static const std::string column = Statement();
  ReadLines(state, column);
}
BENCHMARK(BM_ReadPastedLine_BankStatement)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talven

BENCHMARK_MAIN();
