/*
 * Drives a ConsoleSurface over a backend held in memory and reads the outcome from its cell model,
 * its cursor and the backend's counters. The first tests pin down where text lands, how it wraps
 * and scrolls, and which arguments fault. The later ones script keys into the backend and count
 * reads, waits and presented frames, which shows when input is taken and in what order the hooks
 * run around a frame. Rows and columns are 1-based throughout.
 */
#include "console/console_surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calc/fault.h"
#include "tests/memory_backend.h"

namespace talven {
namespace {

using testing::MemoryBackend;

class ConsoleSurfaceTest : public ::testing::Test {
 protected:
  // Both ends are included; a `last` below `first` gives an empty string, which the case of the
  // empty text relies on.
  std::string Text(int row, int first, int last) const {
    std::string text;
    for (int column = first; column <= last; ++column) {
      text += static_cast<char>(console.model()[CellIndex(row, column)].code);
    }
    return text;
  }
  std::pair<int, int> Cursor() { return {console.CursorRow(), console.CursorColumn()}; }

  // Must stay above `console`, which is built on it: members are constructed in this order and
  // destroyed in reverse.
  MemoryBackend backend;
  ConsoleSurface console{backend, RaiseInvalidArgument};
};

struct WriteCase {
  const char* name;
  int row, column;          // cursor before
  std::string text;         // written with WriteText
  int textRow, textColumn;  // where the first character lands
  std::pair<int, int> after;
};

TEST_F(ConsoleSurfaceTest, WriteTextPlacesAndWraps) {
  // Text that would run past column 80 moves whole to the next row, unless it already starts in
  // column 1. "abcdefgh" from column 75 would need column 82, so it starts at row 6, column 1. The
  // 83 characters from column 1 fill row 5 and put 3 in row 6, leaving the cursor in column 4.
  const WriteCase cases[] = {
      {"fits", 5, 10, "abc", 5, 10, {5, 13}},
      {"ends in column 80: cursor past the end reports the next row", 5, 78, "abc", 5, 78, {6, 1}},
      {"does not fit: starts on the next row", 5, 75, "abcdefgh", 6, 1, {6, 9}},
      {"does not fit from column 1: wraps", 5, 1, std::string(83, 'x'), 5, 1, {6, 4}},
      {"empty text at the end of a row: nothing moves", 5, 80, "", 5, 80, {5, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wipes what the case before wrote, which could otherwise pass for this one's text. It also
    // homes the cursor, so SetCursor has to come after it.
    console.ClearScreen();
    console.SetCursor(c.row, c.column);
    console.WriteText(c.text);
    // The part of the text that lies on its first row: 80 of the 83 characters from column 1. The
    // 3 that wrap are checked through the cursor alone.
    const int shown = std::min<int>(static_cast<int>(c.text.size()), 81 - c.textColumn);
    EXPECT_EQ(Text(c.textRow, c.textColumn, c.textColumn + shown - 1), c.text.substr(0, shown));
    EXPECT_EQ(Cursor(), c.after);
  }
}

TEST_F(ConsoleSurfaceTest, TextEndingInColumn80GetsOneLineBreak) {
  console.SetCursor(3, 79);
  // The text fills columns 79 and 80. The wrap it causes and WriteLine's own break count as one,
  // or the cursor would be on row 5.
  console.WriteLine("ab");
  EXPECT_EQ(Cursor(), std::make_pair(4, 1));
  console.WriteText("c");
  EXPECT_EQ(Text(4, 1, 1), "c");
}

TEST_F(ConsoleSurfaceTest, CharacterThirteenIsALineBreakThatWritesNothing) {
  console.ClearScreen();
  console.SetCursor(3, 5);
  console.WriteText("ab\rcd");
  EXPECT_EQ(Text(3, 5, 7), "ab ");
  EXPECT_EQ(Text(4, 1, 2), "cd");
  console.SetCursor(10, 41);
  console.WriteLine("\r");  // the Enter mark: two breaks, nothing written
  EXPECT_EQ(Text(10, 41, 41), " ");
  EXPECT_EQ(Cursor(), std::make_pair(12, 1));
}

TEST_F(ConsoleSurfaceTest, LineBreaksOnRows24And25ScrollRows1To24Only) {
  for (int startRow : {24, 25}) {
    SCOPED_TRACE(startRow);
    // Needed for the second pass, which would otherwise fill the screen in the 14 on 1 left by the
    // first; the background check on row 24 could then not tell the current colours from the old
    // ones.
    console.SetColours(7, 0);
    console.ClearScreen();
    for (int row = 1; row <= 25; ++row) {
      console.SetCursor(row, 1);
      console.WriteText(std::string(1, static_cast<char>('A' + row - 1)));
    }
    console.SetColours(14, 1);
    console.SetCursor(startRow, 5);
    console.WriteLine("");
    EXPECT_EQ(Cursor(), std::make_pair(24, 1));
    EXPECT_EQ(Text(1, 1, 1), "B");
    EXPECT_EQ(Text(23, 1, 1), "X");
    EXPECT_EQ(Text(24, 1, 80), std::string(80, ' '));
    EXPECT_EQ(console.model()[CellIndex(24, 1)].background, 1) << "blanked in current colours";
    EXPECT_EQ(Text(25, 1, 1), "Y") << "row 25 never scrolls";
  }
}

TEST_F(ConsoleSurfaceTest, ClearScreenUsesCurrentColoursAndHomesTheCursor) {
  console.SetCursor(9, 9);
  console.SetColours(15, 4);
  console.ClearScreen();
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  for (const Cell& cell : console.model()) ASSERT_EQ(cell, (Cell{32, 15, 4}));
}

TEST_F(ConsoleSurfaceTest, ReadCellGivesTheCodeAndSpaceForZero) {
  console.SetCursor(2, 3);
  // The explicit length keeps the zero byte in the string. It takes up a cell like any other
  // character, hence column 5 at the end.
  console.WriteText(std::string("\xC9\0", 2));
  EXPECT_EQ(console.ReadCell(2, 3), 0xC9);
  EXPECT_EQ(console.ReadCell(2, 4), 32);
  EXPECT_EQ(Cursor(), std::make_pair(2, 5)) << "ReadCell does not move the cursor";
}

TEST_F(ConsoleSurfaceTest, OutOfRangeArgumentsFault) {
  const std::pair<const char*, std::function<void(ConsoleSurface&)>> cases[] = {
      {"row 0", [](ConsoleSurface& c) { c.SetCursor(0, 1); }},
      {"row 26", [](ConsoleSurface& c) { c.SetCursor(26, 1); }},
      {"column 0", [](ConsoleSurface& c) { c.SetCursor(1, 0); }},
      {"column 81", [](ConsoleSurface& c) { c.SetCursor(1, 81); }},
      {"read row 26", [](ConsoleSurface& c) { c.ReadCell(26, 1); }},
      {"read column 81", [](ConsoleSurface& c) { c.ReadCell(1, 81); }},
      {"foreground 16", [](ConsoleSurface& c) { c.SetColours(16, 0); }},
      {"background 8", [](ConsoleSurface& c) { c.SetColours(7, 8); }},
      {"negative colour", [](ConsoleSurface& c) { c.SetColours(-1, 0); }},
  };
  for (const auto& [name, operation] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(operation(console), Fault);
  }
  // The highest values still accepted; a throw here would fail the test.
  console.SetCursor(25, 80);
  console.SetColours(15, 7);
}

TEST_F(ConsoleSurfaceTest, PollKeyNeverWaits) {
  EXPECT_EQ(console.PollKey(), "");
  // Sets the key for the backend's very next read, so PollKey must both read and hand over the key
  // within one call.
  backend.DeliverAtRead(backend.reads() + 1, "7");
  EXPECT_EQ(console.PollKey(), "7");
  EXPECT_EQ(backend.waits(), 0);
}

// The hook runs before every frame, whichever way it is shown, and only then.
TEST_F(ConsoleSurfaceTest, PresentHookRunsJustBeforeEveryFrame) {
  std::vector<int> presentsSeen;
  // Records how many frames had been shown when the hook ran, so 0, 1, 2 means once before each of
  // the three frames.
  console.SetPresentHook([this, &presentsSeen] { presentsSeen.push_back(backend.presents()); });
  backend.TypeEach({"1", "2"});
  console.WaitForInput();  // a frame, then "1" comes
  console.CursorRow();     // every operation reads the keys that came
  console.WaitForInput();  // a key waits: no frame
  EXPECT_EQ(console.PollKey(), "1");
  console.WaitForInput();  // a frame, then "2"
  console.DeliverFault();  // no handler armed: nothing shown
  console.EndProgram();    // the last frame
  EXPECT_EQ(presentsSeen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(backend.presents(), 3);
}

// The frame hook runs before a frame is made and again once it is shown;
// when it draws then, the frame is shown again at once.
TEST_F(ConsoleSurfaceTest, FrameHookThatDrawsAfterAFrameShowsItAgain) {
  std::vector<std::string> seen;
  console.SetPresentHook(
      [this, &seen] { seen.push_back("sync at " + std::to_string(backend.presents())); });
  int calls = 0;
  console.SetFrameHook([this, &seen, &calls] {
    seen.push_back("frame hook at " + std::to_string(backend.presents()));
    // The second call is the one after the frame, and true says that it drew. The frame is then
    // shown again without either hook running, so two presents leave just three entries in `seen`.
    return ++calls == 2;
  });
  console.EndProgram();
  EXPECT_EQ(seen, (std::vector<std::string>{"frame hook at 0", "sync at 0", "frame hook at 1"}));
  EXPECT_EQ(backend.presents(), 2);
}

}  // namespace
}  // namespace talven
