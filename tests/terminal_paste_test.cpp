// Bracketed paste end to end: the real program in a pseudo-terminal whose
// emulator marks a paste as a terminal does, once the program has turned
// that on. A pasted column is added up; nothing pasted is a command; the
// mode is on while the program has the terminal and off whenever it gives
// the terminal back.
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/built_locale.h"
#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/screen_harness.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

using std::chrono::milliseconds;

PtyOptions Options(std::string_view term = "xterm-256color") {
  return TestOptions(term);
}

// --- A pasted column -----------------------------------------------------------

struct ColumnCase {
  const char* name;
  const char* typedFirst;  // bytes typed before the paste
  const char* pasted;
  const char* sameAs;  // key notation: what the paste must come to
  friend void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }
};

const ColumnCase kColumnCases[] = {
    // LF, CR LF and CR line ends, leading blanks, a thousands comma, the
    // minus sign U+2212 (one line, marked "-"), and a q, an H, Esc, Space
    // and decimal a-f that would otherwise quit, switch the mode and clear
    // the total; the figure after the last line break waits on the entry.
    {"Decimal", "",
     "  12\n3,000.50\r\n\xe2\x88\x92"
     "4\rQty abc 2\n\x1b H 1\r\n7",
     "12+3000.50-4+2+1+7"},
    {"Hexadecimal", "h", "ff\r10\n  a0 Q\r\nq C", "h ff+10+a0+C"},
};

class PasteColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(PasteColumnTest, EachLineIsAddedAndNothingIsACommand) {
  const ColumnCase& c = GetParam();
  PtyHarness pty(Options());
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  ASSERT_TRUE(pty.WaitFor([&] { return pty.BracketedPaste(); })) << "bracketed paste is off";
  pty.Send(c.typedFirst);
  pty.Paste(c.pasted);
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter(c.sameAs)));
  EXPECT_TRUE(QuitsCleanly(pty));
}

INSTANTIATE_TEST_SUITE_P(Modes, PasteColumnTest, ::testing::ValuesIn(kColumnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under tmux's and GNU screen's own terminal type, whose entry has no BE,
// a pasted column is a paste too: added up, not typed as 12, 3, 4.
TEST(PasteColumnTest, IsAddedUpUnderScreen256Color) {
  PtyHarness pty(Options("screen-256color"));
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  ASSERT_TRUE(pty.WaitFor([&] { return pty.BracketedPaste(); })) << "bracketed paste is off";
  pty.Paste("12\n(3)\n4\n");
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("12-3+4+")));
  pty.Send("q");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

// The program reads a figure valid both ways with the decimal mark of the
// user's locale, and one valid one way only in that way.
TEST(PasteColumnTest, FollowsTheLocalesDecimalMark) {
  const testing::ScratchDirectory directory;
  ASSERT_TRUE(testing::BuildLocale(directory.path(), "de_DE.UTF-8"));
  PtyOptions options = TestOptions("xterm-256color", "de_DE.UTF-8");
  options.environment.push_back("LOCPATH=" + directory.path());
  // glibc's newlocale keeps the LOCPATH list it splits: no leak of the
  // program's in a sanitized build (elsewhere the variable means nothing).
  options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  PtyHarness pty(options);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  ASSERT_TRUE(pty.WaitFor([&] { return pty.BracketedPaste(); }));
  pty.Paste("1.234,50\n12,5\n1,234.50\n1,234\n");
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("1234.50+12.5+1234.50+1.234+")));
  pty.Send("q");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
}

// Every split of one paste across two reads, markers included: each paste
// adds 5 and takes 1 away, and its q never quits.
TEST(PasteSplitTest, MarkersSplitAtEveryByteAcrossReads) {
  PtyOptions options = Options();
  // Long enough that a loaded machine between the two writes never decides
  // a cut-off marker by time.
  options.environment.push_back("ESCDELAY=3000");
  PtyHarness pty(options);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  ASSERT_TRUE(pty.WaitFor([&] { return pty.BracketedPaste(); }));
  const std::string paste = pty.PasteStart() +
                            "q 5\r\n\xe2\x88\x92"
                            "1\r\n" +
                            pty.PasteEnd();
  std::string sameAs;
  for (std::size_t at = 1; at < paste.size(); ++at) {
    SCOPED_TRACE("split at byte " + std::to_string(at));
    pty.Send(paste.substr(0, at));
    ASSERT_TRUE(pty.WaitUntilIdle()) << "the first part was not read\n" << pty.Screen();
    pty.Send(paste.substr(at));
    sameAs += "5-1+";
    ASSERT_TRUE(EventuallyShows(pty, ModelAfter(sameAs)));
  }
}

// --- The help, and a paste whose end never comes -------------------------------

