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

// The fixed entries of a 256-colour palette: a 6x6x6 cube from 16 on, then 24 greys.
constexpr std::uint32_t FixedEntry(int index) {
  if (index >= 232) {
    const std::uint32_t grey = 8 + 10 * static_cast<std::uint32_t>(index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

// The fixed entry nearest to `rgb`, by the sum of the squared differences of
// red, green and blue; of two as near, the lower.
constexpr int NearestFixedEntry(std::uint32_t rgb) {
  int best = 16;
  long bestDistance = -1;
  for (int index = 16; index < 256; ++index) {
    const std::uint32_t entry = FixedEntry(index);
    long distance = 0;
    for (int shift : {16, 8, 0}) {
      const long difference =
          static_cast<long>(rgb >> shift & 0xFF) - static_cast<long>(entry >> shift & 0xFF);
      distance += difference * difference;
    }
    if (bestDistance < 0 || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

constexpr std::array<std::uint32_t, 16> kFixedEntries = [] {
  std::array<std::uint32_t, 16> entries{};
  for (int pc = 0; pc < 16; ++pc) {
    entries[pc] = static_cast<std::uint32_t>(NearestFixedEntry(kPcPalette[pc]));
  }
  return entries;
}();

// The length of the SGR sequence (CSI, parameters, "m") at the start of
// `text`, or 0 where there is none or it has no parameters.
std::size_t SgrLength(std::string_view text) {
  if (text.size() < 4 || text[0] != '\x1b' || text[1] != '[') return 0;
  std::size_t at = 2;
  while (at < text.size() &&
         ((text[at] >= '0' && text[at] <= '9') || text[at] == ';' || text[at] == ':')) {
    ++at;
  }
  return at > 2 && at < text.size() && text[at] == 'm' ? at + 1 : 0;
}

// SGR sequences that follow each other joined into one, their parameters in
// the same order: the same change, a few bytes shorter.
std::string JoinSgr(std::string_view text) {
  std::string out;
  bool endsInSgr = false;
  while (!text.empty()) {
    const std::size_t length = SgrLength(text);
    if (length == 0) {
      out += text.front();
      text.remove_prefix(1);
      endsInSgr = false;
      continue;
    }
    if (endsInSgr) {
      out.back() = ';';
      out.append(text.substr(2, length - 2));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
    endsInSgr = true;
  }
  return out;
}

}  // namespace

ScreenLooks::ScreenLooks(const TerminalCapabilities& capabilities, bool utf8, bool noColour)
    : capabilities_(capabilities) {
  const bool canColour =
      !noColour && !capabilities.setForeground.empty() && !capabilities.setBackground.empty();
  if (canColour && capabilities.directColour) {
    depth_ = ColourDepth::kDirect;
  } else if (canColour && capabilities.colours >= 256) {
    depth_ = ColourDepth::kFixed;
  } else if (canColour && capabilities.colours >= 16) {
    depth_ = ColourDepth::kSixteen;
  } else if (canColour && capabilities.colours >= 8) {
    depth_ = ColourDepth::kEight;
  }
  for (int pc = 0; pc < 16; ++pc) {
    switch (depth_) {
      case ColourDepth::kFixed:
        colourNumbers_[pc] = kFixedEntries[pc];
        break;
      case ColourDepth::kDirect:
        // Numbers below 8 stay the terminal's own colours there: black is
        // the theme's black, as it is for the cells no program has drawn.
        colourNumbers_[pc] = kPcPalette[pc];
        break;
      default:
        colourNumbers_[pc] = AnsiColour(pc);
        break;
    }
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
    case ColourDepth::kFixed:
    case ColourDepth::kDirect:
      look.foreground = static_cast<std::uint8_t>(foreground);
      look.background = static_cast<std::uint8_t>(background);
      break;
    case ColourDepth::kEight:
      look.bold = foreground >= 8;
      look.foreground = static_cast<std::uint8_t>(foreground & 7);
      look.background = static_cast<std::uint8_t>(background);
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

std::string ScreenLooks::Colour(const std::string& capability, int pc) const {
  std::string& kept =
      (&capability == &capabilities_.setForeground ? foregrounds_ : backgrounds_)[pc & 15];
  if (kept.empty()) kept = Expand(capability, static_cast<int>(ColourNumber(pc)));
  return kept;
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
    out += Colour(c.setForeground, look.foreground);
    out += Colour(c.setBackground, look.background);
  }
  return out;
}

std::string ScreenLooks::Change(const Look* from, const Look& to) const {
  return JoinSgr(CapabilitySteps(from, to));
}

std::string ScreenLooks::CapabilitySteps(const Look* from, const Look& to) const {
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
    if (to.foreground != from->foreground) out += Colour(c.setForeground, to.foreground);
    if (to.background != from->background) out += Colour(c.setBackground, to.background);
  }
  return out;
}

}  // namespace talven
