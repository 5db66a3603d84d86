/*
 * Types key sequences into a screen harness and checks the entry line, the entry text and the
 * total it leads to. A harness given keys has handled them once constructed; one built empty is
 * fed through its backend and then run. What is shown and what is stored are checked apart,
 * because the field is narrower than the longest entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/key_notation.h"
#include "tests/screen_harness.h"

namespace talven::testing {
namespace {

// Row 18, columns 41-63: the mark column, then the 22-column entry field.
std::string EntryLine(const ScreenHarness& screen) {
  return screen.Text(18, 41, 63);
}

TEST(EntryLineTest, ShowsTheEntryRightAlignedEndingInColumn63) {
  // Expected lines are 23 characters: the mark column and 22 for the field. A longer entry shows
  // its beginning, not its end, so deleting 2 of 25 digits changes nothing on screen, while 23
  // less 2 leaves 21 and a blank appears in the field.
  const std::pair<const char*, std::string> cases[] = {
      {"12.5", std::string(19, ' ') + "12.5"},
      {"1.2.3", std::string(18, ' ') + "1.2.3"},  // shown as typed
      {"007", std::string(20, ' ') + "007"},
      {"1234567890123456789012", " 1234567890123456789012"},   // exactly 22: no leading space
      {"12345678901234567890123", " 1234567890123456789012"},  // 23: its first 22
      {"1234567890123456789012345<BS><BS>", " 1234567890123456789012"},
      {"12345678901234567890123<BS><BS>", std::string(2, ' ') + "123456789012345678901"},
      {"5<BS>", std::string(23, ' ')},
      {"Hab", std::string(21, ' ') + "ab"},  // hex letters in the case typed
      {"HaBcDeF9", std::string(16, ' ') + "aBcDeF9"},
      {"1ab2", std::string(21, ' ') + "12"},   // decimal mode ignores them
      {"12H3", std::string(20, ' ') + "123"},  // the mode key leaves the entry alone
  };
  for (const auto& [keys, line] : cases) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(keys);
    EXPECT_EQ(Edged(EntryLine(screen)), Edged(line));
    // A single run over the whole field: the blanks before the digits carry the entry colours too.
    EXPECT_EQ(screen.Colours(18, 42, 63), "10/1x22");
  }
}

TEST(EntryLineTest, EveryCharacterStaysInTheEntryAndIsRead) {
  // These 26 digits exceed the 22 shown. Had only the visible part been read, the total would be
  // 10000 times smaller.
  ScreenHarness screen("12345678901234567890123456+");
  EXPECT_EQ(screen.state().accumulator, 12345678901234567890123456.0);
}

TEST(EntryLineTest, BackspaceRules) {
  ScreenHarness empty("<BS>");
  EXPECT_EQ(empty.backend().frames().back(), empty.backend().frames().front())
      << "Backspace on an empty entry changes nothing";

  ScreenHarness typed("5<BS>");
  EXPECT_TRUE(typed.state().entryText.empty());
  // An entry emptied by Backspace is thus still distinct from one where nothing was typed.
  EXPECT_TRUE(typed.state().numberTyped) << "Backspace leaves numberTyped set";

  ScreenHarness shortened("123<BS>+");
  EXPECT_EQ(shortened.state().accumulator, 12);
}

TEST(EntryLineTest, HexLettersCountOnlyInHexMode) {
  ScreenHarness decimal("e");
  EXPECT_FALSE(decimal.state().numberTyped);
  ScreenHarness hex("He");
  EXPECT_TRUE(hex.state().numberTyped);
  EXPECT_EQ(hex.state().entryText, "e");
}

TEST(EntryLineTest, AnEntryLongerThan32767CharactersFaults) {
  ScreenHarness screen;
  // 32767 characters is the longest entry accepted; the second half of the test types one more and
  // expects the fault.
  screen.backend().TypeAtOnce(ParseKeys(std::string(32767, '1')));
  screen.Run();
  EXPECT_EQ(screen.state().entryText.size(), 32767u);
  EXPECT_NE(screen.Text(1, 1, 8), "OverFlow");

  ScreenHarness over;
  over.backend().TypeAtOnce(ParseKeys(std::string(32768, '1')));
  over.Run();
  EXPECT_EQ(over.state().entryText.size(), 32767u) << "the key that would overflow is not added";
  EXPECT_EQ(over.Text(1, 1, 33), "OverFlow...  Press Enter to quit.");
}

}  // namespace
}  // namespace talven::testing
