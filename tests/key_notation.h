// Keys written the way a user types them: "12+3= <F1> <Esc> <Alt-q> <Space>".
// A plain token is one key per character; <Name> is one named key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talven::testing {

std::vector<std::string> ParseKeys(std::string_view notation);

// Keys that change every part of the screen: entries growing, shrinking and
// outgrowing the entry line, every operator, totals in both modes, the help
// over the face twice, and more operations than the tape has lines, with
// short entries and with long ones (the tape is then scrolled rather than
// redrawn). It leaves the program running.
inline constexpr std::string_view kEveryPartOfTheScreen =
    "12345678 <BS> <BS> 9.5+250*3-1.25/7^2= Hff+A0= <Space> H <F1> x "
    "123456789012345678901234= 0+37-74+111-148+185-222+259-296+333-370+407-444+481- "
    "10000000-11234567+12469134-13703701+14938268-16172835+17407402-18641969+ "
    "19876536-21111103+22345670-23580237+24814804-26049371+ "
    "<Enter> <Space> 4 <F1> 5";

// `text` as the key decoder hands over a bracketed paste of it: every
// character a pasted one, "\n" a pasted line break.
std::vector<std::string> PastedKeys(std::string_view text);

}  // namespace talven::testing
