// The colours each kind of terminal is sent for the PC palette.
#include "terminal/screen_looks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "terminal/capabilities.h"
#include "tests/pty_harness.h"

namespace talven {
namespace {

// The fixed part of xterm's 256 colours: the 6x6x6 cube with levels 0, 95,
// 135, 175, 215, 255 from 16 on, then the greys 8, 18, ... 238.
std::uint32_t Entry(int index) {
  if (index >= 232) {
    const std::uint32_t grey = 8 + 10 * static_cast<std::uint32_t>(index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  const std::uint32_t levels[] = {0, 95, 135, 175, 215, 255};
  const int n = index - 16;
  return levels[n / 36] << 16 | levels[n / 6 % 6] << 8 | levels[n % 6];
}

long SquaredDistance(std::uint32_t a, std::uint32_t b) {
  long sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const long d = static_cast<long>(a >> shift & 0xFF) - static_cast<long>(b >> shift & 0xFF);
    sum += d * d;
  }
  return sum;
}

TerminalCapabilities Load(const char* term) {
  TerminalCapabilities capabilities;
  std::string error;
  EXPECT_TRUE(LoadCapabilities(term, capabilities, error)) << error;
  return capabilities;
}

// What setting PC colours `foreground` on `background` sends, from an unknown look.
std::string ColourBytes(const ScreenLooks& looks, int foreground, int background = 0) {
  return looks.Change(nullptr, looks.LookOf(Cell{'x', static_cast<std::uint8_t>(foreground),
                                                 static_cast<std::uint8_t>(background)}));
}

// The table of entries is the nearest one for each colour, by the
// distance in red, green and blue, and nothing else is as near.
TEST(ScreenLooksTest, EachPcColourIsTheNearestFixedEntry) {
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE("PC colour " + std::to_string(pc));
    const std::uint32_t rgb = kPcPalette[pc];
    const long chosen = SquaredDistance(rgb, Entry(kPcColoursIn256[pc]));
    for (int index = 16; index < 256; ++index) {
      if (index == kPcColoursIn256[pc]) continue;
      EXPECT_GT(SquaredDistance(rgb, Entry(index)), chosen) << "entry " << index;
    }
  }
}

TEST(ScreenLooksTest, TerminalsOfEachDepthGetTheirColours) {
  const TerminalCapabilities fixed = Load("xterm-256color");
  const ScreenLooks fixedLooks(fixed, true, false);
  EXPECT_EQ(fixedLooks.depth(), ColourDepth::kFixed);
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE("PC colour " + std::to_string(pc));
    EXPECT_NE(ColourBytes(fixedLooks, pc).find("38;5;" + std::to_string(kPcColoursIn256[pc])),
              std::string::npos)
        << ColourBytes(fixedLooks, pc);
  }
  // Light green on blue, the attributes and both colours in one sequence.
  EXPECT_EQ(ColourBytes(fixedLooks, 10, 1), "\x1b(B\x1b[0;38;5;83;48;5;19m");

  const TerminalCapabilities sixteenColours = Load("xterm-16color");
  const ScreenLooks sixteen(sixteenColours, true, false);
  EXPECT_EQ(sixteen.depth(), ColourDepth::kSixteen);
  EXPECT_EQ(ColourBytes(sixteen, 9, 1), "\x1b(B\x1b[0;94;44m");

  const TerminalCapabilities eightColours = Load("xterm");
  const ScreenLooks eight(eightColours, true, false);
  EXPECT_EQ(eight.depth(), ColourDepth::kEight);
  EXPECT_EQ(ColourBytes(eight, 14, 1), "\x1b(B\x1b[0;1;33;44m");

  // Direct colour takes red, green and blue, not a palette index.
  const TerminalCapabilities direct = Load("xterm-direct");
  const ScreenLooks directLooks(direct, true, false);
  EXPECT_EQ(directLooks.depth(), ColourDepth::kDirect);
  EXPECT_EQ(ColourBytes(directLooks, 14, 1), "\x1b(B\x1b[0;38:2::255:255:85;48:2::0:0:170m");

  // NO_COLOR, and a terminal without colours.
  EXPECT_EQ(ScreenLooks(fixed, true, true).depth(), ColourDepth::kNone);
  const TerminalCapabilities none = Load("vt100");
  EXPECT_EQ(ScreenLooks(none, true, false).depth(), ColourDepth::kNone);
}

}  // namespace
}  // namespace talven
