// The help's lines as the user sees them from row 1, column 1. Shared by the
// screen tests, the terminal tests and the fuzzer, so all check one text.
#pragma once

#include <array>
#include <string_view>

namespace talven::testing {

inline constexpr std::array<std::string_view, 17> kHelpLines = {
    "   Valid keys are:",
    "",
    "Q or ESC    - Quit TALVEN",
    "H           - Toggle Hex,Decimal",
    "+           - Add",
    "-           - Subtract",
    "*           - Multiply",
    "/           - Divide",
    "^           - Raise to a power",
    "Spacebar    - Clear ",
    "= or ENTER  - Total",
    "",
    "",
    "",
    "Note: to do square roots,",
    "raise to the .5 power.",
    "    eg. 3 ^.5",
};

}  // namespace talven::testing
