// The real program in a pseudo-terminal: the screen is always the model,
// whatever else wrote to the terminal, after every event that leaves its
// contents unknown; Ctrl+L and the suspend key act on the terminal, not on
// the calculator; and nothing typed ahead outlives the program.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_harness.h"
#include "tests/screen_harness.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

using std::chrono::milliseconds;

PtyOptions Options(int rows = 25, int columns = 80) {
  PtyOptions options = TestOptions();
  options.rows = rows;
  options.columns = columns;
  return options;
}

// Output of other programs in three places, in colours and attributes of its
// own: the top left, the middle, the bottom right of the terminal.
std::string OutsideWrites(int rows, int columns) {
  return "\x1b[1;1H\x1b[31mStopped\x1b[0m\x1b[13;30H\x1b[42mjob output\x1b[0m\x1b[" +
         std::to_string(rows) + ";" + std::to_string(columns - 5) + "H\x1b[1;7mnoise!\x1b[0m";
}

// --- Every cell painted again -----------------------------------------------

enum class Event { kStart, kGrow, kShrinkAndBack, kStopAndContinue, kCtrlL, kSuspendSignal };

struct RepaintCase {
  const char* name;
  Event event;
  int rows;
  int columns;
  friend void PrintTo(const RepaintCase& c, std::ostream* os) { *os << c.name; }
};

class RepaintTest : public ::testing::TestWithParam<RepaintCase> {};

TEST_P(RepaintTest, TerminalShowsExactlyTheModelAfterOutsideWrites) {
  const RepaintCase& c = GetParam();
  const ScreenModel face = ModelAfter("");
  PtyOptions options = Options(c.rows, c.columns);
  if (c.event == Event::kStart) options.shownBefore = OutsideWrites(c.rows, c.columns);
  PtyHarness pty(options);
  ASSERT_TRUE(EventuallyShows(pty, face));
  if (c.event == Event::kStart) return;

  pty.WriteFromOutside(OutsideWrites(c.rows, c.columns));
  switch (c.event) {
    case Event::kStart:
      break;
    case Event::kGrow:
      pty.Resize(c.rows + 3, c.columns + 7);
      break;
    case Event::kShrinkAndBack: {
      pty.Resize(22, c.columns);
      // The notice alone, on a cleared screen.
      ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(22, c.columns)));
      pty.WriteFromOutside(OutsideWrites(22, c.columns));
      pty.Resize(c.rows, c.columns);
      break;
    }
    case Event::kStopAndContinue:
      pty.Kill(SIGSTOP);
      pty.WriteFromOutside(OutsideWrites(c.rows, c.columns));
      pty.Kill(SIGCONT);
      break;
    case Event::kCtrlL:
      pty.Send("\x0c");
      break;
    case Event::kSuspendSignal:
      pty.Kill(SIGTSTP);
      break;
  }
  EXPECT_TRUE(EventuallyShows(pty, face));
  EXPECT_TRUE(QuitsCleanly(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Events, RepaintTest,
    ::testing::Values(RepaintCase{"Start", Event::kStart, 25, 80},
                      RepaintCase{"StartLarger", Event::kStart, 30, 100},
                      RepaintCase{"Grow", Event::kGrow, 25, 80},
                      RepaintCase{"GrowLarger", Event::kGrow, 30, 100},
                      RepaintCase{"ShrinkAndBack", Event::kShrinkAndBack, 25, 80},
                      RepaintCase{"ShrinkAndBackLarger", Event::kShrinkAndBack, 30, 100},
                      RepaintCase{"StopAndContinue", Event::kStopAndContinue, 25, 80},
                      RepaintCase{"StopAndContinueLarger", Event::kStopAndContinue, 30, 100},
                      RepaintCase{"CtrlL", Event::kCtrlL, 25, 80},
                      RepaintCase{"CtrlLLarger", Event::kCtrlL, 30, 100},
                      RepaintCase{"SuspendSignal", Event::kSuspendSignal, 25, 80},
                      RepaintCase{"SuspendSignalLarger", Event::kSuspendSignal, 30, 100},
                      RepaintCase{"StartOneSpare", Event::kStart, 26, 81},
                      RepaintCase{"GrowOneSpare", Event::kGrow, 26, 81},
                      RepaintCase{"CtrlLOneSpare", Event::kCtrlL, 26, 81}),
    [](const auto& info) { return std::string(info.param.name); });

// While the terminal is too small the notice stays as it is, the keys count,
// and the model they make is painted once it fits again.
TEST(TooSmallTest, KeysCountAndTheNoticeIsNotSentAgain) {
  PtyHarness pty(Options());
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Resize(23, 64);
  ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(23, 64)));
  ASSERT_TRUE(pty.WaitUntilIdle());
  const std::size_t before = pty.BytesWritten();
  pty.Send("12+3");
  ASSERT_TRUE(pty.WaitUntilIdle());
  EXPECT_EQ(pty.BytesWritten(), before);
  pty.Resize(25, 80);
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("1 2 + 3")));
}

