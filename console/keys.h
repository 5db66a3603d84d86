// Key texts as the key poll returns them: one character for an ordinary key,
// code 0 followed by the PC scan code for an extended key, or kPastedMark
// followed by a character that arrived inside a bracketed paste.
#pragma once

#include <algorithm>
#include <array>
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

// A pasted character is data, not a key press: its text equals no key's, and
// like an extended key's it starts below "0", so it falls in no range of keys
// either. Only the paste rule gives it a meaning.
inline constexpr char kPastedMark = '\x1e';
// A line break in a paste, whichever of CR, LF or CR LF the terminal sent.
inline constexpr char kPastedLineBreak = '\n';

inline std::string PastedKey(char character) {
  return std::string{kPastedMark, character};
}

inline bool IsPastedKey(std::string_view key) {
  return key.size() == 2 && key[0] == kPastedMark;
}

// True for F1 with or without Shift, Ctrl or Alt.
inline bool IsF1Key(std::string_view key) {
  if (key.size() != 2 || key[0] != '\0') return false;
  const auto code = static_cast<std::uint8_t>(key[1]);
  return std::find(kF1Codes.begin(), kF1Codes.end(), code) != kF1Codes.end();
}

}  // namespace talven
