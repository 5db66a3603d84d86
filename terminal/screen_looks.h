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
  kSixteen,  // every PC colour as the terminal's colour of that name
  // Every PC colour as the nearest of the fixed entries 16-255 of a
  // 256-colour palette, which themes leave alone.
  kFixed,
  kDirect,  // every PC colour as its own red, green and blue (terminfo RGB)
};

// The red, green and blue of each PC text-mode colour, 0xRRGGBB.
inline constexpr std::uint32_t kPcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// PC colour numbers have blue in bit 0 and red in bit 2, ANSI ones the other
// way round: the swap between them, its own inverse.
constexpr int SwapBlueAndRed(int colour) {
  return (colour & 0b1010) | ((colour & 1) << 2) | ((colour & 4) >> 2);
}

// What the terminal is set to while it draws a cell.
struct Look {
  std::uint8_t foreground = 7;  // PC colour number (0-7 with kEight); unused without colours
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
  // The number this terminal's setaf and setab take for PC colour `pc`.
  std::uint32_t ColourNumber(int pc) const { return colourNumbers_[pc & 15]; }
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
  // The same change as each capability's string, one after another, before
  // Change joins its SGR sequences into one.
  std::string CapabilitySteps(const Look* from, const Look& to) const;
  std::string Attributes(const Look& look) const;
  std::string Colour(const std::string& capability, int pc) const;

  const TerminalCapabilities& capabilities_;
  ColourDepth depth_ = ColourDepth::kNone;
  std::array<std::uint32_t, 16> colourNumbers_{};
  // Each colour's setaf and setab, worked out the first time it is asked for.
  mutable std::array<std::string, 16> foregrounds_, backgrounds_;
  std::array<Glyph, 256> glyphs_{};
};

}  // namespace talven
