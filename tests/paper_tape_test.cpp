/*
 * Checks the paper tape drawn in rows 7 to 17, columns 41 to 63, with the newest line at the
 * bottom and the entry line below it in row 18. Expected rows are built as full 23-column strings,
 * so stray characters and wrong alignment fail too.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/screen_harness.h"

namespace talven::testing {
namespace {

const std::string kBlankLine(23, ' ');

std::string TapeRow(const ScreenHarness& screen, int row) {
  return screen.Text(row, 41, 63);
}

// A tape line: the mark, then the entry right-aligned in 22 columns.
std::string Line(char mark, const std::string& entry) {
  // The entry may have at most 22 characters, which leaves a space for the mark to replace. For
  // "12" this makes 21 spaces, and the append brings the line to 23.
  std::string line(23 - entry.size(), ' ');
  line.front() = mark;
  return line.append(entry);
}

struct TapeCase {
  const char* keys;
  std::vector<std::string> newestFirst;  // rows 17, 16, ... upwards
};

TEST(PaperTapeTest, EachOperatorKeyMovesTheEntryLineIntoTheTape) {
  const TapeCase cases[] = {
      {"12+", {Line('+', "12")}},
      {"12+3=", {Line('+', "3"), Line('+', "12")}},
      {"12+3=*", {kBlankLine, Line('+', "3"), Line('+', "12")}},  // "=" shows as a space
      {"6**", {Line('*', ""), Line('+', "6")}},
      {"6=+", {kBlankLine, Line('+', "6")}},
      {"5<Enter>3+", {Line(' ', "3"), Line('+', "5")}},  // Enter's mark writes nothing
      {"5=3+", {Line(' ', "3"), Line('+', "5")}},
      {"H1a+", {Line('+', "1a")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ScreenHarness screen(c.keys);
    int row = 17;
    for (const auto& line : c.newestFirst) EXPECT_EQ(TapeRow(screen, row--), line);
    // The row counter carries on from the expected lines, so all the tape rows above them must be
    // blank.
    for (; row >= 7; --row) EXPECT_EQ(TapeRow(screen, row), kBlankLine) << "row " << row;
    EXPECT_EQ(TapeRow(screen, 18), kBlankLine) << "the entry line is blanked";
    EXPECT_EQ(screen.Colours(17, 41, 63), "10/1x23");
  }
}

TEST(PaperTapeTest, KeepsTheLastElevenLines) {
  std::string keys;
  for (int i = 1; i <= 14; ++i) keys += std::to_string(i) + "+";
  ScreenHarness screen(keys);
  for (int row = 7; row <= 17; ++row) {
    // Fourteen lines go into eleven rows, so 1 to 3 have scrolled off: row 7 shows 4 and row 17
    // shows 14.
    EXPECT_EQ(TapeRow(screen, row), Line('+', std::to_string(row - 3))) << "row " << row;
  }
  for (const auto& line : screen.state().tapeLines) EXPECT_EQ(line.size(), 23u);
}

TEST(PaperTapeTest, SpaceLeavesTheTapeAlone) {
  ScreenHarness screen("12+<Space>");
  EXPECT_EQ(TapeRow(screen, 17), Line('+', "12"));
}

}  // namespace
}  // namespace talven::testing
