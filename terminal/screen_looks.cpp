#include "terminal/screen_looks.h"

#include <string_view>

#include "console/cp437.h"

namespace talven {
namespace {

// Where the locale cannot show Unicode: a character of the terminal's
// line-drawing set, named by the VT100 letter that selects it, or a plain
// ASCII stand-in. Letters: q horizontal, x vertical, l k m j corners (top
// left, top right, bottom left, bottom right), t u left and right tees, w v
// top and bottom tees, n cross, a checkerboard, 0 block.
struct Fallback {
  char glyph = '?';
  bool lineDrawing = false;
};

constexpr std::array<Fallback, 256> MakeFallbacks() {
  std::array<Fallback, 256> table{};
  auto plain = [&table](int first, std::string_view glyphs) {
    for (std::size_t i = 0; i < glyphs.size(); ++i) table[first + i] = {glyphs[i], false};
  };
  auto drawn = [&table](int first, std::string_view glyphs) {
    for (std::size_t i = 0; i < glyphs.size(); ++i) table[first + i] = {glyphs[i], true};
  };
  for (int c = 32; c < 127; ++c) table[c] = {static_cast<char>(c), false};
  plain(0, " oo****o#o#oo***><|!PS-|^v><L-^v");
  drawn(4, "`");      // diamond
  drawn(7, "~");      // bullet
  drawn(24, "-.+,");  // arrows up, down, right, left
  // Accented letters lose their accents. (Split so that no "??!" trigraph forms.)
  plain(0x80,
        "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"
        "?!<>");
  drawn(0x9C, "}");  // pound sign
  // 0xB0-0xDF: shades, single and double box lines (both become the single
  // lines of the line-drawing set), blocks.
  drawn(0xB0, "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl00000");
  plain(0xE0, "aBG{SsutFOOd8fen=gzy()/~f~.vn2~ ");
  drawn(0xE3, "{");    // pi
  drawn(0xF1, "gzy");  // plus-minus, greater-equal, less-equal
  drawn(0xF8, "f~");   // degree, bullet
  drawn(0xFE, "~");    // small square
  return table;
}

constexpr std::array<Fallback, 256> kFallbacks = MakeFallbacks();

// The ASCII a line-drawing letter becomes where the terminal has no such character.
char AsciiForLineDrawing(char letter) {
  switch (letter) {
    case 'q':
      return '-';
    case 'x':
      return '|';
    case 'a':
      return ':';
    case '0':
    case 'g':
      return '#';
    case 'f':
      return '\'';
    case '~':
      return 'o';
    case ',':
    case 'y':
      return '<';
    case '+':
    case 'z':
      return '>';
    case '.':
      return 'v';
    case '-':
      return '^';
    case '{':
      return '*';
    case '}':
      return 'f';
    default:  // corners, tees, the cross, the diamond
      return '+';
  }
}

std::uint8_t AnsiColour(int pc) {
  return static_cast<std::uint8_t>(SwapBlueAndRed(pc));
}

}  // namespace

ScreenLooks::ScreenLooks(const TerminalCapabilities& capabilities, bool utf8, bool noColour)
    : capabilities_(capabilities) {
  const bool canColour =
      !noColour && !capabilities.setForeground.empty() && !capabilities.setBackground.empty();
  if (canColour && capabilities.colours >= 16) {
    depth_ = ColourDepth::kSixteen;
  } else if (canColour && capabilities.colours >= 8) {
    depth_ = ColourDepth::kEight;
  }
  const bool canDraw = !capabilities.enterLineDrawing.empty() ||
                       capabilities.setAttributes.find("%p9") != std::string::npos;
  for (int code = 0; code < 256; ++code) {
    Glyph& glyph = glyphs_[code];
    if (utf8) {
      std::string text;
      AppendUtf8(text, Cp437ToUnicode(static_cast<std::uint8_t>(code)));
      glyph.length = static_cast<std::uint8_t>(text.size());
      std::copy(text.begin(), text.end(), glyph.bytes.begin());
    } else {
      const Fallback fallback = kFallbacks[code];
      char ch = fallback.glyph;
      if (fallback.lineDrawing) {
        // The terminal's own byte where its line-drawing set has the
        // character; only ASCII, so that nothing is sent that the locale
        // cannot take.
        ch = AsciiForLineDrawing(fallback.glyph);
        const std::string& pairs = capabilities.lineDrawingPairs;
        for (std::size_t i = 0; canDraw && i + 1 < pairs.size(); i += 2) {
          const auto byte = static_cast<unsigned char>(pairs[i + 1]);
          if (pairs[i] == fallback.glyph && byte >= 32 && byte < 127) {
            ch = pairs[i + 1];
            glyph.lineDrawing = true;
            break;
          }
        }
      }
      glyph.bytes[0] = ch;
      glyph.length = 1;
    }
    glyph.blank = glyph.length == 1 && glyph.bytes[0] == ' ' && !glyph.lineDrawing;
  }
}

Look ScreenLooks::LookOf(Cell cell) const {
  Look look;
  const int foreground = cell.foreground & 15;
  const int background = cell.background & 7;
  switch (depth_) {
    case ColourDepth::kSixteen:
      look.foreground = AnsiColour(foreground);
      look.background = AnsiColour(background);
      break;
    case ColourDepth::kEight:
      look.bold = foreground >= 8;
      look.foreground = AnsiColour(foreground & 7);
      look.background = AnsiColour(background);
      break;
    case ColourDepth::kNone:
      look.bold = foreground >= 8;
      look.reverse = background != 0;
      look.foreground = 0;
      look.background = 0;
      break;
  }
  look.lineDrawing = glyphs_[cell.code].lineDrawing;
  return look;
}

bool ScreenLooks::ErasesAs(const Look& look) const {
  return !look.bold && !look.reverse &&
         (capabilities_.backColourErase || depth_ == ColourDepth::kNone);
}

// Everything from nothing: the attributes at once, then the colours, which
// an attribute reset may have reset too.
std::string ScreenLooks::Attributes(const Look& look) const {
  const TerminalCapabilities& c = capabilities_;
  std::string out;
  if (!c.setAttributes.empty()) {
    out = ExpandAttributes(c.setAttributes, look.reverse, look.bold, look.lineDrawing);
  } else {
    out = Expand(c.resetAttributes);
    if (look.bold) out += Expand(c.bold);
    if (look.reverse) out += Expand(c.reverse);
    out += Expand(look.lineDrawing ? c.enterLineDrawing : c.exitLineDrawing);
  }
  if (depth_ != ColourDepth::kNone) {
    out += Expand(c.setForeground, look.foreground);
    out += Expand(c.setBackground, look.background);
  }
  return out;
}

std::string ScreenLooks::Change(const Look* from, const Look& to) const {
  if (from != nullptr && *from == to) return {};
  const TerminalCapabilities& c = capabilities_;
  // Attributes can only be added one by one; taking one away resets them all.
  const bool reset = from == nullptr || (from->bold && !to.bold) ||
                     (from->reverse && !to.reverse) || (to.bold && c.bold.empty()) ||
                     (to.reverse && c.reverse.empty()) ||
                     (from->lineDrawing != to.lineDrawing &&
                      (to.lineDrawing ? c.enterLineDrawing : c.exitLineDrawing).empty());
  if (reset) return Attributes(to);
  std::string out;
  if (to.bold && !from->bold) out += Expand(c.bold);
  if (to.reverse && !from->reverse) out += Expand(c.reverse);
  if (to.lineDrawing != from->lineDrawing) {
    out += Expand(to.lineDrawing ? c.enterLineDrawing : c.exitLineDrawing);
  }
  if (depth_ != ColourDepth::kNone) {
    if (to.foreground != from->foreground) out += Expand(c.setForeground, to.foreground);
    if (to.background != from->background) out += Expand(c.setBackground, to.background);
  }
  return out;
}

}  // namespace talven
