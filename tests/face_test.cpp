/*
 * Types keys into the whole calculator through a ScreenHarness and checks the screen that results.
 * The start-up face is compared row by row, text and colours, with a golden copy, and the same
 * copy then shows that switching the mode changes nothing below row 1. The last test goes through
 * every frame presented along the way, not just the final one.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/face_golden.h"
#include "tests/key_notation.h"
#include "tests/screen_harness.h"
#include "view/layout.h"

namespace talven::testing {
namespace {

// Compares every row and its colours; a failure names the row and shows both.
void ExpectScreen(const ScreenHarness& screen, const std::array<GoldenRow, 25>& golden) {
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(Edged(screen.Row(row)), Edged(golden[row - 1].text));
    EXPECT_EQ(screen.Colours(row), golden[row - 1].colours);
  }
}

TEST(FaceTest, StartUpDrawsTheWholeFace) {
  ScreenHarness screen("");
  ASSERT_FALSE(screen.ended());
  ExpectScreen(screen, kFaceAtStart);
  EXPECT_EQ(screen.backend().presented(), screen.console().model())
      << "the face is presented before the first wait";
}

TEST(FaceTest, ModeIndicatorFlipsAndFullyCoversTheOtherText) {
  // Both texts are seven characters wide, columns 48 to 54. Without the blanks around "Hex",
  // letters of "Decimal" would stay on the screen.
  const std::pair<const char*, const char*> cases[] = {
      {"H", "  Hex  "}, {"h", "  Hex  "}, {"HH", "Decimal"}, {"Hh", "Decimal"}, {"HHH", "  Hex  "}};
  for (const auto& [keys, indicator] : cases) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(keys);
    EXPECT_EQ(screen.Text(1, 48, 54), indicator);
    // Runs of foreground/background and their length, which add up to the row: 47 + 7 + 26 = 80.
    EXPECT_EQ(screen.Colours(1), "7/0x47 12/0x7 7/0x26");
    for (int row = 2; row <= 25; ++row) {
      EXPECT_EQ(screen.Row(row), kFaceAtStart[row - 1].text) << "row " << row;
    }
  }
}

// A window of 65x23 shows everything: no frame, the fault screen's
// included, ever writes in rows 24 and 25 or in columns 66 to 80.
TEST(FaceTest, NothingIsDrawnBeyondTheRowsAndColumnsAWindowMustHave) {
  // The second key string overflows at 999 ^ 999, which brings up the fault screen.
  for (const std::string_view keys : {kEveryPartOfTheScreen, std::string_view("12+999^999=")}) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(keys);
    // Without frames the loop below would pass having checked nothing.
    ASSERT_GT(screen.backend().frames().size(), 1u);
    for (const ScreenModel& frame : screen.backend().frames()) {
      for (int row = 1; row <= kRows; ++row) {
        // Rows below the drawn area must be blank from column 1, the others from the first column
        // to its right. With 65 columns drawn, row 10 is checked from column 66, as 15 blanks.
        const int first = row > layout::kDrawnRows ? 1 : layout::kDrawnColumns + 1;
        ASSERT_EQ(ModelText(frame, row, first, kColumns), std::string(kColumns - first + 1, ' '))
            << "row " << row << "\n"
            << DumpModel(frame);
        // A blank in another background would still be visible, so the colours must be untouched
        // too.
        ASSERT_EQ(ModelColours(frame, row, first, kColumns),
                  "7/0x" + std::to_string(kColumns - first + 1))
            << "row " << row;
      }
    }
  }
}

}  // namespace
}  // namespace talven::testing
