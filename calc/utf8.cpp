/*
 * Decodes UTF-8 strictly into code points and never fails: a byte that starts no complete,
 * well-formed sequence becomes one kBrokenCharacter.
 */
#include "calc/utf8.h"

#include <cstddef>

namespace talven {

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The ranges of well-formed UTF-8 (Unicode, table 3-7).
    std::size_t more = 0;
    // These bounds apply to the second byte alone; narrowing them keeps out overlong forms,
    // surrogates and values above 0x10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Keeps the lead's payload bits: E2 82 AC starts from 2 and ends as 0x20AC.
    char32_t c = lead & (0x7F >> (more + 1));
    std::size_t k = 1;
    for (; more > 0 && k <= more && i + k < text.size(); ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < low || next > high) break;
      c = c << 6 | (next & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    if (more == 0 || k <= more) {
      out.push_back(kBrokenCharacter);
      // Steps over one byte only, so a valid character right after a cut-off sequence is still
      // read.
      ++i;
      continue;
    }
    out.push_back(c);
    i += more + 1;
  }
  return out;
}

}  // namespace talven
