// NO_COLOR end to end: the face, the help and the fault screen drawn in the
// looks of a terminal without colour, and not one colour sequence sent.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/pty_harness.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

PtyOptions WithNoColour(std::string_view value) {
  PtyOptions options = TestOptions();
  options.environment.push_back("NO_COLOR=" + std::string(value));
  return options;
}

bool IsColourParameter(int n) {
  return (n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) ||
         (n >= 100 && n <= 107);
}

// The first SGR sequence in `output` that sets a colour, or an empty text.
std::string FirstColourSequence(const std::string& output) {
  for (std::size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < output.size() && (std::isdigit(static_cast<unsigned char>(output[end])) ||
                                   output[end] == ';' || output[end] == ':')) {
      ++end;
    }
    if (end >= output.size() || output[end] != 'm') continue;
    const std::string parameters = output.substr(at + 2, end - at - 2);
    std::size_t start = 0;
    while (start <= parameters.size()) {
      std::size_t stop = parameters.find_first_of(";:", start);
      if (stop == std::string::npos) stop = parameters.size();
      const std::string number = parameters.substr(start, stop - start);
      if (!number.empty() && IsColourParameter(std::stoi(number))) {
        return "\\e[" + parameters + "m";
      }
      start = stop + 1;
    }
  }
  return "";
}

TEST(NoColourTest, FaceHelpAndFaultScreenSendNoColour) {
  PtyHarness pty(WithNoColour("1"));
  // A frame may come in more than one read: wait for its lowest cell checked.
  ASSERT_TRUE(pty.WaitFor([&] { return pty.Colours(20, 63).reverse; })) << pty.Screen();
  ASSERT_EQ(pty.Text(1, 48, 7), "Decimal");
  // Bright foregrounds in bold, a background other than black in reverse.
  EXPECT_TRUE(pty.Colours(1, 48).bold);
  EXPECT_FALSE(pty.Colours(1, 48).reverse);
  EXPECT_TRUE(pty.Colours(2, 40).bold);
  EXPECT_TRUE(pty.Colours(2, 40).reverse);
  EXPECT_TRUE(pty.Colours(20, 63).reverse);
  pty.Send("\x1bOP");  // F1
  ASSERT_TRUE(pty.WaitFor([&] { return pty.Row(1).find_first_not_of(' ') < 37; })) << pty.Screen();
  pty.Send("x");  // closes the help
  pty.Send("999^999=");
  ASSERT_TRUE(pty.WaitForText(1, 1, "OverFlow...  Press Enter to quit."));
  EXPECT_TRUE(pty.Colours(1, 1).bold);
  EXPECT_TRUE(pty.Colours(1, 1).reverse);
  ASSERT_TRUE(QuitsCleanly(pty));
  EXPECT_EQ(FirstColourSequence(pty.Output()), "");
}

// Set but empty counts as not set.
TEST(NoColourTest, EmptyValueLeavesTheColours) {
  PtyHarness pty(WithNoColour(""));
  ASSERT_TRUE(pty.WaitForText(2, 40, "╔"));
  EXPECT_EQ(pty.Text(1, 48, 7), "Decimal");
  EXPECT_EQ(pty.Colours(1, 48).PcForeground(), 12);
  EXPECT_EQ(pty.Colours(2, 40).PcBackground(), 1);
  EXPECT_NE(FirstColourSequence(pty.Output()), "");
  EXPECT_TRUE(QuitsCleanly(pty));
}

}  // namespace
}  // namespace talven
