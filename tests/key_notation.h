// Keys written the way a user types them: "12+3= <F1> <Esc> <Alt-q> <Space>".
// A plain token is one key per character; <Name> is one named key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talven::testing {

std::vector<std::string> ParseKeys(std::string_view notation);

// A key text in readable form, for failure messages: "<0,59>", "<27>", "5".
std::string DescribeKey(std::string_view key);

}  // namespace talven::testing
