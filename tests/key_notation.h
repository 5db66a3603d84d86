// Keys written the way a user types them: "12+3= <F1> <Esc> <Alt-q> <Space>".
// A plain token is one key per character; <Name> is one named key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talven::testing {

std::vector<std::string> ParseKeys(std::string_view notation);

// `text` as the key decoder hands over a bracketed paste of it: every
// character a pasted one, "\n" a pasted line break.
std::vector<std::string> PastedKeys(std::string_view text);

}  // namespace talven::testing
