// The real program in a pseudo-terminal: what the user's terminal shows, how
// keys and signals end it, and that the terminal is left as it was found.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/screen_looks.h"
#include "tests/face_golden.h"
#include "tests/pty_harness.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

using std::chrono::milliseconds;

// Colour runs of a row in the golden's notation: "7/0x39 14/1x26 7/0x15".
std::string ColourRuns(const PtyHarness& pty, int row) {
  std::string runs;
  int runStart = 1;
  for (int column = 2; column <= pty.columns() + 1; ++column) {
    const CellColours start = pty.Colours(row, runStart);
    if (column <= pty.columns()) {
      const CellColours here = pty.Colours(row, column);
      if (here.PcForeground() == start.PcForeground() &&
          here.PcBackground() == start.PcBackground()) {
        continue;
      }
    }
    if (!runs.empty()) runs += ' ';
    runs += std::to_string(start.PcForeground()) + "/" + std::to_string(start.PcBackground()) +
            "x" + std::to_string(column - runStart);
    runStart = column;
  }
  return runs;
}

// --- The face, as terminals of each colour depth show it -------------------

struct FaceCase {
  const char* term;
  ColourDepth colours;
  friend void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.term; }
};

class FaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceTest, ShowsTheWholeFaceInItsColours) {
  ASSERT_TRUE(TerminfoInstalled(GetParam().term)) << "no terminfo entry for " << GetParam().term;
  PtyHarness pty(TestOptions(GetParam().term));
  ASSERT_TRUE(ShowsFace(pty));
  const CellColours indicator = pty.Colours(1, 48);  // "Decimal", light red on black
  const CellColours frame = pty.Colours(2, 40);      // yellow on blue
  switch (GetParam().colours) {
    case ColourDepth::kFixed:
      // The fixed entries nearest the PC palette, which themes leave alone.
      EXPECT_EQ(indicator.foreground, 203);
      EXPECT_EQ(indicator.background, 16);
      EXPECT_EQ(frame.foreground, 227);
      EXPECT_EQ(frame.background, 19);
      EXPECT_FALSE(indicator.bold);
      break;
    case ColourDepth::kSixteen:
      EXPECT_EQ(indicator.foreground, 9);
      EXPECT_EQ(frame.background, 4);
      EXPECT_FALSE(indicator.bold);
      break;
    case ColourDepth::kEight:
      EXPECT_EQ(indicator.foreground, 1);
      EXPECT_TRUE(indicator.bold);
      break;
    case ColourDepth::kNone:
      EXPECT_TRUE(indicator.bold);
      EXPECT_FALSE(indicator.reverse);
      EXPECT_TRUE(frame.reverse);
      return;
    case ColourDepth::kDirect:
      ADD_FAILURE() << "no terminal of this table draws in direct colour";
      return;
  }
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(ColourRuns(pty, row), testing::kFaceAtStart[row - 1].colours);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, FaceTest,
                         ::testing::Values(FaceCase{"xterm-256color", ColourDepth::kFixed},
                                           FaceCase{"tmux-256color", ColourDepth::kFixed},
                                           FaceCase{"xterm-kitty", ColourDepth::kFixed},
                                           FaceCase{"xterm-16color", ColourDepth::kSixteen},
                                           FaceCase{"xterm", ColourDepth::kEight},
                                           FaceCase{"linux", ColourDepth::kEight},
                                           FaceCase{"putty", ColourDepth::kEight},
                                           FaceCase{"vt100", ColourDepth::kNone}),
                         [](const auto& info) {
                           std::string name = info.param.term;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

class PlainLocaleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlainLocaleTest, DrawsTheFrameWithLineDrawingAndSendsOnlyAscii) {
  PtyHarness pty(TestOptions(GetParam(), "C"));
  std::vector<std::string> expected;
  for (const auto& row : testing::kFaceAtStart) expected.push_back(AsLineDrawing(row.text));
  ASSERT_TRUE(pty.WaitForRows(1, expected));
  const std::string& output = pty.Output();
  const auto high = std::find_if(output.begin(), output.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  EXPECT_EQ(high, output.end()) << "byte " << (high - output.begin()) << " of " << output.size()
                                << " is 0x" << std::hex
                                << static_cast<int>(static_cast<unsigned char>(*high));
}

INSTANTIATE_TEST_SUITE_P(Terminals, PlainLocaleTest,
                         ::testing::Values("xterm-256color", "linux", "vt100", "screen-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// --- Keys -------------------------------------------------------------------

struct QuitCase {
  const char* name;
  const char* key;
  const char* term;
  friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }
};

class QuitKeyTest : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitKeyTest, EndsWithStatusZeroAndGivesTheTerminalBack) {
  PtyHarness pty(TestOptions(GetParam().term));
  ASSERT_TRUE(ShowsFace(pty));
  ASSERT_TRUE(QuitsCleanly(pty, GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKeyTest,
                         ::testing::Values(QuitCase{"Esc", "\x1b", "xterm-256color"},
                                           QuitCase{"q", "q", "xterm-256color"},
                                           QuitCase{"Q", "Q", "xterm-256color"},
                                           QuitCase{"EscOnLinuxConsole", "\x1b", "linux"},
                                           QuitCase{"qOnVt100", "q", "vt100"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct IgnoredKeyCase {
  const char* name;
  const char* bytes;
  friend void PrintTo(const IgnoredKeyCase& c, std::ostream* os) { *os << c.name; }
};

class IgnoredKeyTest : public ::testing::TestWithParam<IgnoredKeyCase> {};

// Keys are handled in order, so once the H after the key has switched the
// indicator, the key itself has been dealt with.
TEST_P(IgnoredKeyTest, LeavesTheFaceAndTheProgramRunning) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(ShowsFace(pty));
  pty.Send(GetParam().bytes);
  pty.Send("h");
  ASSERT_TRUE(pty.WaitForRows(1, HexFaceRows()));
  EXPECT_TRUE(QuitsCleanly(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, IgnoredKeyTest,
    ::testing::Values(IgnoredKeyCase{"AltQ", "\x1bQ"}, IgnoredKeyCase{"AltLowerQ", "\x1bq"},
                      IgnoredKeyCase{"CtrlC", "\x03"}, IgnoredKeyCase{"Up", "\x1b[A"},
                      IgnoredKeyCase{"LeftApplicationMode", "\x1bOD"},
                      IgnoredKeyCase{"F2", "\x1bOQ"}, IgnoredKeyCase{"F2Rxvt", "\x1b[12~"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Refusing to start ------------------------------------------------------

// Standard input that is not a terminal is read as lines, not refused:
// nothing in it, nothing on the tape.
TEST(NoTerminalTest, EmptyStandardInputGivesAnEmptyTapeAndStatusZero) {
  const PlainRun run = RunWithoutTerminal(TALVEN_BINARY, TestEnvironment("xterm-256color"));
  EXPECT_EQ(run.status, ExitStatus(0)) << DescribeStatus(run.status);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError, "");
}

struct UnusableTermCase {
  const char* name;
  const char* term;  // empty: TERM not set at all
  friend void PrintTo(const UnusableTermCase& c, std::ostream* os) { *os << c.name; }
};

class UnusableTermTest : public ::testing::TestWithParam<UnusableTermCase> {};

// The message is all the program writes: nothing was sent to the terminal.
TEST_P(UnusableTermTest, GivesOneLineAndStatusOneAndTouchesNothing) {
  PtyOptions options = TestOptions(GetParam().term);
  PtyHarness pty(options);
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  const std::string& output = pty.Output();
  EXPECT_TRUE(output.starts_with("talven: ")) << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

INSTANTIATE_TEST_SUITE_P(Terms, UnusableTermTest,
                         ::testing::Values(UnusableTermCase{"Unset", ""},
                                           UnusableTermCase{"Unknown", "some-unknown-name"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Signals and hang-up ----------------------------------------------------

// Every signal whose default action ends the process, from outside or from a
// crash: the terminal is given back, then the program dies by that very
// signal, so that a shell loop stops on it as on any other program.
class TerminatingSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminatingSignalTest, GivesTheTerminalBackAndDiesByTheSignal) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(ShowsFace(pty));
  pty.Kill(GetParam());
  const auto status = pty.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << DescribeStatus(*status);
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignalTest,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                           SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                                           SIGIO, SIGPWR, SIGSTKFLT, SIGSYS, SIGTRAP, SIGSEGV,
                                           SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGRTMIN, SIGRTMAX),
                         [](const auto& info) {
                           if (info.param == SIGRTMIN) return std::string("RTMIN");
                           if (info.param == SIGRTMAX) return std::string("RTMAX");
                           return std::string(sigabbrev_np(info.param));
                         });

class HangUpTest : public ::testing::TestWithParam<bool> {};

// Also with SIGHUP ignored (nohup): the dead terminal itself must end the program.
TEST_P(HangUpTest, ClosingTheTerminalEndsTheProgramWithinASecond) {
  PtyOptions options = TestOptions("xterm-256color");
  if (GetParam()) options.ignoredSignals = {SIGHUP};
  PtyHarness pty(options);
  ASSERT_TRUE(ShowsFace(pty));
  pty.CloseMaster();
  const auto status = pty.WaitForExit(milliseconds(1000));
  ASSERT_TRUE(status.has_value()) << "still running a second after the hang-up";
  // The kernel's SIGHUP and the dead terminal race: either ends the program.
  const bool diedOfHangUp = WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP;
  EXPECT_TRUE(*status == ExitStatus(128 + SIGHUP) || (diedOfHangUp && !GetParam()))
      << DescribeStatus(*status);
}

INSTANTIATE_TEST_SUITE_P(Signals, HangUpTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "HangUpIgnored" : "HangUpDefault");
});

// Stopped from outside, the shell may change the modes and draw over the
// screen; on continuing the program takes raw mode back and draws it all.
TEST(StopTest, ContinuingRestoresRawModeAndTheWholeScreen) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(ShowsFace(pty));
  pty.Kill(SIGSTOP);
  pty.SetSlaveTermios(pty.InitialTermios());
  pty.ClearScreen();
  pty.Kill(SIGCONT);
  ASSERT_TRUE(ShowsFace(pty));
  EXPECT_EQ(pty.SlaveTermios().c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_TRUE(QuitsCleanly(pty));
}

// Here (a session of its own) nobody could resume a stop, so the kernel drops
// it; the program still gives the terminal up and takes it back intact.
TEST(StopTest, SuspendSignalGivesTheTerminalUpAndTakesItBack) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(ShowsFace(pty));
  pty.ClearScreen();
  pty.Kill(SIGTSTP);
  ASSERT_TRUE(ShowsFace(pty));
  EXPECT_EQ(pty.AlternateScreenExits(), 1);
  EXPECT_TRUE(pty.AlternateScreen());
  EXPECT_FALSE(pty.CursorVisible());
  EXPECT_TRUE(QuitsCleanly(pty));
}

// --- Terminal size ----------------------------------------------------------

TEST(SizeTest, TooSmallShowsANoticeAndGrowingBackShowsTheFace) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(ShowsFace(pty));
  pty.Resize(22, 80);
  ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(22, 80)));
  pty.Resize(25, 60);
  ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(25, 60)));
  pty.Resize(25, 80);
  ASSERT_TRUE(ShowsFace(pty));
  EXPECT_TRUE(QuitsCleanly(pty));
}

struct LargerCase {
  const char* name;
  int rows;
  int columns;
  int top;  // where the face's first row and column stand
  int left;
  friend void PrintTo(const LargerCase& c, std::ostream* os) { *os << c.name; }
};

class LargerTerminalTest : public ::testing::TestWithParam<LargerCase> {};

// The spare rows and columns split evenly, the odd one below and to the right;
// every cell around the face blank on the face's black, and the cursor
// resting at the end of the entry field.
TEST_P(LargerTerminalTest, ShowsTheFaceInTheMiddleOnBlack) {
  const LargerCase& c = GetParam();
  PtyOptions options = TestOptions("xterm-256color");
  options.rows = c.rows;
  options.columns = c.columns;
  PtyHarness pty(options);
  std::vector<std::string> expected(static_cast<std::size_t>(c.top), std::string(c.columns, ' '));
  for (const std::string& row : FaceRows()) {
    expected.push_back(std::string(c.left, ' ') + row + std::string(c.columns - c.left - 80, ' '));
  }
  while (expected.size() < static_cast<std::size_t>(c.rows)) expected.emplace_back(c.columns, ' ');
  ASSERT_TRUE(pty.WaitForRows(1, expected));
  ASSERT_TRUE(pty.WaitUntilIdle());
  for (int row = 1; row <= c.rows; ++row) {
    for (int column = 1; column <= c.columns; ++column) {
      const bool aroundTheFace =
          row <= c.top || row > c.top + 25 || column <= c.left || column > c.left + 80;
      if (!aroundTheFace) continue;
      ASSERT_EQ(pty.Colours(row, column).PcBackground(), 0)
          << "row " << row << " column " << column << " is not black";
    }
  }
  EXPECT_EQ(pty.Colours(c.top + 2, c.left + 40).PcBackground(), 1) << "the face's blue";
  EXPECT_EQ(pty.Cursor(), std::make_pair(c.top + 18, c.left + 63));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargerTerminalTest,
                         ::testing::Values(LargerCase{"Columns100Rows30", 30, 100, 2, 10},
                                           LargerCase{"Columns81Rows26", 26, 81, 0, 0},
                                           LargerCase{"Columns83Rows28", 28, 83, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Grown from 80x25, the whole face moves to the middle and what was around it goes black.
TEST(SizeTest, GrowingMovesTheFaceToTheMiddle) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(ShowsFace(pty));
  pty.Resize(30, 100);
  std::vector<std::string> expected(2, std::string(100, ' '));
  for (const std::string& row : FaceRows()) {
    expected.push_back(std::string(10, ' ') + row + std::string(10, ' '));
  }
  while (expected.size() < 30) expected.emplace_back(100, ' ');
  ASSERT_TRUE(pty.WaitForRows(1, expected));
  EXPECT_TRUE(pty.WaitFor([&] { return pty.Colours(1, 1).PcBackground() == 0; }));
  EXPECT_EQ(pty.Colours(30, 100).PcBackground(), 0);
}

}  // namespace
}  // namespace talven