// --- Keys for the terminal, not the calculator -----------------------------

// Where the program waits when the key comes: on the face with an entry and
// an operator pending, in the help, on the fault screen.
struct WaitingCase {
  const char* name;
  const char* keys;   // key notation, for the in-memory console
  const char* bytes;  // the same keys as the terminal sends them
  const char* after;  // keys that show the state went on untouched
  const char* afterBytes;
  friend void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }
};

const WaitingCase kWaitingCases[] = {
    {"Face", "1 2 + 3", "12+3", "=", "="},
    {"Help", "<F1>", "\x1bOP", "x", "x"},
    {"FaultScreen", "9 9 9 ^ 9 9 9 =", "999^999=", "", ""},
};

class NotACalculatorKeyTest : public ::testing::TestWithParam<WaitingCase> {};

// Ctrl+L repaints over whatever was written meanwhile, and is no key of the
// calculator: it changes no state, closes no help, ends no fault screen.
TEST_P(NotACalculatorKeyTest, CtrlLRepaintsAndIsNoKey) {
  const WaitingCase& c = GetParam();
  PtyHarness pty(Options());
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Send(c.bytes);
  const ScreenModel waiting = ModelAfter(c.keys);
  ASSERT_TRUE(EventuallyShows(pty, waiting));
  pty.WriteFromOutside(OutsideWrites(25, 80));
  pty.Send("\x0c");
  ASSERT_TRUE(EventuallyShows(pty, waiting));
  pty.Send(c.afterBytes);
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter(std::string(c.keys) + " " + c.after)));
}

// The suspend key stops the whole job as the terminal would, with the
// terminal given back first; on resuming everything is painted again and the
// program goes on where it was.
TEST_P(NotACalculatorKeyTest, SuspendKeyStopsTheJobAndResumesWhereItWas) {
  const WaitingCase& c = GetParam();
  PtyOptions options = Options();
  options.asShellJob = true;
  PtyHarness pty(options);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Send(c.bytes);
  const ScreenModel waiting = ModelAfter(c.keys);
  ASSERT_TRUE(EventuallyShows(pty, waiting));
  const std::size_t before = pty.Output().size();
  pty.Send("\x1a");
  ASSERT_TRUE(
      pty.WaitFor([&] { return pty.AlternateScreenExits() == 1 && pty.AlternateScreen(); }));
  ASSERT_TRUE(EventuallyShows(pty, waiting));
  EXPECT_FALSE(pty.CursorVisible());
  // Given back, stopped (the shell's notice), taken again: in that order.
  const std::string output = pty.Output().substr(before);
  const std::size_t left = output.find("\x1b[?1049l");
  const std::size_t stopped = output.find(kStoppedNotice);
  const std::size_t entered = output.rfind("\x1b[?1049h");
  ASSERT_NE(stopped, std::string::npos) << "the job never stopped";
  EXPECT_LT(left, stopped);
  EXPECT_LT(stopped, entered);
  pty.Send(c.afterBytes);
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter(std::string(c.keys) + " " + c.after)));
}

