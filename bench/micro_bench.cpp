// Micro-benchmarks of what every key runs: the arithmetic, reading the entry,
// formatting the total, and a whole operator key on the in-memory console;
// and checking a tape file of a million lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "calc/arithmetic.h"
#include "calc/calc_state.h"
#include "calc/fault.h"
#include "calc/parse_entry.h"
#include "console/console_surface.h"
#include "keys/dispatch.h"
#include "tape/tape_record.h"
#include "tape/tape_replay.h"
#include "tests/memory_backend.h"
#include "view/face.h"
#include "view/number_format.h"

namespace talven::bench {
namespace {

// Operands that need every bit of the 64-bit significand: thirds, square roots, and their
// quotient; the powers include a whole one and a fractional one.
void BM_Operation(benchmark::State& state, double (*operation)(double, double), double a,
                  double b) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(operation(a, b));
  }
}
BENCHMARK_CAPTURE(BM_Operation, add, AddValues, 1.0 / 3.0, 1.4142135623730951);
BENCHMARK_CAPTURE(BM_Operation, subtract, SubtractValues, 1.0 / 3.0, 1.4142135623730951);
BENCHMARK_CAPTURE(BM_Operation, multiply, MultiplyValues, 1.0 / 3.0, 1.4142135623730951);
BENCHMARK_CAPTURE(BM_Operation, divide, DivideValues, 1.0 / 3.0, 1.4142135623730951);
BENCHMARK_CAPTURE(BM_Operation, power_whole, RaiseToPower, 10.0, 9.0);
BENCHMARK_CAPTURE(BM_Operation, power_fraction, RaiseToPower, 1.4142135623730951, 1.0 / 3.0);
BENCHMARK_CAPTURE(BM_Operation, power_negative_base, RaiseToPower, -3.0, 5.0);

void BM_ParseEntry(benchmark::State& state, const char* text, bool hex) {
  const std::string entry = text;
  for (auto _ : state) benchmark::DoNotOptimize(ParseEntry(entry, hex));
}
BENCHMARK_CAPTURE(BM_ParseEntry, digits8, "12345678", false);
BENCHMARK_CAPTURE(BM_ParseEntry, fraction, "3.14159265358979", false);
BENCHMARK_CAPTURE(BM_ParseEntry, exponent, "1.7976931348623157D308", false);
BENCHMARK_CAPTURE(BM_ParseEntry, hex, "7FFFFFFF", true);

void BM_FormatDecimal(benchmark::State& state, double value) {
  for (auto _ : state) benchmark::DoNotOptimize(FormatDecimal(value));
}
BENCHMARK_CAPTURE(BM_FormatDecimal, zero, 0.0);
BENCHMARK_CAPTURE(BM_FormatDecimal, integer, 12345678.0);
BENCHMARK_CAPTURE(BM_FormatDecimal, third, 1.0 / 3.0);
BENCHMARK_CAPTURE(BM_FormatDecimal, huge, 1.7976931348623157e308);
BENCHMARK_CAPTURE(BM_FormatDecimal, tiny, 4.9406564584124654e-324);

// A backend that never shows or waits: what the keys cost on the console alone.
class NullBackend : public ConsoleBackend {
 public:
  void Present(const ScreenModel&) override {}
  void ReadKeys(std::deque<std::string>&) override {}
  void WaitForInput() override {}
  void DiscardInput() override {}
  void Restore() noexcept override {}
};

// The terminal backend's ReadKeys before every console operation, without the
// read(): a clock reading and a comparison, as it did between reads.
class ClockCheckingBackend : public NullBackend {
 public:
  void ReadKeys(std::deque<std::string>&) override {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ >= std::chrono::milliseconds(1)) last_ = now;
    benchmark::DoNotOptimize(last_);
  }

 private:
  std::chrono::steady_clock::time_point last_{};
};

// As the terminal backend does now: the clock once in 32 calls.
class CountingBackend : public NullBackend {
 public:
  void ReadKeys(std::deque<std::string>&) override {
    if (++calls_ < 32) return;
    calls_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ >= std::chrono::milliseconds(1)) last_ = now;
    benchmark::DoNotOptimize(last_);
  }

 private:
  int calls_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

template <typename Backend>
void OperatorKey(benchmark::State& benchState) {
  Backend backend;
  ConsoleSurface console(backend, RaiseInvalidArgument);
  CalcState state;
  DrawFace(console);
  for (auto _ : benchState) {
    state.entryText = "12345678";
    state.numberTyped = true;
    DispatchKey(state, console, "+");
    // Space keeps the total from growing without end.
    DispatchKey(state, console, " ");
  }
}

