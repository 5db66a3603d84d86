// The calculator face right after start-up: every row and its colours. Shared
// by the screen tests and the terminal tests, so both layers check one picture.
#pragma once

#include <array>
#include <string_view>

namespace talven::testing {

// One screen row of the expected picture. The array index is the screen row less one, so the row
// showing the starting 0, at index 19, is screen row 20. Text and colours are kept apart because
// their boundaries differ: a colour run can cover frame, blanks and digits alike. Both views point
// at string literals, so a row owns nothing and can be copied freely.
struct GoldenRow {
  // The width is 80 characters, not 80 bytes: the frame and shading characters take three bytes
  // each in UTF-8, so size() is larger on those rows and a byte offset is not a column. Trailing
  // blanks count towards the width and must be kept when a row is edited.
  std::string_view text;     // 80 columns, UTF-8
  // Runs go from left to right, separated by a space, and their lengths add up to 80. "7/0x47" is
  // foreground 7, background 0, for 47 columns, not a hexadecimal number. In "7/0x39 14/1x2
  // 10/1x22 14/1x2 7/0x15" the first two runs end at column 41, so the third covers columns 42 to
  // 63.
  std::string_view colours;  // foreground/background x run length
};

// clang-format off
inline constexpr std::array<GoldenRow, 25> kFaceAtStart = {{
  {"                                               Decimal                          ", "7/0x47 12/0x7 7/0x26"},
  {"                                       ╔═══   TALVEN 1.0    ════╗               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║  ▒▒>  Calculator  <▒▒  ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ╟────────────────────────╢               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                        ║               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ╟────────────────────────╢               ", "7/0x39 14/1x26 7/0x15"},
  {"                                       ║                      0 ║               ", "7/0x39 14/1x2 10/1x22 14/1x2 7/0x15"},
  {"                                       ╚════════════════════════╝               ", "7/0x39 14/1x26 7/0x15"},
  {"                                                                                ", "7/0x80"},
  {"                                             + - / *  ^ = H Q                   ", "7/0x45 12/0x17 7/0x18"},
  {"                                                                                ", "7/0x80"},
  {"                                                                                ", "7/0x80"},
}};
// clang-format on

}  // namespace talven::testing