INSTANTIATE_TEST_SUITE_P(Waiting, NotACalculatorKeyTest, ::testing::ValuesIn(kWaitingCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SuspendCharacterCase {
  const char* name;
  cc_t suspendCharacter;
  const char* key;
  bool suspends;
  friend void PrintTo(const SuspendCharacterCase& c, std::ostream* os) { *os << c.name; }
};

class SuspendCharacterTest : public ::testing::TestWithParam<SuspendCharacterCase> {};

// The user's own terminal modes say which key suspends, if any.
TEST_P(SuspendCharacterTest, TheSavedModesNameTheKey) {
  const SuspendCharacterCase& c = GetParam();
  PtyOptions options = Options();
  options.adjustModes = [&c](termios& modes) { modes.c_cc[VSUSP] = c.suspendCharacter; };
  PtyHarness pty(options);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Send(c.key);
  // Giving the terminal back drops what was typed ahead, as the suspend key
  // does in the terminal's own line editing: the next key waits for that.
  if (c.suspends) {
    ASSERT_TRUE(
        pty.WaitFor([&] { return pty.AlternateScreenExits() == 1 && pty.AlternateScreen(); }));
    ASSERT_TRUE(pty.WaitUntilIdle());
  }
  pty.Send("h");
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("h")));
  EXPECT_EQ(pty.AlternateScreenExits(), c.suspends ? 1 : 0);
  EXPECT_TRUE(QuitsCleanly(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SuspendCharacterTest,
    ::testing::Values(SuspendCharacterCase{"CtrlZ", '\x1a', "\x1a", true},
                      SuspendCharacterCase{"CtrlYChosen", '\x19', "\x19", true},
                      SuspendCharacterCase{"CtrlZWhenCtrlYChosen", '\x19', "\x1a", false},
                      SuspendCharacterCase{"Disabled", _POSIX_VDISABLE, "\x1a", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Type-ahead ---------------------------------------------------------------

struct TypeAheadCase {
  const char* name;
  const char* first;  // keys dealt with before the burst
  const char* burst;  // ends the program, then more keys and a command
  const char* shown;  // what row 1 shows once the first keys are dealt with
  friend void PrintTo(const TypeAheadCase& c, std::ostream* os) { *os << c.name; }
};

class TypeAheadTest : public ::testing::TestWithParam<TypeAheadCase> {};

// Bytes typed or pasted ahead of the end go nowhere: not to the shell, which
// would run them.
TEST_P(TypeAheadTest, NothingIsLeftForTheNextReader) {
  PtyHarness pty(Options());
  pty.Send(GetParam().first);
  ASSERT_TRUE(pty.WaitForText(1, 1, GetParam().shown));
  ASSERT_TRUE(pty.WaitUntilIdle());
  // The whole burst is waiting before the program reads any of it: a writer
  // that pauses mid-burst would send bytes after the end, out of anyone's reach.
  pty.Kill(SIGSTOP);
  ASSERT_TRUE(pty.WaitUntilStopped());
  pty.Send(std::string(GetParam().burst) + std::string(8000, ' ') + "echo typed ahead\r");
  ASSERT_TRUE(pty.WaitFor([&] { return pty.PendingInput() > 0; }));
  pty.Kill(SIGCONT);
  ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_EQ(pty.PendingInput(), 0);
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

INSTANTIATE_TEST_SUITE_P(Ends, TypeAheadTest,
                         ::testing::Values(TypeAheadCase{"Quit", "12+30=", "q", " "},
                                           TypeAheadCase{"FaultScreen", "999^999=", "x",
                                                         "OverFlow...  Press Enter to quit."}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys behind the one that faults are dropped: the message stays up until a
// key pressed after it.
TEST(FaultBurstTest, MessageStaysUpAfterABurst) {
  PtyHarness pty(Options());
  pty.Send("12+999^999=1");
  ASSERT_TRUE(pty.WaitForText(1, 1, "OverFlow...  Press Enter to quit."));
  ASSERT_TRUE(pty.WaitUntilIdle()) << "the program ended\n" << pty.Screen();
  EXPECT_TRUE(pty.WaitForText(1, 1, "OverFlow...  Press Enter to quit."));
  EXPECT_TRUE(QuitsCleanly(pty, "x"));
}

// --- Slow links ---------------------------------------------------------------

// ESCDELAY sets how long a lone Esc waits for the rest of a sequence.
TEST(SlowLinkTest, EscDelayJoinsASlowSequence) {
  PtyOptions options = Options();
  options.environment.push_back("ESCDELAY=400");
  PtyHarness pty(options);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Send("\x1b");
  pty.Pause(milliseconds(150));  // more than the usual delay
  pty.Send("OP");
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("<F1>")));
  pty.Send("x");
  // A lone Esc still quits, once the delay has passed.
  EXPECT_TRUE(QuitsCleanly(pty, "\x1b"));
}

struct UnsizedCase {
  const char* name;
  std::vector<std::string> environment;
  bool fits;  // LINES and COLUMNS, or terminfo's 80x24
  friend void PrintTo(const UnsizedCase& c, std::ostream* os) { *os << c.name; }
};

class UnsizedTerminalTest : public ::testing::TestWithParam<UnsizedCase> {};

// A terminal that reports 0x0 (a serial line): LINES and COLUMNS, then terminfo.
TEST_P(UnsizedTerminalTest, TakesTheSizeFromTheEnvironmentThenTerminfo) {
  PtyOptions options = Options();
  options.reportsSize = false;
  for (const auto& variable : GetParam().environment) options.environment.push_back(variable);
  PtyHarness pty(options);
  if (GetParam().fits) {
    EXPECT_TRUE(EventuallyShows(pty, ModelAfter("")));
  } else {
    EXPECT_TRUE(pty.WaitForRows(1, SizeNoticeRows(22, 80)));
  }
  EXPECT_TRUE(QuitsCleanly(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UnsizedTerminalTest,
    ::testing::Values(UnsizedCase{"LinesAndColumns", {"LINES=25", "COLUMNS=80"}, true},
                      UnsizedCase{"TooFewLines", {"LINES=22", "COLUMNS=80"}, false},
                      UnsizedCase{"Terminfo", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talven
