#include "text/quoting.h"

#include <cwchar>
#include <cwctype>

namespace talven {
namespace {

void Escape(unsigned char byte, std::string& out) {
  static constexpr char kLetters[] = "abtnvfr";  // for 7 to 13
  if (byte >= 7 && byte <= 13) {
    out += '\\';
    out += kLetters[byte - 7];
    return;
  }
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string Quoted(std::string_view text) {
  // Built in place: "'" + a temporary draws a false -Wrestrict from GCC 12.
  std::string quoted(1, '\'');
  quoted += Escaped(text);
  quoted += '\'';
  return quoted;
}

std::string Escaped(std::string_view text) {
  std::string out;
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte == '\\') {
      out += "\\\\";
      ++at;
      continue;
    }
    if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    // Beyond ASCII the locale says what a character is, and whether it prints.
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (byte >= 0x80 && length != 0 && length <= text.size() - at && std::iswprint(wide)) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    state = {};
    Escape(byte, out);
    ++at;
  }
  return out;
}

}  // namespace talven
