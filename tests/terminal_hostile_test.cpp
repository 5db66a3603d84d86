// The real program under conditions a user does not choose: a terminal that
// stops reading, a tape on a pipe nobody reads, a parent without job control,
// crafted terminal descriptions, control characters in what it is given, and
// too few file descriptors.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

using std::chrono::milliseconds;
using testing::FileText;
using testing::ScratchDirectory;

std::vector<std::string> Environment(std::string_view term = "xterm-256color") {
  return TestEnvironment(term);
}

PtyOptions Options(std::vector<std::string> arguments = {}) {
  PtyOptions options;
  options.arguments = std::move(arguments);
  options.environment = Environment();
  return options;
}

::testing::AssertionResult DiedBy(const std::optional<int>& status, int signal) {
  if (!status) return ::testing::AssertionFailure() << "still running";
  if (WIFSIGNALED(*status) && WTERMSIG(*status) == signal) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << DescribeStatus(*status) << ", expected signal " << signal;
}

// Closing the terminal sends SIGHUP, and the program sees the dead terminal
// itself too: either ends it.
::testing::AssertionResult EndedByHangUp(const std::optional<int>& status) {
  if (!status) return ::testing::AssertionFailure() << "still running";
  if (*status == ExitStatus(128 + SIGHUP) ||
      (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << DescribeStatus(*status);
}

// --- A terminal that has stopped reading -------------------------------------

class BlockedOutputTest : public ::testing::TestWithParam<int> {};

// Ctrl+L paints the whole screen each time, until the terminal takes no
// more. The signal must still end the program at once, without the reader
// reading: the write is cut short, the modes are put back and the keys
// typed ahead are dropped, and the process dies by that signal.
TEST_P(BlockedOutputTest, TerminatingSignalEndsTheProgramWithinASecond) {
  PtyHarness pty(Options());
  ASSERT_TRUE(ShowsFace(pty));
  ASSERT_TRUE(pty.BlockOutput("\x0c")) << "the output never blocked";
  pty.Kill(GetParam());
  EXPECT_TRUE(DiedBy(pty.WaitForExitUnread(milliseconds(1000)), GetParam()));
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()))
      << DescribeTermios(pty.SlaveTermios());
  EXPECT_EQ(pty.PendingInput(), 0);
  // The reader reads again: what the terminal took is there, and nothing waits behind it.
  pty.WaitForExit();
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedOutputTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A terminal that takes bytes again before the end gets all of them: the
// program only waited.
TEST(BlockedOutputTest, OutputGoesOnWhenTheReaderReadsAgain) {
  PtyHarness pty(Options());
  ASSERT_TRUE(ShowsFace(pty));
  ASSERT_TRUE(pty.BlockOutput("\x0c"));
  ASSERT_TRUE(pty.WaitUntilIdle());
  pty.Send("h");
  ASSERT_TRUE(pty.WaitForRows(1, HexFaceRows()));
  EXPECT_TRUE(QuitsCleanly(pty));
}

// --- A tape on a pipe that nobody reads -------------------------------------

// A FIFO with its reader open but never reading, made as small as a pipe can be.
class UnreadFifo {
 public:
  explicit UnreadFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0) throw std::runtime_error("cannot open the FIFO");
    capacity_ = fcntl(reader_, F_SETPIPE_SZ, 4096);
    if (capacity_ <= 0) throw std::runtime_error("cannot make the FIFO small");
  }
  ~UnreadFifo() { close(reader_); }
  UnreadFifo(const UnreadFifo&) = delete;
  UnreadFifo& operator=(const UnreadFifo&) = delete;

  // Whether no further tape line fits.
  bool Full() const {
    int waiting = 0;
    return ioctl(reader_, FIONREAD, &waiting) == 0 && waiting > capacity_ - 30;
  }

 private:
  int reader_ = -1;
  int capacity_ = 0;
};

class BlockedTapeTest : public ::testing::TestWithParam<bool> {};

// Also with SIGHUP ignored (nohup): then the dead terminal alone must end it.
TEST_P(BlockedTapeTest, ClosingTheTerminalEndsTheProgramWithinASecond) {
  ScratchDirectory directory;
  const std::string path = directory / "tape";
  UnreadFifo fifo(path);
  PtyOptions options = Options({"--tape=" + path});
  if (GetParam()) options.ignoredSignals = {SIGHUP};
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitForText(1, 48, "Decimal"));
  std::string keys;
  for (int i = 0; i < 400; ++i) keys += "1+";
  pty.Send(keys);
  // The keys are read ahead of the tape's writes, so nothing shows that the
  // program waits but the full pipe.
  ASSERT_TRUE(pty.WaitUntil([&] { return fifo.Full(); })) << "the tape never filled the pipe";
  pty.CloseMaster();
  EXPECT_TRUE(EndedByHangUp(pty.WaitForExit(milliseconds(1000))));
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedTapeTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "HangUpIgnored" : "HangUpDefault");
});

