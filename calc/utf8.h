// UTF-8 text as characters, for reading pasted lines and showing them.
#pragma once

#include <string>
#include <string_view>

namespace talven {

// Stands for a byte that begins no well-formed character (a stray
// continuation byte, an overlong form, a surrogate, a cut-off character).
inline constexpr char32_t kBrokenCharacter = 0xFFFD;

std::u32string DecodeUtf8(std::string_view text);

}  // namespace talven
