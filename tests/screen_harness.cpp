/*
 * Drives RunCalculator over scripted keys and tells from a ScriptExhausted exception whether the
 * program ended or still waits. Keys, tape and resume session must be set before Run. Afterwards
 * the state and console keep what the run left, and the text, colour and dump methods read the
 * console's model.
 */
#include "tests/screen_harness.h"

#include "app/run.h"
#include "tests/key_notation.h"

namespace talven::testing {

ScreenHarness::ScreenHarness(std::string_view keys) {
  backend_.TypeEach(ParseKeys(keys));
  // The result is dropped here; ended() still gives it.
  Run();
}

bool ScreenHarness::Run() {
  try {
    RunCalculator(state_, console_, tape_, resume_);
    ended_ = true;
  } catch (const ScriptExhausted&) {
    // Running out of keys is an expected outcome; other exceptions pass on to the test.
    ended_ = false;
  }
  return ended_;
}

std::string ScreenHarness::Text(int row, int first, int last) const {
  return ModelText(console_.model(), row, first, last);
}

std::string ScreenHarness::Row(int row) const {
  return Text(row, 1, kColumns);
}

::testing::AssertionResult SameScreen(const ScreenModel& got, const ScreenModel& expected) {
  const std::string rows = ScreenDifference(got, expected);
  if (rows.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rows that differ (text or colours):\n" << rows;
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
