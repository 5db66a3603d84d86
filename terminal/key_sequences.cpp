#include "terminal/key_sequences.h"

#include <algorithm>

#include "console/keys.h"

namespace talven::sequences {
namespace {

// PC codes of ESC + an ASCII byte (Alt+that key); 0 where there is none.
constexpr std::array<std::uint8_t, 128> kAltCodes = [] {
  std::array<std::uint8_t, 128> codes{};
  auto row = [&codes](std::string_view letters, std::uint8_t first) {
    for (const char c : letters) {
      codes[static_cast<unsigned char>(c)] = first;
      codes[static_cast<unsigned char>(c - 'a' + 'A')] = first;
      ++first;
    }
  };
  row("qwertyuiop", 16);
  row("asdfghjkl", 30);
  row("zxcvbnm", 44);
  std::uint8_t digit = 120;
  for (const char c : std::string_view{"1234567890"})
    codes[static_cast<unsigned char>(c)] = digit++;
  codes['-'] = 130;
  codes['='] = 131;
  codes[8] = codes[127] = 14;  // Alt+Backspace
  codes[10] = codes[13] = 28;  // Alt+Enter
  codes[27] = kAltEscCode;     // ESC
  return codes;
}();

enum class Nav : std::uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kCentre
};

struct NavCodes {
  std::uint8_t plain, ctrl, alt;  // 0: no PC code for that modifier
};

constexpr std::array<NavCodes, 11> kNavCodes{{
    {72, 141, 152},  // Up
    {80, 145, 160},  // Down
    {75, 115, 155},  // Left
    {77, 116, 157},  // Right
    {71, 119, 0},    // Home
    {79, 117, 0},    // End
    {73, 132, 0},    // PgUp
    {81, 118, 0},    // PgDn
    {82, 146, 0},    // Ins
    {83, 147, 0},    // Del
    {76, 0, 0},      // keypad centre (5)
}};

Key NavKey(Nav nav, int mods) {
  return {Key::Kind::kNav, static_cast<int>(nav), mods};
}

Key CharKey(char c) {
  return {Key::Kind::kChar, static_cast<unsigned char>(c)};
}

}  // namespace

Key FunctionKey(int number, int mods) {
  return {Key::Kind::kFunction, number, mods};
}

void PushCode(std::uint8_t code, std::vector<std::string>& keys) {
  keys.push_back(ExtendedKey(code));
}

void PushAlt(unsigned char byte, std::vector<std::string>& keys) {
  // Alt on a key with no PC code is swallowed: it must not type the bare key.
  if (byte < kAltCodes.size() && kAltCodes[byte] != 0) PushCode(kAltCodes[byte], keys);
}

void Emit(const Key& key, std::vector<std::string>& keys) {
  switch (key.kind) {
    case Key::Kind::kNav: {
      const NavCodes& codes = kNavCodes[key.value];
      if ((key.mods & kAlt) && codes.alt) return PushCode(codes.alt, keys);
      if ((key.mods & kCtrl) && codes.ctrl) return PushCode(codes.ctrl, keys);
      return PushCode(codes.plain, keys);
    }
    case Key::Kind::kFunction: {
      // Rows of PC codes: plain, Shift, Ctrl, Alt. F11 and F12 come in pairs
      // after the four F1-F10 runs.
      const int row = (key.mods & kAlt) ? 3 : (key.mods & kCtrl) ? 2 : (key.mods & kShift) ? 1 : 0;
      if (key.value <= 10) return PushCode(kF1Codes[row] + key.value - 1, keys);
      return PushCode(133 + 2 * row + key.value - 11, keys);
    }
    case Key::Kind::kChar:
      if (key.mods & kAlt) return PushAlt(key.value, keys);
      keys.emplace_back(1, static_cast<char>(key.value));
      return;
    case Key::Kind::kExtended:
      return PushCode(key.value, keys);
  }
}

