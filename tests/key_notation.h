// Keys written the way a user types them: "12+3= <F1> <Esc> <Alt-q> <Space>".
// A plain token is one key per character; <Name> is one named key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talven::testing {

std::vector<std::string> ParseKeys(std::string_view notation);

}  // namespace talven::testing
