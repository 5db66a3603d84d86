// The plain mode end to end: the real binary in a pseudo-terminal, its lines
// read back as the terminal shows them, after keys of every kind.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/tape_session.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

// A tape line as the file and the plain mode have it.
std::string Tape(char mark, std::string_view figure) {
  std::string line{mark, ' '};
  if (figure.size() < 22) line.append(22 - figure.size(), ' ');
  return line.append(figure);
}

PtyOptions Plain(std::vector<std::string> arguments = {"-p"},
                 std::string_view term = "xterm-256color") {
  PtyOptions options = TestOptions(term);
  options.arguments = std::move(arguments);
  return options;
}

// The rows down to the last that is not blank, without the blanks that end them.
std::vector<std::string> Lines(const PtyHarness& pty) {
  std::vector<std::string> lines;
  for (int row = 1; row <= pty.rows(); ++row) {
    std::string text = pty.Row(row);
    text.erase(text.find_last_not_of(' ') + 1);
    lines.push_back(text);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

::testing::AssertionResult Shows(PtyHarness& pty, const std::vector<std::string>& expected) {
  if (pty.WaitFor([&] { return Lines(pty) == expected; })) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "expected:\n";
  for (const std::string& line : expected) failure << "  |" << line << "|\n";
  return failure << "screen:\n" << pty.Screen();
}

struct KeysCase {
  const char* name;
  const char* keys;  // as the terminal sends them
  std::vector<std::string> lines;
  friend void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }
};

class PlainKeysScreenTest : public ::testing::TestWithParam<KeysCase> {};

// Each line printed once as it is made; the figure being typed on the last.
TEST_P(PlainKeysScreenTest, ShowsTheLinesTheKeysMake) {
  PtyHarness pty(Plain());
  ASSERT_TRUE(Shows(pty, {"Decimal"}));
  pty.Send(GetParam().keys);
  std::vector<std::string> expected = {"Decimal"};
  expected.insert(expected.end(), GetParam().lines.begin(), GetParam().lines.end());
  EXPECT_TRUE(Shows(pty, expected));
  pty.Send("q");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PlainKeysScreenTest,
    ::testing::Values(
        KeysCase{"Figures", "12", {"12"}},
        KeysCase{"Operators",
                 "12+3-4*5/2^2=",
                 {Tape('+', "12"), Tape('+', "3"), Tape('-', "4"), Tape('*', "5"), Tape('/', "2"),
                  Tape('^', "2"), "Total 756.25"}},
        KeysCase{"EnterTotalsAndAFigureStartsAgain",
                 "2+3\r4+",
                 {Tape('+', "2"), Tape('+', "3"), "Total 5", Tape('=', "4")}},
        KeysCase{
            "NothingTypedAfterATotal", "7=-1+", {Tape('+', "7"), "Total 7", "", Tape('-', "1")}},
        KeysCase{"BackspaceTakesTheLastCharacterBack",
                 "125\x7f\x7f"
                 "3+",
                 {Tape('+', "13")}},
        KeysCase{"SpaceClearsTheTotal", "5+ ", {Tape('+', "5"), "Total 0"}},
        KeysCase{"ModeWordsAndHexadecimalFigures",
                 "Hff+1=H",
                 {"Hex", Tape('+', "ff"), Tape('+', "1"), "Total 100", "Decimal"}},
        KeysCase{"ModeBelowTheFigureBeingTyped", "12H", {"12", "Hex", "12"}},
        KeysCase{"CtrlLTypesTheFigureAgainBelow", "12\x0c", {"12", "12"}},
        KeysCase{"CtrlCArrowsAndLettersDoNothing", "1\x03\x1b[Ax2+", {Tape('+', "12")}},
        KeysCase{
            "F1PrintsTheHelp",
            "5\x1bOP",
            {"5", "   Valid keys are:", "", "Q or ESC    - Quit TALVEN",
             "H           - Toggle Hex,Decimal", "+           - Add", "-           - Subtract",
             "*           - Multiply", "/           - Divide", "^           - Raise to a power",
             "Spacebar    - Clear", "= or ENTER  - Total", "", "", "", "Note: to do square roots,",
             "raise to the .5 power.", "    eg. 3 ^.5", "5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlainModeTest, EscQuitsAndTheFigureTypedStays) {
  PtyHarness pty(Plain());
  ASSERT_TRUE(Shows(pty, {"Decimal"}));
  pty.Send("42\x1b");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_EQ(Lines(pty), (std::vector<std::string>{"Decimal", "42"}));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

// The fault's message, then any key but F1 ends it, as on the face.
TEST(PlainModeTest, FaultPrintsTheMessageAndAKeyEnds) {
  PtyHarness pty(Plain());
  ASSERT_TRUE(Shows(pty, {"Decimal"}));
  pty.Send("999^999=");
  ASSERT_TRUE(
      Shows(pty, {"Decimal", Tape('+', "999"), "999", "OverFlow...  Press Enter to quit."}));
  pty.Send("\x1bOP");
  ASSERT_TRUE(pty.WaitUntilIdle());
  pty.Send("5");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_EQ(Lines(pty).back(), "OverFlow...  Press Enter to quit.");
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

TEST(PlainModeTest, PastedColumnIsAddedLineByLine) {
  PtyHarness pty(Plain());
  ASSERT_TRUE(Shows(pty, {"Decimal"}));
  ASSERT_TRUE(pty.BracketedPaste());
  pty.Paste("12\n3\nq\n");
  pty.Send("=");
  EXPECT_TRUE(Shows(pty, {"Decimal", Tape('+', "12"), Tape('+', "3"), "+", "Total 15"}));
}

// Lines of a paste that are not read are told once it ends, as the face does.
TEST(PlainModeTest, PastedLinesNotReadAreTold) {
  PtyHarness pty(Plain());
  ASSERT_TRUE(Shows(pty, {"Decimal"}));
  pty.Paste("3\t4.50\nCoffee 7\n");
  EXPECT_TRUE(Shows(pty, {"Decimal", Tape('+', "7"), "Pasted lines not read: 1",
                          "The first, line 1 of the paste: '3\\t4.50'",
                          "two figures with nothing to join them"}));
}

TEST(PlainModeTest, HexOptionIsHPressedFirst) {
  PtyHarness pty(Plain({"-p", "--hex"}));
  ASSERT_TRUE(Shows(pty, {"Decimal", "Hex"}));
  pty.Send("ff=");
  EXPECT_TRUE(Shows(pty, {"Decimal", "Hex", Tape('+', "ff"), "Total FF"}));
}

// With the face too, -x is H pressed first; a session resumed in hexadecimal
// mode stays in it.
TEST(HexOptionTest, FaceStartsInHexadecimalAndAResumedHexSessionStaysSo) {
  testing::ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  {
    PtyHarness pty(Plain({"-x", "--tape", path}));
    ASSERT_TRUE(pty.WaitForText(1, 48, "  Hex  "));
    pty.Send("ff=q");
    ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  }
  PtyHarness pty(Plain({"-x", "--tape", path, "--resume"}));
  EXPECT_TRUE(pty.WaitForText(20, 62, "FF"));
  EXPECT_TRUE(pty.WaitForText(1, 48, "  Hex  "));
}

// A terminal that cannot position the cursor gets plain mode and one line
// that says why; nothing but text, CR, LF and BS is sent to it.
TEST(PlainModeTest, DumbTerminalGetsPlainModeAndOnlyText) {
  PtyHarness pty(Plain({}, "dumb"));
  const std::string note = "talven: terminal type 'dumb' cannot position the cursor: plain mode";
  ASSERT_TRUE(Shows(pty, {note, "Decimal"}));
  pty.Send(
      "12\x7f"
      "3+\x1bOPq");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_EQ(Lines(pty)[2], Tape('+', "13"));
  for (const char c : pty.Output()) {
    const bool text = c >= ' ' && c <= '~';
    EXPECT_TRUE(text || c == '\r' || c == '\n' || c == '\b') << static_cast<int>(c);
  }
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

TEST(PlainModeTest, TapeFileGetsWhatTheFaceWouldWrite) {
  testing::ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  {
    PtyHarness pty(Plain({"-p", "--tape", path}));
    ASSERT_TRUE(Shows(pty, {"Decimal"}));
    pty.Send("12+3-4*5/2^2=q");
    ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  }
  std::string lines(testing::kTapeSessionLines);
  lines.erase(lines.find("P                      =\n") + 25);
  EXPECT_TRUE(testing::IsTapeSession(testing::FileText(path), lines));
  // Resumed, the session goes on from its total.
  PtyHarness pty(Plain({"-p", "--tape", path, "--resume"}));
  EXPECT_TRUE(Shows(pty, {"Decimal", "Total 756.25"}));
}

// Whatever the shell wrote while the program was stopped stays; the figure
// being typed is typed again below it.
TEST(PlainModeTest, SuspendedAndResumedTypesTheFigureAgain) {
  PtyOptions options = Plain();
  options.asShellJob = true;
  PtyHarness pty(options);
  ASSERT_TRUE(Shows(pty, {"Decimal"}));
  pty.Send("12\x1a");
  ASSERT_TRUE(pty.WaitFor([&] {
    const std::vector<std::string> lines = Lines(pty);
    return lines.size() >= 3 && lines.back() == "12" &&
           pty.Output().find(kStoppedNotice) != std::string::npos;
  })) << pty.Screen();
  pty.Send("+q");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_EQ(Lines(pty).back(), Tape('+', "12"));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

// A tape that stops saving says so at once, and again once the terminal is back.
TEST(PlainModeTest, TapeThatStopsSavingIsToldAtOnce) {
  PtyHarness pty(Plain({"-p", "--tape=/dev/full"}));
  const std::string told =
      "talven: tape file '/dev/full': No space left on device; no line of this session was "
      "saved";
  // Wrapped at the 80th column, where a blank falls.
  ASSERT_TRUE(Shows(pty, {"Decimal", told.substr(0, 79), told.substr(80)}));
  pty.Send("q");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_TRUE(pty.Output().ends_with(told + "\r\n")) << pty.Output();
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

TEST(PlainModeTest, TerminatingSignalGivesTheTerminalBackAndKills) {
  PtyHarness pty(Plain());
  ASSERT_TRUE(Shows(pty, {"Decimal"}));
  pty.Kill(SIGTERM);
  const auto status = pty.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << DescribeStatus(*status);
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

}  // namespace
}  // namespace talven