TEST(BlockedTapeTest, TerminatingSignalEndsTheProgramAndTellsWhatWasNotSaved) {
  ScratchDirectory directory;
  const std::string path = directory / "tape";
  UnreadFifo fifo(path);
  PtyHarness pty(Options({"--tape=" + path}));
  ASSERT_TRUE(pty.WaitForText(1, 48, "Decimal"));
  std::string keys;
  for (int i = 0; i < 400; ++i) keys += "1+";
  pty.Send(keys);
  ASSERT_TRUE(pty.WaitUntil([&] { return fifo.Full(); }));
  // Full, the pipe may still have taken the last line: the signal must come
  // once the program sleeps waiting for room, or no write has failed.
  ASSERT_TRUE(pty.WaitUntilIdle());
  pty.Kill(SIGTERM);
  EXPECT_TRUE(DiedBy(pty.WaitForExit(milliseconds(1000)), SIGTERM));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
  EXPECT_NE(pty.Output().find("talven: tape file '" + path + "': Interrupted system call"),
            std::string::npos)
      << pty.Screen();
}

// --- A parent that turned job control off -------------------------------------

// sh -c 'trap "" TSTP; talven': nobody would send SIGCONT after a stop, so
// the suspend key does nothing and the program goes on.
TEST(NoJobControlTest, SuspendKeyDoesNothingWhenSigtstpWasIgnored) {
  PtyOptions options = Options();
  options.asShellJob = true;
  options.ignoredSignals = {SIGTSTP};
  PtyHarness pty(options);
  ASSERT_TRUE(ShowsFace(pty));
  pty.Send("\x1a");
  pty.Send("h");
  ASSERT_TRUE(pty.WaitForRows(1, HexFaceRows()));
  EXPECT_EQ(pty.Output().find(kStoppedNotice), std::string::npos) << "the job stopped";
  EXPECT_EQ(pty.AlternateScreenExits(), 0);
  EXPECT_TRUE(QuitsCleanly(pty));
}

// SIGTSTP from outside stays ignored: the terminal is not even given up.
TEST(NoJobControlTest, SigtstpFromOutsideStaysIgnored) {
  PtyOptions options = Options();
  options.ignoredSignals = {SIGTSTP};
  PtyHarness pty(options);
  ASSERT_TRUE(ShowsFace(pty));
  pty.Kill(SIGTSTP);
  pty.Send("h");
  ASSERT_TRUE(pty.WaitForText(1, 50, "Hex"));
  EXPECT_EQ(pty.AlternateScreenExits(), 0);
  EXPECT_TRUE(QuitsCleanly(pty));
}

// --- Every ending tells what the tape lost --------------------------------

constexpr std::string_view kFullReport =
    "talven: tape file '/dev/full': No space left on device; no line of this session was saved";

// The report comes after the terminal is given back, however the program ends.
TEST(TapeReportTest, HangUpSignalAfterAFailedWriteStillTells) {
  PtyHarness pty(Options({"--tape=/dev/full"}));
  ASSERT_TRUE(pty.WaitForText(1, 48, "Decimal"));
  pty.Send("12+3=");
  ASSERT_TRUE(pty.WaitForText(20, 62, "15"));
  pty.Kill(SIGHUP);
  EXPECT_TRUE(DiedBy(pty.WaitForExit(), SIGHUP));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
  EXPECT_TRUE(pty.Output().ends_with(std::string(kFullReport) + "\r\n")) << pty.Output();
  EXPECT_EQ(pty.AlternateScreenExits(), 1);
}

// Closed, the terminal shows nothing more: standard error goes to a file here.
TEST(TapeReportTest, ClosedTerminalAfterAFailedWriteStillTells) {
  ScratchDirectory directory;
  const std::string errors = directory / "errors";
  PtyOptions options =
      Options({"-c", "exec " + std::string(TALVEN_BINARY) + " --tape=/dev/full 2>" + errors});
  options.program = "/bin/sh";
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitForText(1, 48, "Decimal"));
  pty.Send("12+3=");
  ASSERT_TRUE(pty.WaitForText(20, 62, "15"));
  pty.CloseMaster();
  EXPECT_TRUE(EndedByHangUp(pty.WaitForExit(milliseconds(1000))));
  EXPECT_EQ(FileText(errors), std::string(kFullReport) + "\n");
}

// --- Crafted terminal descriptions ------------------------------------------

struct CraftedCase {
  const char* capability;
  const char* value;  // takes a text where a number belongs
  friend void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.capability; }
};

// An entry of its own in a private TERMINFO: xterm-256color with one
// capability replaced, built by tic.
class CraftedTerminfo {
 public:
  explicit CraftedTerminfo(const CraftedCase& c) {
    const std::string source = directory_ / "hostile.src";
    std::ofstream(source) << "talven-hostile|a crafted terminal description,\n\t" << c.capability
                          << "=" << c.value << ", use=xterm-256color,\n";
    const PlainRun run =
        RunWithoutTerminal("/usr/bin/tic", {"-x", "-o", directory_.path(), source}, Environment());
    if (run.status != ExitStatus(0)) throw std::runtime_error("tic: " + run.standardError);
  }
  std::vector<std::string> Environment() const {
    std::vector<std::string> environment = talven::Environment("talven-hostile");
    environment.push_back("TERMINFO=" + directory_.path());
    return environment;
  }

