/*
 * Runs the program's key loop on scripted keys and checks what it leaves behind. Keys given to the
 * harness's constructor have been handled by the time it returns; the type-ahead test queues its
 * keys first and calls Run() itself. Effects are read from the program state, the screen rows and
 * the backend's counters.
 */
#include <gtest/gtest.h>

#include "tests/face_golden.h"
#include "tests/key_notation.h"
#include "tests/screen_harness.h"

namespace talven::testing {
namespace {

bool ScreenIsCleared(const ScreenHarness& screen) {
  for (const Cell& cell : screen.console().model()) {
    if (cell != Cell{32, 7, 0}) return false;
  }
  return true;
}

TEST(KeyLoopTest, QuitKeysClearTheScreenAndEnd) {
  for (const char* keys : {"<Esc>", "q", "Q", "12+3q", "12<Esc>", "H<F1>9Q"}) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(keys);
    EXPECT_TRUE(screen.ended());
    EXPECT_TRUE(ScreenIsCleared(screen)) << screen.Dump();
    EXPECT_TRUE(screen.state().quitRequested);
    EXPECT_EQ(screen.backend().restores(), 1);
    // The last frame presented must be the cleared one, not a frame from before the clearing.
    EXPECT_EQ(screen.backend().presented(), screen.console().model());
  }
}

TEST(KeyLoopTest, KeysTypedAfterAQuitKeyAreNotRead) {
  ScreenHarness screen;
  // One batch releases 1 and H together with q, so they are already waiting when the loop ends.
  screen.backend().TypeAtOnce(ParseKeys("q1H"));
  screen.Run();
  EXPECT_TRUE(screen.ended());
  EXPECT_FALSE(screen.state().hexMode);
  EXPECT_TRUE(screen.state().entryText.empty());
}

TEST(KeyLoopTest, UnknownKeysAreIgnored) {
  const char* cases[] = {
      "xyzXYZgG",
      "<Tab>",
      ",%()#!",
      "<Ctrl-C>",
      "<Ctrl-Z>",
      "<Ctrl-2>",
      "<Up><Down><Left><Right>",
      "<Home><Del>",
      "<F2><F12>",
      "<Alt-q><Alt-h>",
      "abcdefABCDEF",  // hex letters in decimal mode
  };
  for (const char* keys : cases) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(keys);
    EXPECT_FALSE(screen.ended());
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(screen.Row(row), kFaceAtStart[row - 1].text) << "row " << row;
      EXPECT_EQ(screen.Colours(row), kFaceAtStart[row - 1].colours) << "row " << row;
    }
    EXPECT_FALSE(screen.state().numberTyped);
    EXPECT_TRUE(screen.state().entryText.empty());
    EXPECT_EQ(screen.state().accumulator, 0);
    EXPECT_FALSE(screen.state().hexMode);
  }
}

TEST(KeyLoopTest, ControlKeysActAsTheirNamedKeys) {
  // Ctrl+H, Ctrl+M and Ctrl+[ arrive as 8, 13 and 27.
  ScreenHarness screen("12<BS>3<Enter>");
  // Backspace takes the 2 off 12, and the 3 makes it 13.
  EXPECT_EQ(screen.state().accumulator, 13);
  ScreenHarness quit("\x1b");
  EXPECT_TRUE(quit.ended());
}

TEST(KeyLoopTest, IdleWaitsWithoutChangingAnything) {
  ScreenHarness screen("");
  // WaitForInput counts a wait before it throws for an empty script, so stopping there gives 1.
  EXPECT_EQ(screen.backend().waits(), 1) << "one wait, not a busy loop";
  EXPECT_EQ(screen.backend().presents(), 1);
}

}  // namespace
}  // namespace talven::testing
