#include "terminal/key_decoder.h"

#include <algorithm>
#include <utility>

#include "console/keys.h"
#include "terminal/key_sequences.h"

namespace talven {
namespace {

using sequences::kAlt;
using sequences::kAltEscCode;
using sequences::kNulCode;
using sequences::PushAlt;
using sequences::PushCode;

constexpr unsigned char kEsc = 27;
constexpr unsigned char kBel = 7;
constexpr unsigned char kSt = 0x9C;  // 8-bit String Terminator

// ESC and one of these opens a control string: OSC, DCS, APC, PM, SOS.
bool IsStringIntroducer(unsigned char byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// A byte that a paste's text keeps as it is.
bool IsPastedText(unsigned char byte) {
  return (byte >= 0x20 && byte != 0x7F) || byte == '\t';
}

}  // namespace

KeyDecoder::KeyDecoder(KeyDialect dialect, std::chrono::milliseconds escapeDelay)
    : dialect_(dialect), escapeDelay_(escapeDelay) {
  body_.reserve(kMaxBody);
}

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point now,
                      std::vector<std::string>& keys) {
  Tick(now, keys);
  for (std::size_t at = 0; at < bytes.size();) {
    if (inPaste_ && state_ == State::kIdle) {
      // Pasted text goes in runs, not byte by byte: a big paste is mostly text.
      std::size_t end = at;
      while (end < bytes.size() && IsPastedText(static_cast<unsigned char>(bytes[end]))) ++end;
      if (end > at) {
        PastedRun(bytes.substr(at, end - at));
        at = end;
        continue;
      }
    }
    Step(static_cast<unsigned char>(bytes[at++]), keys);
  }
  // Only a byte that arrived restarts the delay, not an empty read.
  if (!bytes.empty()) lastByte_ = now;
  // The lines a read completed go at once; the paste may go on for long.
  if (inPaste_) HandOverPaste(false, keys);
}

void KeyDecoder::Tick(Clock::time_point now, std::vector<std::string>& keys) {
  if (inPaste_) {
    if (now - lastByte_ >= PasteTimeout()) HandOverPaste(true, keys);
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
  switch (state_) {
    case State::kIdle:
      if (inPaste_) {
        if (byte == kEsc) {
          state_ = State::kEscape;
          return;
        }
        return PastedByte(byte);
      }
      return PlainByte(byte, keys);
    case State::kEscape:
      if (inPaste_) {
        // Text never holds ESC: whatever it begins is swallowed whole.
        if (byte == '[' || byte == 'O') return StartSequence(byte, false);
        if (IsStringIntroducer(byte)) return StartString(byte);
        if (byte == kEsc) return;
        if (byte >= 0x20 && byte <= 0x2F) {
          state_ = State::kPastedEscape;  // ESC ( B and the like
          return;
        }
        Reset();
        if (byte < 0x20 || byte > 0x7E) return Step(byte, keys);
        return;
      }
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
    case State::kPastedEscape:
      if (byte >= 0x20 && byte <= 0x2F) return;
      Reset();
      if (byte < 0x20 || byte > 0x7E) return Step(byte, keys);
      return;
    case State::kSequence:
    case State::kLinuxFunction:
      break;
  }
  // Inside a sequence only 0x20-0x7E belong to it. Anything else (a new ESC,
  // Enter) means the sequence was cut short: drop it and take the byte afresh.
  if (byte < 0x20 || byte > 0x7E) {
    Reset();
    return Step(byte, keys);
  }
  if (state_ == State::kLinuxFunction) {
    if (byte >= 'A' && byte <= 'E') {
      sequences::Emit(sequences::FunctionKey(byte - 'A' + 1, altPrefix_ ? kAlt : 0), keys);
    }
    return Reset();
  }
  if (introducer_ == '[' && body_.empty() && !overflow_ && byte == '[' && !inPaste_) {
    state_ = State::kLinuxFunction;
    return;
  }
  // An X10 mouse report: three bytes of any value (32 + the button, the
  // column and the row) that would otherwise type as Space, digits and
  // operators. ESC O M is keypad Enter, so only after ESC [.
  if (introducer_ == '[' && body_.empty() && !overflow_ && byte == 'M' && !inPaste_) {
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
  if (stringUtf8_.Continues(byte)) return false;
  return byte == kBel || byte == kSt;
}

// The ranges are those of well-formed UTF-8; a byte out of range breaks the
// character and stands on its own.
bool KeyDecoder::Utf8Tracker::Continues(unsigned char byte) {
  if (left_ > 0) {
    if (byte >= low_ && byte <= high_) {
      --left_;
      low_ = 0x80;
      high_ = 0xBF;
      return true;
    }
    left_ = 0;
  }
  if (byte >= 0xC2 && byte <= 0xF4) {
    left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    low_ = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
    high_ = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
  }
  return false;
}

void KeyDecoder::FinishSequence(unsigned char final, std::vector<std::string>& keys) {
  if (overflow_) return;
  if (inPaste_) {
    // Only the end marker means anything; a nested start marker is swallowed.
    if (introducer_ == '[' && final == '~' && body_ == "201") HandOverPaste(true, keys);
    return;
  }
  if (introducer_ == '[' && final == '~' && body_ == "200") {
    // No terminal puts Alt on a paste: the first ESC was the Esc key.
    if (altPrefix_) keys.emplace_back(1, '\x1b');
    inPaste_ = true;
    return;
  }
  sequences::Params params;
  if (!params.Parse(body_)) return;
  const std::optional<sequences::Key> key = introducer_ == '['
                                                ? sequences::DecodeCsi(params, final, dialect_)
                                                : sequences::DecodeSs3(params, final, dialect_);
  if (!key) return;
  sequences::Key result = *key;
  if (altPrefix_) result.mods |= kAlt;
  sequences::Emit(result, keys);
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
    case State::kPastedEscape:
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
  stringUtf8_.Reset();
  mouseLeft_ = 0;
}

void KeyDecoder::PastedByte(unsigned char byte) {
  if (byte == '\r' || byte == '\n') {
    // CR LF is one line break; LF CR and CR CR are two.
    const bool sameBreak = byte == '\n' && afterReturn_;
    afterReturn_ = byte == '\r';
    if (sameBreak) return;
    pastedText_ += kPastedLineBreak;
    lineStart_ = pastedText_.size();
    return;
  }
  // Control characters are no text; a blank keeps apart what they stood between.
  const char kept = IsPastedText(byte) ? static_cast<char>(byte) : ' ';
  PastedRun(std::string_view(&kept, 1));
}

void KeyDecoder::PastedRun(std::string_view text) {
  afterReturn_ = false;
  const std::size_t room =
      kMaxPastedLine - std::min(kMaxPastedLine, pastedText_.size() - lineStart_);
  pastedText_.append(text.substr(0, room));
}

void KeyDecoder::HandOverPaste(bool ends, std::vector<std::string>& keys) {
  if (ends) {
    keys.push_back(PastedText(pastedText_, true));
    pastedText_.clear();
    lineStart_ = 0;
    inPaste_ = false;
    afterReturn_ = false;
    Reset();  // a sequence cut off by the end of the paste
    return;
  }
  // Whole lines only: the one being pasted waits for its end.
  if (lineStart_ == 0) return;
  keys.push_back(PastedText(std::string_view(pastedText_).substr(0, lineStart_), false));
  pastedText_.erase(0, lineStart_);
  lineStart_ = 0;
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