 private:
  ScratchDirectory directory_;
};

class CraftedTerminfoTest : public ::testing::TestWithParam<CraftedCase> {};

// Such a capability counts as missing; the calculator draws without it.
TEST_P(CraftedTerminfoTest, CapabilityTakingATextIsLeftAlone) {
  const CraftedTerminfo terminfo(GetParam());
  PtyOptions options;
  options.environment = terminfo.Environment();
  PtyHarness pty(options);
  ASSERT_TRUE(ShowsFace(pty));
  pty.Send("12+3=");
  ASSERT_TRUE(pty.WaitForText(20, 62, "15"));
  EXPECT_TRUE(QuitsCleanly(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Capabilities, CraftedTerminfoTest,
    ::testing::Values(CraftedCase{"hpa", "\\E[%i%p1%sG"}, CraftedCase{"vpa", "\\E[%i%p1%sd"},
                      CraftedCase{"cuf", "\\E[%p1%sC"}, CraftedCase{"cub", "\\E[%p1%sD"},
                      CraftedCase{"ech", "\\E[%p1%sX"}, CraftedCase{"csr", "\\E[%i%p1%d;%p2%sr"},
                      CraftedCase{"setaf", "\\E[38;5;%p1%sm"},
                      CraftedCase{"setab", "\\E[48;5;%p1%lm"},
                      CraftedCase{"sgr", "%?%p9%t\\E(0%e\\E(B%;\\E[0%?%p6%t;1%;%?%p3%t;7%;m%p1%s"},
                      CraftedCase{"sgr0", "\\E[m%p1%s"}),
    [](const auto& info) { return std::string(info.param.capability); });

// Without cup the calculator cannot draw: one line, and the terminal untouched.
// A cup the program cannot fill in is none: the plain mode starts, in lines.
TEST(CraftedTerminfoTest, CursorAddressTakingATextStartsPlainMode) {
  const CraftedTerminfo terminfo({"cup", "\\E[%i%p1%s;%p2%dH"});
  PtyOptions options;
  options.environment = terminfo.Environment();
  PtyHarness pty(options);
  const std::string note =
      "talven: terminal type 'talven-hostile' cannot position the cursor: plain mode\r\n";
  ASSERT_TRUE(pty.WaitFor([&] { return pty.Output().ends_with("Decimal\r\n"); })) << pty.Output();
  EXPECT_TRUE(pty.Output().starts_with(note)) << pty.Output();
  pty.Send("q");
  ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

// --- Messages show what they were given, and say what is wrong ---------------

struct MessageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string term;
  std::string message;  // after "talven: ", without the line end
};

// The bytes of OSC 2 retitle a window; quoted, they are only shown.
const std::string kRetitle = "\x1b]2;T\a";

TEST(MessageTest, ControlCharactersInWhatTheProgramWasGivenAreQuoted) {
  ScratchDirectory directory;
  const std::string missing = directory / "missing";
  const MessageCase cases[] = {
      {"TapePath",
       {"--tape=" + missing + "/" + kRetitle},
       "xterm-256color",
       "tape file '" + missing + "/\\033]2;T\\a': No such file or directory"},
      {"LongOption",
       {"--bogus" + kRetitle},
       "xterm-256color",
       "unrecognized option '--bogus\\033]2;T\\a'"},
      {"ShortOption", {"-\x1b"}, "xterm-256color", "invalid option -- '\\033'"},
      {"Operand", {"a\\b\x7f\r\n"}, "xterm-256color", "extra operand 'a\\\\b\\177\\r\\n'"},
      {"Term",
       {},
       "x" + kRetitle,
       "unknown terminal type 'x\\033]2;T\\a' (try TERM=xterm-256color)"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.arguments = c.arguments;
    options.environment = Environment(c.term);
    PtyHarness pty(options);
    const auto status = pty.WaitForExit();
    ASSERT_TRUE(status.has_value());
    const std::string& output = pty.Output();
    EXPECT_TRUE(output.starts_with("talven: " + c.message + "\r\n")) << output;
    EXPECT_EQ(output.find_first_of("\x1b\a\x7f"), std::string::npos) << output;
  }
}

TEST(MessageTest, TooManyOpenFilesIsToldAsSuch) {
  ScratchDirectory directory;
  // Descriptors the test runner left open go first: with 0, 1 and 2 the
  // program has one to load its libraries and the terminal's entry with,
  // which the tape then takes from what the terminal needs next.
  PtyOptions options =
      Options({"-c", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4 && exec " +
                         std::string(TALVEN_BINARY) + " --tape=" + directory / "tape"});
  options.program = "/bin/sh";
  PtyHarness pty(options);
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  const std::string& output = pty.Output();
  EXPECT_EQ(output, "talven: cannot create a pipe: Too many open files\r\n");
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

TEST(MessageTest, OverlongTermIsToldAsSuch) {
  PtyOptions options;
  options.environment = Environment(std::string(1000, 'x'));
  PtyHarness pty(options);
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), "talven: TERM is too long to name a terminal type (1000 characters)\r\n");
}

}  // namespace
}  // namespace talven
