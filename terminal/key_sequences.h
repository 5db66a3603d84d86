// The tables of what terminals send for each key, and the decoding of one
// finished escape sequence into a PC key text. Used by the key decoder's
// byte machine (terminal/key_decoder.cpp), which finds where a sequence ends.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace talven::sequences {

// Modifier bits, laid out as in xterm's parameter m = 1 + bits.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;  // xterm with alwaysUseMods; counts as Alt

constexpr std::uint8_t kAltEscCode = 1;
constexpr std::uint8_t kShiftTabCode = 15;
constexpr std::uint8_t kNulCode = 3;

// A decoded key before it becomes a PC key text.
struct Key {
  enum class Kind : std::uint8_t { kNav, kFunction, kChar, kExtended };
  Kind kind;
  int value;  // Nav, function key number 1-12, character, or scan code
  int mods = 0;
};

Key FunctionKey(int number, int mods);

// The PC key text of `code`, appended to `keys`.
void PushCode(std::uint8_t code, std::vector<std::string>& keys);
// Alt and the ASCII key `byte`; nothing where the PC has no code for it.
void PushAlt(unsigned char byte, std::vector<std::string>& keys);
void Emit(const Key& key, std::vector<std::string>& keys);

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

// The key of a finished CSI (ESC [) or SS3 (ESC O) sequence, if it is one.
std::optional<Key> DecodeCsi(const Params& params, unsigned char final, KeyDialect dialect);
std::optional<Key> DecodeSs3(const Params& params, unsigned char final, KeyDialect dialect);

}  // namespace talven::sequences
