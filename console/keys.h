// Key texts as the key poll returns them: one character for an ordinary key,
// code 0 followed by the PC scan code for an extended key, or pasted text.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talven {

inline std::string ExtendedKey(std::uint8_t scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

// PC scan codes of F1, with Shift, with Ctrl and with Alt, in that order:
// the keys the help trap takes. The other function keys follow each of them
// in runs of ten (F2 is kF1Codes[0] + 1, and so on).
inline constexpr std::array<std::uint8_t, 4> kF1Codes = {59, 84, 94, 104};

namespace scan {
inline constexpr std::uint8_t kF1 = kF1Codes[0];
inline constexpr std::uint8_t kShiftF1 = kF1Codes[1];
inline constexpr std::uint8_t kCtrlF1 = kF1Codes[2];
inline constexpr std::uint8_t kAltF1 = kF1Codes[3];
}  // namespace scan

// Pasted text is data, not key presses: its key text equals no key's, and
// like an extended key's it starts below "0", so it falls in no range of keys
// either. A paste comes as one or more such keys, in order: kPastedMark, then
// kPasteGoesOn or kPasteEnds, then text. Each key's text is whole lines, each
// ended by kPastedLineBreak (whichever of CR, LF or CR LF the terminal sent);
// the key that ends the paste also carries the text after its last line
// break, if any. Control strings and sequences inside a paste are not text
// and are gone; other control characters but the tab come as spaces.
inline constexpr char kPastedMark = '\x1e';
inline constexpr char kPasteGoesOn = 'c';
inline constexpr char kPasteEnds = 'e';
inline constexpr char kPastedLineBreak = '\n';
// The most of one pasted line that is kept: a longer line is cut to this
// many bytes, and a line that long is never read.
inline constexpr std::size_t kMaxPastedLine = 4096;

inline std::string PastedText(std::string_view text, bool ends) {
  std::string key{kPastedMark, ends ? kPasteEnds : kPasteGoesOn};
  key.append(text);
  return key;
}

inline bool IsPastedKey(std::string_view key) {
  return key.size() >= 2 && key[0] == kPastedMark;
}

inline bool PasteEnds(std::string_view pastedKey) {
  return pastedKey[1] == kPasteEnds;
}

inline std::string_view PastedTextOf(std::string_view pastedKey) {
  return pastedKey.substr(2);
}

// True for F1 with or without Shift, Ctrl or Alt.
inline bool IsF1Key(std::string_view key) {
  if (key.size() != 2 || key[0] != '\0') return false;
  const auto code = static_cast<std::uint8_t>(key[1]);
  return std::find(kF1Codes.begin(), kF1Codes.end(), code) != kF1Codes.end();
}

}  // namespace talven
