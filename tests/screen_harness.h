// Runs the whole calculator on the in-memory console and reads its screen.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "calc/calc_state.h"
#include "calc/fault.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"
#include "tape/tape_replay.h"
#include "tests/memory_backend.h"
#include "tests/screen_text.h"

namespace talven::testing {

// Every cell and colour the same; the rows that differ, side by side, where not.
::testing::AssertionResult SameScreen(const ScreenModel& got, const ScreenModel& expected);

class ScreenHarness {
 public:
  ScreenHarness() = default;
  // Types `keys` one at a time (key notation) and runs the program until it
  // ends or waits with no key left.
  explicit ScreenHarness(std::string_view keys);

  MemoryBackend& backend() { return backend_; }
  // The tape file that the next Run records to.
  void SetTape(TapeFile* tape) { tape_ = tape; }
  // The session that the next Run goes on from (kept by the caller).
  void SetResume(const ResumeSession* session) { resume_ = session; }
  // Runs the calculator from start-up. Returns true when the program ended
  // (quit or fault), false when it was left waiting for a key.
  bool Run();

  const CalcState& state() const { return state_; }
  const ConsoleSurface& console() const { return console_; }
  bool ended() const { return ended_; }

  // Row `row` as UTF-8; or columns first..last of it.
  std::string Row(int row) const;
  std::string Text(int row, int first, int last) const;
  // Colours of a row as runs: "7/0x39 14/1x26 7/0x15".
  std::string Colours(int row) const;
  std::string Colours(int row, int first, int last) const;
  // The whole screen with edges marked, for failure messages.
  std::string Dump() const;

 private:
  MemoryBackend backend_;
  ConsoleSurface console_{backend_, RaiseInvalidArgument};
  CalcState state_;
  TapeFile* tape_ = nullptr;
  const ResumeSession* resume_ = nullptr;
  bool ended_ = false;
};

}  // namespace talven::testing

namespace talven {
// How GoogleTest shows a screen that a comparison found wrong: its rows and
// colours, not 2000 cells of bytes.
void PrintTo(const ScreenModel& model, std::ostream* os);
}  // namespace talven
