// Key texts as the key poll returns them: one character for an ordinary key,
// or code 0 followed by the PC scan code for an extended key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talven {

inline std::string ExtendedKey(std::uint8_t scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

// PC scan codes of the extended keys the program itself cares about.
namespace scan {
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlF1 = 94;
inline constexpr std::uint8_t kAltF1 = 104;
}  // namespace scan

// True for F1 with or without Shift, Ctrl or Alt: the keys the help trap takes.
inline bool IsF1Key(std::string_view key) {
  if (key.size() != 2 || key[0] != '\0') return false;
  const auto code = static_cast<std::uint8_t>(key[1]);
  return code == scan::kF1 || code == scan::kShiftF1 || code == scan::kCtrlF1 ||
         code == scan::kAltF1;
}

}  // namespace talven
