#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "console/keys.h"

namespace talven {
namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kBel = 7;
constexpr unsigned char kSt = 0x9C;  // 8-bit String Terminator

constexpr char32_t kMinusSign = 0x2212;

// ESC and one of these opens a control string: OSC, DCS, APC, PM, SOS.
bool IsStringIntroducer(unsigned char byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// Modifier bits, laid out as in xterm's parameter m = 1 + bits.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;  // xterm with alwaysUseMods; counts as Alt

constexpr std::uint8_t kAltEscCode = 1;
constexpr std::uint8_t kShiftTabCode = 15;
constexpr std::uint8_t kNulCode = 3;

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
  codes[kEsc] = kAltEscCode;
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

// A decoded key before it becomes a PC key text.
struct Key {
  enum class Kind : std::uint8_t { kNav, kFunction, kChar, kExtended };
  Kind kind;
  int value;  // Nav, function key number 1-12, character, or scan code
  int mods = 0;
};

Key NavKey(Nav nav, int mods) {
  return {Key::Kind::kNav, static_cast<int>(nav), mods};
}
Key FunctionKey(int number, int mods) {
  return {Key::Kind::kFunction, number, mods};
}
Key CharKey(char c) {
  return {Key::Kind::kChar, static_cast<unsigned char>(c)};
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

// Numeric parameters of a sequence. Empty or missing ones read as 0.
class Params {
 public:
  // Returns false for anything but digits, ';' and ':' (private markers such
  // as '?' or '<', intermediates): terminal reports and mouse events, not keys.
  bool Parse(std::string_view body) {
    if (body.empty()) return true;
    count_ = 1;
    bool subParam = false;  // kitty's ':' alternatives: only the first counts
    for (const char c : body) {
      if (c >= '0' && c <= '9') {
        if (subParam || count_ > static_cast<int>(values_.size())) continue;
        int& value = values_[count_ - 1];
        value = std::min(value * 10 + (c - '0'), 100000);
      } else if (c == ';') {
        ++count_;
        subParam = false;
      } else if (c == ':') {
        subParam = true;
      } else {
        return false;
      }
    }
    return true;
  }

  int Count() const { return count_; }
  int Get(int index) const {
    return index < std::min(count_, static_cast<int>(values_.size())) ? values_[index] : 0;
  }

 private:
  std::array<int, 4> values_{};
  int count_ = 0;
};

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

}  // namespace

KeyDecoder::KeyDecoder(KeyDialect dialect, std::chrono::milliseconds escapeDelay)
    : dialect_(dialect), escapeDelay_(escapeDelay) {
  body_.reserve(kMaxBody);
}

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point now,
                      std::vector<std::string>& keys) {
  Tick(now, keys);
  for (const char c : bytes) Step(static_cast<unsigned char>(c), keys);
  // Only a byte that arrived restarts the delay, not an empty read.
  if (!bytes.empty()) lastByte_ = now;
}

void KeyDecoder::Tick(Clock::time_point now, std::vector<std::string>& keys) {
  if (inPaste_) {
    if (now - lastByte_ >= PasteTimeout()) EndPaste();
    return;
  }
  if (state_ != State::kIdle && now - lastByte_ >= escapeDelay_) Expire(keys);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::Deadline() const {
  if (inPaste_) return lastByte_ + PasteTimeout();
  if (state_ == State::kIdle) return std::nullopt;
  return lastByte_ + escapeDelay_;
}

// A link slow enough to need a longer escape delay may pause that long inside a paste too.
std::chrono::milliseconds KeyDecoder::PasteTimeout() const {
  return std::max(kPasteTimeout, escapeDelay_);
}

void KeyDecoder::Step(unsigned char byte, std::vector<std::string>& keys) {
  if (inPaste_) return PasteByte(byte, keys);
  switch (state_) {
    case State::kIdle:
      return PlainByte(byte, keys);
    case State::kEscape:
      if (byte == kEsc) {
        state_ = State::kEscapeEscape;
        return;
      }
      if (byte == '[' || byte == 'O') return StartSequence(byte, false);
      if (IsStringIntroducer(byte)) return StartString(byte);
      state_ = State::kIdle;
      // Alt+a non-ASCII character: the lead byte goes here, the rest of the
      // UTF-8 character is swallowed like any other byte >= 0x80.
      if (byte < 0x80) PushAlt(byte, keys);
      return;
    case State::kEscapeEscape:
      if (byte == '[' || byte == 'O') return StartSequence(byte, true);
      if (IsStringIntroducer(byte)) {
        // No terminal puts Alt on a control string: the first ESC was the Esc
        // key, and a reply came straight after it.
        keys.emplace_back(1, '\x1b');
        return StartString(byte);
      }
      state_ = State::kIdle;
      PushCode(kAltEscCode, keys);
      return PlainByte(byte, keys);
    case State::kMouse:
      if (--mouseLeft_ == 0) Reset();
      return;
    case State::kString:
      stringText_ = true;
      if (byte == kEsc) {
        state_ = State::kStringEscape;
      } else if (EndsString(byte)) {
        Reset();
      }
      return;
    case State::kStringEscape:
      if (byte == '\\') return Reset();  // ST
      // Any other ESC cuts the string short and starts something new, as it
      // does in the terminal's own parser.
      Reset();
      state_ = State::kEscape;
      return Step(byte, keys);
    case State::kSequence:
    case State::kLinuxFunction:
      break;
  }
  // Inside a sequence only 0x20-0x7E belong to it. Anything else (a new ESC,
  // Enter) means the sequence was cut short: drop it and take the byte afresh.
  if (byte < 0x20 || byte > 0x7E) {
    Reset();
    return PlainByte(byte, keys);
  }
  if (state_ == State::kLinuxFunction) {
    if (byte >= 'A' && byte <= 'E') {
      Emit(FunctionKey(byte - 'A' + 1, altPrefix_ ? kAlt : 0), keys);
    }
    return Reset();
  }
  if (introducer_ == '[' && body_.empty() && !overflow_ && byte == '[') {
    state_ = State::kLinuxFunction;
    return;
  }
  // An X10 mouse report: three bytes of any value (32 + the button, the
  // column and the row) that would otherwise type as Space, digits and
  // operators. ESC O M is keypad Enter, so only after ESC [.
  if (introducer_ == '[' && body_.empty() && !overflow_ && byte == 'M') {
    state_ = State::kMouse;
    mouseLeft_ = 3;
    return;
  }
  // rxvt ends modified keys with '$', which is an intermediate byte by the
  // book; no key sequence uses '$' as one, so it ends a CSI here.
  if (byte >= 0x40 || (introducer_ == '[' && byte == '$')) {
    FinishSequence(byte, keys);
    return Reset();
  }
  if (body_.size() < kMaxBody) {
    body_.push_back(static_cast<char>(byte));
  } else {
    overflow_ = true;  // keep swallowing up to the final byte
  }
}

void KeyDecoder::PlainByte(unsigned char byte, std::vector<std::string>& keys) {
  switch (byte) {
    case 0:
      return PushCode(kNulCode, keys);  // Ctrl+Space / Ctrl+@
    case 8:
    case 127:
      keys.emplace_back(1, '\b');
      return;
    case 10:  // tmux sends keypad Enter as LF
    case 13:
      keys.emplace_back(1, '\r');
      return;
    case kEsc:
      state_ = State::kEscape;
      return;
    default:
      break;
  }
  // Bytes >= 0x80 are UTF-8 (or stray): no calculator key is non-ASCII.
  if (byte < 0x80) keys.emplace_back(1, static_cast<char>(byte));
}

void KeyDecoder::StartSequence(unsigned char introducer, bool alt) {
  state_ = State::kSequence;
  introducer_ = introducer;
  altPrefix_ = alt;
}

void KeyDecoder::StartString(unsigned char introducer) {
  state_ = State::kString;
  introducer_ = introducer;
}

// True for the byte that ends a control string: BEL, or the 8-bit ST where it
// cannot be part of a UTF-8 character of the string's text (a window title
// holding "Ĝ" carries C4 9C). The ranges are those of well-formed UTF-8.
bool KeyDecoder::EndsString(unsigned char byte) {
  if (utf8Left_ > 0) {
    if (byte >= utf8Low_ && byte <= utf8High_) {
      --utf8Left_;
      utf8Low_ = 0x80;
      utf8High_ = 0xBF;
      return false;
    }
    utf8Left_ = 0;  // a broken character: the byte stands on its own
  }
  if (byte == kBel || byte == kSt) return true;
  if (byte >= 0xC2 && byte <= 0xF4) {
    utf8Left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    utf8Low_ = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
    utf8High_ = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
  }
  return false;
}

void KeyDecoder::FinishSequence(unsigned char final, std::vector<std::string>& keys) {
  if (overflow_) return;
  if (introducer_ == '[' && final == '~' && body_ == "200") {
    // No terminal puts Alt on a paste: the first ESC was the Esc key.
    if (altPrefix_) keys.emplace_back(1, '\x1b');
    inPaste_ = true;
    return;
  }
  Params params;
  if (!params.Parse(body_)) return;
  const std::optional<Key> key =
      introducer_ == '[' ? DecodeCsi(params, final, dialect_) : DecodeSs3(params, final, dialect_);
  if (!key) return;
  Key result = *key;
  if (altPrefix_) result.mods |= kAlt;
  Emit(result, keys);
}

void KeyDecoder::Expire(std::vector<std::string>& keys) {
  switch (state_) {
    case State::kEscape:
      keys.emplace_back(1, '\x1b');
      break;
    case State::kEscapeEscape:
      PushCode(kAltEscCode, keys);
      break;
    case State::kSequence:
      // Alt+Shift+O is ESC O with nothing after it; any longer remnant is a
      // sequence cut off in transit and is swallowed.
      if (body_.empty() && !altPrefix_ && !overflow_) PushAlt(introducer_, keys);
      break;
    case State::kString:
    case State::kStringEscape:
      // A string whose end never comes (its writer killed mid-reply, the ST
      // lost) would swallow every key typed after it. A terminal sends a
      // string in one burst, so a pause as long as the escape delay means the
      // rest is not coming, just as for a sequence cut off in transit.
      // Alt+Shift+P and Alt+Shift+X are ESC P and ESC X with nothing after.
      if (!stringText_) PushAlt(introducer_, keys);
      break;
    case State::kMouse:
    case State::kIdle:
    case State::kLinuxFunction:
      break;
  }
  Reset();
}

void KeyDecoder::Reset() {
  state_ = State::kIdle;
  introducer_ = 0;
  altPrefix_ = false;
  overflow_ = false;
  body_.clear();
  stringText_ = false;
  utf8Left_ = 0;
  utf8Low_ = 0x80;
  utf8High_ = 0xBF;
  mouseLeft_ = 0;
}

// Inside a paste only the end marker means anything; bytes that began to
// look like it and then did not are pasted text after all.
void KeyDecoder::PasteByte(unsigned char byte, std::vector<std::string>& keys) {
  if (static_cast<char>(byte) == kPasteEndMarker[endMatched_]) {
    if (++endMatched_ == kPasteEndMarker.size()) EndPaste();
    return;
  }
  const std::uint8_t held = std::exchange(endMatched_, 0);
  for (std::uint8_t i = 0; i < held; ++i) {
    PastedCharacter(static_cast<unsigned char>(kPasteEndMarker[i]), keys);
  }
  if (static_cast<char>(byte) == kPasteEndMarker[0]) {
    endMatched_ = 1;
    return;
  }
  PastedCharacter(byte, keys);
}

void KeyDecoder::PastedCharacter(unsigned char byte, std::vector<std::string>& keys) {
  if (pasteUtf8Left_ > 0) {
    if (byte >= pasteUtf8Low_ && byte <= pasteUtf8High_) {
      pasteCodePoint_ = pasteCodePoint_ << 6 | (byte & 0x3F);
      pasteUtf8Low_ = 0x80;
      pasteUtf8High_ = 0xBF;
      if (--pasteUtf8Left_ == 0 && pasteCodePoint_ == kMinusSign) keys.push_back(PastedKey('-'));
      return;
    }
    pasteUtf8Left_ = 0;  // a broken character: the byte stands on its own
  }
  if (byte == '\r' || byte == '\n') {
    // CR LF is one line break; LF CR and CR CR are two.
    if (byte == '\r' || !afterReturn_) keys.push_back(PastedKey(kPastedLineBreak));
    afterReturn_ = byte == '\r';
    return;
  }
  afterReturn_ = false;
  if (byte >= 0xC2 && byte <= 0xF4) {
    pasteUtf8Left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    pasteUtf8Low_ = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
    pasteUtf8High_ = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
    pasteCodePoint_ = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
    return;
  }
  // Controls (Esc, Backspace, Tab, ...) and stray bytes do nothing in a paste.
  if (byte >= 0x20 && byte < 0x7F) keys.push_back(PastedKey(static_cast<char>(byte)));
}

void KeyDecoder::EndPaste() {
  inPaste_ = false;
  endMatched_ = 0;
  afterReturn_ = false;
  pasteUtf8Left_ = 0;
  pasteUtf8Low_ = 0x80;
  pasteUtf8High_ = 0xBF;
  pasteCodePoint_ = 0;
}

std::chrono::milliseconds ParseEscDelay(const char* text) {
  if (text == nullptr || *text == '\0') return KeyDecoder::kDefaultEscapeDelay;
  std::chrono::milliseconds::rep ms = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return KeyDecoder::kDefaultEscapeDelay;
    // Capped at every digit, so a thousand digits cannot overflow either.
    ms = std::min(ms * 10 + (*c - '0'), kMaxEscapeDelay.count());
  }
  return std::chrono::milliseconds(ms);
}

}  // namespace talven
