#include <gtest/gtest.h>

#include <string>

#include "calc/fault.h"
#include "tests/face_golden.h"
#include "tests/key_notation.h"
#include "tests/screen_harness.h"
#include "view/fault_screen.h"

namespace talven::testing {
namespace {

const std::string kMessage = "OverFlow...  Press Enter to quit.";

bool ScreenIsCleared(const ScreenModel& model) {
  for (const Cell& cell : model) {
    if (cell != Cell{32, 7, 0}) return false;
  }
  return true;
}

TEST(FaultScreenTest, EveryFaultShowsTheMessageOverTheFaceAndWaits) {
  const char* const cases[] = {
      "999^999=",      // power too large
      "10^300/0=",     // 1e300 / 1e-99
      "5-8=^.5=",      // negative base, fractional exponent
      "0^HFFFF+",      // 0 to a negative power (FFFF reads as -1)
      "H1E999H+",      // decimal reading too large
      "H7FFFFFFF+1+",  // total too large for the hexadecimal display
      "H123456789+",   // hexadecimal entry of more than 32 bits
  };
  for (const char* keys : cases) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(std::string(keys) + "x");
    EXPECT_TRUE(screen.ended()) << "any key ends the wait";
    EXPECT_TRUE(screen.console().faultActive());
    const auto& frames = screen.backend().frames();
    ASSERT_GE(frames.size(), 2u);
    const ScreenModel& waiting = frames.end()[-2];  // shown while it waited; the last is the end
    EXPECT_EQ(ModelText(waiting, 1, 1, 33), kMessage);
    EXPECT_EQ(waiting[CellIndex(1, 1)], (Cell{'O', 15, 4}));
    EXPECT_EQ(waiting[CellIndex(1, 33)], (Cell{'.', 15, 4}));
    EXPECT_EQ(waiting[CellIndex(1, 34)], (Cell{' ', 7, 0}));
    EXPECT_NE(ModelText(waiting, 1, 48, 54), "       ") << "the indicator stays";
    EXPECT_EQ(ModelText(waiting, 2, 40, 65), "╔═══   TALVEN 1.0    ════╗") << "the face stays";
    EXPECT_TRUE(ScreenIsCleared(screen.console().model()));
    EXPECT_EQ(screen.backend().restores(), 1);
  }
}

TEST(FaultScreenTest, ResultLineIsUnchangedWhenTheHexDisplayFaults) {
  ScreenHarness screen("H7FFFFFFF+1+");
  ASSERT_FALSE(screen.ended());
  EXPECT_EQ(screen.Text(20, 42, 63), std::string(14, ' ') + "7FFFFFFF");
  EXPECT_EQ(screen.Text(18, 41, 41), "+") << "the mark was written before the total";
  EXPECT_EQ(screen.Text(18, 63, 63), "1") << "the tape did not advance";
}

TEST(FaultScreenTest, AnyKeyEndsTheWait) {
  for (const char* key : {"<Enter>", "5", "<Esc>", "<BS>", "<Ctrl-C>", "<Up>", "<F2>"}) {
    SCOPED_TRACE(key);
    ScreenHarness screen(std::string("999^999=") + key);
    EXPECT_TRUE(screen.ended());
  }
}

// Keys typed ahead of the fault belonged to the abandoned work: they are
// dropped once the message is shown, and only a key pressed after it ends the wait.
TEST(FaultScreenTest, KeysTypedAheadOfTheFaultLeaveTheMessageUp) {
  ScreenHarness screen;
  screen.backend().TypeAtOnce(ParseKeys("999^999=7+1q"));
  screen.backend().TypeEach({"x"});
  EXPECT_TRUE(screen.Run());
  EXPECT_EQ(screen.backend().discards(), 1);
  EXPECT_EQ(screen.backend().waits(), 2) << "the fault screen waited for the x";
  const auto& frames = screen.backend().frames();
  ASSERT_GE(frames.size(), 2u);
  const ScreenModel& waiting = frames.end()[-2];
  EXPECT_EQ(ModelText(waiting, 1, 1, 33), kMessage);
  EXPECT_EQ(ModelText(waiting, 18, 42, 63), std::string(19, ' ') + "999") << "no 7 typed after";
  EXPECT_TRUE(ScreenIsCleared(screen.console().model()));
}

TEST(FaultScreenTest, ConsoleFaultsReachTheSameScreen) {
  MemoryBackend backend;
  ConsoleSurface console(backend, RaiseInvalidArgument);
  console.ArmFaultTrap(ShowFaultScreen);
  backend.TypeEach({"x"});
  try {
    console.SetCursor(26, 1);
  } catch (const Fault&) {
    console.DeliverFault();
  }
  EXPECT_TRUE(console.faultActive());
  ASSERT_GE(backend.frames().size(), 1u);
  EXPECT_EQ(ModelText(backend.frames().front(), 1, 1, 33), kMessage);
  EXPECT_TRUE(ScreenIsCleared(console.model()));
}

}  // namespace
}  // namespace talven::testing