namespace {

// xterm's modifier parameter; 0 and 1 both mean none.
int ModsFromParam(int m) {
  if (m < 2) return 0;
  const int bits = m - 1;
  return (bits & (kShift | kAlt | kCtrl)) | ((bits & kMeta) ? kAlt : 0);
}

std::optional<Nav> NavFromFinal(unsigned char final) {
  switch (final) {
    case 'A':
      return Nav::kUp;
    case 'B':
      return Nav::kDown;
    case 'C':
      return Nav::kRight;
    case 'D':
      return Nav::kLeft;
    case 'H':
      return Nav::kHome;
    case 'F':
      return Nav::kEnd;
    case 'E':
      return Nav::kCentre;
    default:
      return std::nullopt;
  }
}

int FunctionFromFinal(unsigned char final) {
  return (final >= 'P' && final <= 'S') ? final - 'P' + 1 : 0;
}

// ESC [ n ~ and rxvt's ESC [ n $ / ^ / @.
std::optional<Key> DecodeTilde(const Params& params, unsigned char final, KeyDialect dialect) {
  int mods = ModsFromParam(params.Get(1));
  if (final == '$') mods |= kShift;
  if (final == '^') mods |= kCtrl;
  if (final == '@') mods |= kCtrl | kShift;
  const int n = params.Get(0);
  switch (n) {
    case 1:
      return NavKey(Nav::kHome, mods);
    case 2:
      return NavKey(Nav::kIns, mods);
    case 3:
      return NavKey(Nav::kDel, mods);
    case 4:
      return NavKey(Nav::kEnd, mods);
    case 5:
      return NavKey(Nav::kPgUp, mods);
    case 6:
      return NavKey(Nav::kPgDn, mods);
    case 7:
      return NavKey(Nav::kHome, mods);  // rxvt
    case 8:
      return NavKey(Nav::kEnd, mods);  // rxvt
    default:
      break;
  }
  if (n >= 11 && n <= 15) return FunctionKey(n - 10, mods);
  if (n >= 17 && n <= 21) return FunctionKey(n - 11, mods);
  if (n == 23 || n == 24) {
    // rxvt sends Shift+F1/F2 as F11/F12, so Ctrl+F11 and Ctrl+Shift+F1 are
    // both ESC [ 23 ^. Taking it as F1 keeps the help key reachable.
    if (final == '^' || final == '@') return FunctionKey(n - 22, mods | kShift);
    return FunctionKey(n - 12, mods);
  }
  // F13 and up: Shift+F1.. on the Linux console, Shift+F3.. where Shift adds
  // ten to the key number (rxvt, PuTTY).
  int shifted = 0;
  if (n == 25 || n == 26) shifted = n - 24;
  if (n == 28 || n == 29) shifted = n - 25;
  if (n >= 31 && n <= 34) shifted = n - 26;
  if (shifted == 0) return std::nullopt;  // includes a paste end marker outside a paste
  if (dialect != KeyDialect::kLinux) shifted += 2;
  return FunctionKey(shifted, mods | kShift);
}

// kitty's CSI code ; mods u. Only unmodified keys with a plain meaning.
std::optional<Key> DecodeKitty(const Params& params) {
  const int m = params.Count() >= 2 ? params.Get(1) : 1;
  constexpr int kLockBits = 64 | 128;  // Caps Lock, Num Lock
  if (m > 1 && ((m - 1) & ~kLockBits) != 0) return std::nullopt;
  const int code = params.Get(0);
  switch (code) {
    case 27:
      return CharKey('\x1b');
    case 13:
      return CharKey('\r');
    case 127:
      return CharKey('\b');
    case 9:
      return CharKey('\t');
    default:
      break;
  }
  if (code >= 32 && code <= 126) return CharKey(static_cast<char>(code));
  return std::nullopt;
}

}  // namespace

std::optional<Key> DecodeCsi(const Params& params, unsigned char final, KeyDialect dialect) {
  switch (final) {
    case '~':
    case '$':
    case '^':
    case '@':
      return DecodeTilde(params, final, dialect);
    case 'u':
      return DecodeKitty(params);
    case 'Z':
      return Key{Key::Kind::kExtended, kShiftTabCode};
    case 'G':
      return NavKey(Nav::kCentre, 0);  // Linux console keypad 5
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift+arrows
      if (params.Count() == 0) return NavKey(*NavFromFinal(final - 'a' + 'A'), kShift);
      return std::nullopt;
    default:
      break;
  }
  // Letter keys carry 1 (or nothing) first; anything else is a report such
  // as the cursor position ESC [ 24 ; 80 R, not Ctrl+F3.
  if (params.Get(0) > 1) return std::nullopt;
  const int mods = ModsFromParam(params.Get(1));
  if (const auto nav = NavFromFinal(final)) return NavKey(*nav, mods);
  if (const int number = FunctionFromFinal(final)) return FunctionKey(number, mods);
  return std::nullopt;  // focus in/out (I, O), mouse and the rest
}

std::optional<Key> DecodeSs3(const Params& params, unsigned char final, KeyDialect dialect) {
  // Konsole puts the modifier straight after ESC O (ESC O 5 P), old VTE after
  // a 1 (ESC O 1 ; 5 P).
  const int mods = ModsFromParam(params.Get(params.Count() >= 2 ? 1 : 0));
  const bool pcKeypad = dialect == KeyDialect::kLinux || dialect == KeyDialect::kPutty;
  if (pcKeypad && params.Count() == 0) {
    // PC keypad / * - on the VT100 PF2-PF4 keys, which xterm uses for F2-F4.
    if (final == 'Q') return CharKey('/');
    if (final == 'R') return CharKey('*');
    if (final == 'S') return CharKey('-');
  }
  if (final >= 'p' && final <= 'y') return CharKey(static_cast<char>('0' + final - 'p'));
  switch (final) {
    case 'n':
      return CharKey('.');
    case 'k':
      return CharKey('+');
    case 'l':
      return CharKey('+');  // VT100 ",", on keypad + for Linux and PuTTY
    case 'm':
      return CharKey('-');
    case 'j':
      return CharKey('*');
    case 'o':
      return CharKey('/');
    case 'M':
      return CharKey('\r');
    case 'X':
      return CharKey('=');
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return NavKey(*NavFromFinal(final - 'a' + 'A'), kCtrl);  // rxvt Ctrl+arrows
    default:
      break;
  }
  if (const auto nav = NavFromFinal(final)) return NavKey(*nav, mods);
  if (const int number = FunctionFromFinal(final)) return FunctionKey(number, mods);
  return std::nullopt;
}

}  // namespace talven::sequences