void BM_OperatorKey_MemoryBackend(benchmark::State& state) {
  OperatorKey<testing::MemoryBackend>(state);
}
BENCHMARK(BM_OperatorKey_MemoryBackend);

// The dearest operator key: a pending ^ with a fractional power.
void BM_OperatorKey_Power_MemoryBackend(benchmark::State& benchState) {
  testing::MemoryBackend backend;
  ConsoleSurface console(backend, RaiseInvalidArgument);
  CalcState state;
  DrawFace(console);
  for (auto _ : benchState) {
    state.accumulator = 1.4142135623730951;
    state.pendingOperator = '^';
    state.entryText = "12.5";
    state.numberTyped = true;
    DispatchKey(state, console, "^");
  }
}
BENCHMARK(BM_OperatorKey_Power_MemoryBackend);

void BM_OperatorKey_NoBackend(benchmark::State& state) {
  OperatorKey<NullBackend>(state);
}
BENCHMARK(BM_OperatorKey_NoBackend);

void BM_OperatorKey_ClockCheckEveryOperation(benchmark::State& state) {
  OperatorKey<ClockCheckingBackend>(state);
}
BENCHMARK(BM_OperatorKey_ClockCheckEveryOperation);

void BM_OperatorKey_ClockCheckEvery32Operations(benchmark::State& state) {
  OperatorKey<CountingBackend>(state);
}
BENCHMARK(BM_OperatorKey_ClockCheckEvery32Operations);

void BM_DigitKey_MemoryBackend(benchmark::State& benchState) {
  testing::MemoryBackend backend;
  ConsoleSurface console(backend, RaiseInvalidArgument);
  CalcState state;
  DrawFace(console);
  for (auto _ : benchState) {
    state.entryText = "1234567";
    DispatchKey(state, console, "8");
  }
}
BENCHMARK(BM_DigitKey_MemoryBackend);

// What the terminal backend does first with every frame: find the cells
// that differ from the last frame, cell by cell, and as it does it, skipping
// the rows that are the same as bytes.
ScreenModel OneCellChanged() {
  ScreenModel model{};
  model[CellIndex(18, 63)].code = '1';
  return model;
}

void BM_CompareFramesByCell(benchmark::State& state) {
  const ScreenModel before{};
  const ScreenModel after = OneCellChanged();
  for (auto _ : state) {
    int changed = 0;
    for (int i = 0; i < kRows * kColumns; ++i) changed += after[i] != before[i] ? 1 : 0;
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_CompareFramesByCell);

void BM_CompareFramesByRow(benchmark::State& state) {
  const ScreenModel before{};
  const ScreenModel after = OneCellChanged();
  for (auto _ : state) {
    int changed = 0;
    for (int row = 0; row < kRows; ++row) {
      const int first = row * kColumns;
      if (std::memcmp(&after[first], &before[first], kColumns * sizeof(Cell)) == 0) continue;
      for (int i = first; i < first + kColumns; ++i) changed += after[i] != before[i] ? 1 : 0;
    }
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_CompareFramesByRow);

// A tape of a million lines as the calculator writes them: rounds of + - * /
// and =, so that the totals stay in range, each key's entry, total and the
// key that waits.
std::string MillionLineTape() {
  std::string text = HeaderRecord(std::tm{});
  CalcState state;
  constexpr char kKeys[] = {'+', '-', '*', '/', '='};
  long lines = 1;
  for (int i = 0; lines < 1000000; ++i) {
    state.entryText = std::to_string(100 + i % 900) + "." + std::to_string(i % 10);
    state.numberTyped = true;
    const OperatorStep step = ApplyOperator(state, kKeys[i % 5]);
    const std::string records = OperatorRecords(step, state);
    lines += std::count(records.begin(), records.end(), '\n');
    text += records;
  }
  return text;
}

// talven --check on it, without reading the file: the whole of it worked
// out and the corrected tape made.
void BM_CheckTape_MillionLines(benchmark::State& state) {
  static const std::string tape = MillionLineTape();
  for (auto _ : state) {
    const TapeCheck check = CheckTape(tape);
    if (check.verdict != TapeCheck::Verdict::kAgrees) state.SkipWithError("totals differ");
    benchmark::DoNotOptimize(check.corrected.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_CheckTape_MillionLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talven::bench

BENCHMARK_MAIN();
