// How the cell model looks on this terminal: each CP437 character as the bytes
// that show it (UTF-8, the terminal's line-drawing set, or an ASCII stand-in),
// each PC colour pair as the terminal's colours and attributes, and the bytes
// that change from one look to another. Pure: capabilities in, bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen_model.h"
#include "terminal/capabilities.h"

namespace talven {

enum class ColourDepth : std::uint8_t {
  kNone,     // bright foregrounds bold, coloured backgrounds reversed
  kEight,    // bright foregrounds as bold over the dark colour
  kSixteen,  // every PC colour as itself
};

// PC colour numbers have blue in bit 0 and red in bit 2, ANSI ones the other
// way round: the swap between them, its own inverse.
constexpr int SwapBlueAndRed(int colour) {
  return (colour & 0b1010) | ((colour & 1) << 2) | ((colour & 4) >> 2);
}

// What the terminal is set to while it draws a cell.
struct Look {
  std::uint8_t foreground = 7;  // ANSI colour number; unused without colours
  std::uint8_t background = 0;
  bool bold = false;
  bool reverse = false;
  bool lineDrawing = false;  // the alternate character set is selected

  friend bool operator==(const Look&, const Look&) = default;
  std::uint16_t Key() const {
    return static_cast<std::uint16_t>(foreground | background << 4 | bold << 8 | reverse << 9 |
                                      lineDrawing << 10);
  }
};

struct Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
  bool lineDrawing = false;  // sent with the alternate character set selected
  bool blank = false;        // a plain space, which erasing also makes
};

class ScreenLooks {
 public:
  // `utf8`: the locale's character set is UTF-8. `noColour`: the user asked
  // for no colour, whatever the terminal has.
  ScreenLooks(const TerminalCapabilities& capabilities, bool utf8, bool noColour);

  ColourDepth depth() const { return depth_; }
  const Glyph& GlyphOf(std::uint8_t code) const { return glyphs_[code]; }
  Look LookOf(Cell cell) const;

  // The bytes that take the terminal from look `from` to look `to`; from an
  // unknown look when `from` is null.
  std::string Change(const Look* from, const Look& to) const;

  // Whether clearing, erasing or scrolling while `look` is set leaves cells
  // that look like spaces written in it. They take the current colours but no
  // attribute, and the background only where the terminal erases in colour.
  bool ErasesAs(const Look& look) const;

 private:
  std::string Attributes(const Look& look) const;

  const TerminalCapabilities& capabilities_;
  ColourDepth depth_ = ColourDepth::kNone;
  std::array<Glyph, 256> glyphs_{};
};

}  // namespace talven
