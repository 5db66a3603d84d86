// The notice that the tape stopped saving, on the in-memory console: where
// it stands, and that nothing else on the screen changes for it.
#include <gtest/gtest.h>

#include <string>

#include "tape/tape_file.h"
#include "tests/key_notation.h"
#include "tests/screen_harness.h"

namespace talven::testing {
namespace {

// The same keys with a tape on /dev/full and without a tape: the screens
// differ in the notice's two rows of 37 columns only. Its colours are its
// own: the entry and the totals after it keep the ones the keys left (the
// key list's yellow too), and the cursor stays where the keys put it.
TEST(TapeNoticeScreenTest, StandsLeftOfTheFaceAndChangesNothingElse) {
  for (const char* keys : {"12+3=", "12+<F1>x 3=4", "H ff+1<Enter>"}) {
    SCOPED_TRACE(keys);
    ScreenHarness plain;
    plain.backend().TypeEach(ParseKeys(keys));
    ASSERT_FALSE(plain.Run());
    TapeFile full;
    std::string reason;
    ASSERT_TRUE(full.Open("/dev/full", reason)) << reason;
    ScreenHarness taped;
    taped.SetTape(&full);
    taped.backend().TypeEach(ParseKeys(keys));
    ASSERT_FALSE(taped.Run());
    EXPECT_EQ(taped.Text(22, 1, 37), "The tape file stopped saving:        ");
    EXPECT_EQ(taped.Text(23, 1, 37), "no line of this session was saved.   ");
    EXPECT_EQ(taped.Colours(22, 1, 37), "12/0x37");
    EXPECT_EQ(taped.Colours(23, 1, 37), "12/0x37");
    ScreenModel expected = plain.backend().presented();
    for (int row = 22; row <= 23; ++row) {
      for (int column = 1; column <= 37; ++column) {
        expected[CellIndex(row, column)] = taped.console().model()[CellIndex(row, column)];
      }
    }
    EXPECT_TRUE(SameScreen(taped.backend().presented(), expected));
    EXPECT_EQ(taped.console().foreground(), plain.console().foreground());
    EXPECT_EQ(taped.console().background(), plain.console().background());
  }
}

}  // namespace
}  // namespace talven::testing