TEST(PasteHelpTest, PasteClosesTheHelpAndIsTakenWhole) {
  PtyHarness pty(Options());
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Send("\x1bOP");
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("<F1>")));
  pty.Paste("12\n3\n");
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("<F1> x 12+3+")));
}

// The terminal went away mid-paste, or lost the end marker: a second after
// the last byte the keyboard types keys again.
TEST(PasteUnendedTest, KeysAreKeysAgainASecondAfterTheLastByte) {
  PtyHarness pty(Options());
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  const auto sent = PtyHarness::Clock::now();
  pty.Send(pty.PasteStart() + "12\r3");
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("12+3")));
  ASSERT_TRUE(pty.WaitUntilIdleWithoutTimer()) << "the paste never ended";
  EXPECT_GE(PtyHarness::Clock::now() - sent, milliseconds(1000)) << "ended before a second";
  pty.Send("h");
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("12+3 h")));
}

// --- On while the program has the terminal, off whenever it gives it back ----

struct TermCase {
  const char* term;
  bool bracketedPaste;
  friend void PrintTo(const TermCase& c, std::ostream* os) { *os << c.term; }
};

class BracketedPasteTermTest : public ::testing::TestWithParam<TermCase> {};

// From terminfo's BE and BD, or xterm's form where an entry lacks them:
// tmux's and GNU screen's own types among them.
TEST_P(BracketedPasteTermTest, IsOnWhereTheTerminalTakesItAndOffAfterQuitting) {
  ASSERT_TRUE(TerminfoInstalled(GetParam().term)) << "no terminfo entry for " << GetParam().term;
  PtyHarness pty(Options(GetParam().term));
  ASSERT_TRUE(pty.WaitForText(2, 40, "╔"));
  ASSERT_TRUE(pty.WaitUntilIdle());
  EXPECT_EQ(pty.BracketedPaste(), GetParam().bracketedPaste);
  EXPECT_TRUE(QuitsCleanly(pty));
}

INSTANTIATE_TEST_SUITE_P(Terminals, BracketedPasteTermTest,
                         ::testing::Values(TermCase{"xterm-256color", true},
                                           TermCase{"tmux-256color", true},
                                           TermCase{"xterm-kitty", true},
                                           TermCase{"rxvt-unicode-256color", true},
                                           TermCase{"screen-256color", true},
                                           TermCase{"screen", true}, TermCase{"linux", true}),
                         [](const auto& info) {
                           std::string name = info.param.term;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

// The suspend key: off before the job stops, on again once it is back (fg).
TEST(BracketedPasteTest, OffWhileSuspendedAndOnAgainAfterFg) {
  PtyOptions options = Options();
  options.asShellJob = true;
  PtyHarness pty(options);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  const std::size_t before = pty.Output().size();
  pty.Send("\x1a");
  ASSERT_TRUE(
      pty.WaitFor([&] { return pty.AlternateScreenExits() == 1 && pty.AlternateScreen(); }));
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  const std::string output = pty.Output().substr(before);
  const std::size_t off = output.find(kPasteOff);
  const std::size_t stopped = output.find(kStoppedNotice);
  const std::size_t on = output.rfind(kPasteOn);
  ASSERT_NE(stopped, std::string::npos) << "the job never stopped";
  EXPECT_LT(off, stopped);
  EXPECT_NE(on, std::string::npos);
  EXPECT_LT(stopped, on);
  EXPECT_TRUE(pty.BracketedPaste());
  pty.Paste("4\n");
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("4+")));
}

// Stopped from outside, the shell meanwhile turns it off for its own line
// editing; continuing turns it on again.
TEST(BracketedPasteTest, OnAgainAfterAStopFromOutside) {
  PtyHarness pty(Options());
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Kill(SIGSTOP);
  ASSERT_TRUE(pty.WaitUntilStopped());
  pty.WriteFromOutside(kPasteOff);
  ASSERT_FALSE(pty.BracketedPaste());
  pty.Kill(SIGCONT);
  EXPECT_TRUE(pty.WaitFor([&] { return pty.BracketedPaste(); }));
}

// A terminating signal and a crash give it back off (as every other end
// does: LeftTerminalAsFound checks it throughout).
TEST(BracketedPasteTest, OffAfterASignalAndACrash) {
  for (const int signal : {SIGTERM, SIGSEGV}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    PtyHarness pty(Options());
    ASSERT_TRUE(pty.WaitFor([&] { return pty.BracketedPaste(); }));
    pty.Kill(signal);
    ASSERT_TRUE(pty.WaitForExit().has_value());
    EXPECT_FALSE(pty.BracketedPaste());
    EXPECT_TRUE(LeftTerminalAsFound(pty));
  }
}

}  // namespace
}  // namespace talven
