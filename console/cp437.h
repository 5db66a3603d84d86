// The CP437 character set of the cell model, as Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talven {

// The Unicode character that CP437 code `code` shows on a PC screen.
char32_t Cp437ToUnicode(std::uint8_t code);

// Appends the UTF-8 form of `c` to `out`.
void AppendUtf8(std::string& out, char32_t c);

// CP437 text as UTF-8, for logs and test expectations.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace talven
