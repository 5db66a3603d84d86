// Resuming and checking a tape end to end: the real binary, in a
// pseudo-terminal for --resume and in pipes for --check.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/key_notation.h"
#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/screen_harness.h"
#include "tests/tape_session.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

using testing::Body;
using testing::FileText;
using testing::ScratchDirectory;

const std::vector<std::string> kEnvironment = TestEnvironment();

PtyOptions Calculator(std::vector<std::string> arguments) {
  PtyOptions options;
  options.arguments = std::move(arguments);
  options.environment = kEnvironment;
  return options;
}

std::string Typed(const std::vector<std::string>& keys) {
  std::string bytes;
  for (const auto& key : keys) bytes += key;
  return bytes;
}

// The screen the calculator's own code draws for `keys` on the in-memory console.
ScreenModel ScreenAfter(const std::vector<std::string>& keys) {
  testing::ScreenHarness screen;
  screen.backend().TypeEach(keys);
  EXPECT_FALSE(screen.Run());
  return screen.backend().presented();
}

enum class End { kQuit, kKill, kFault };

struct RoundTrip {
  const char* name;
  const char* keys;  // ending in hexadecimal mode, where nine digits fault
  End end;
  friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }
};

class ResumeRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

// The first session ends right after an operator, Space or H; the resumed
// one shows every cell as it stood, and going on gives the screen and the
// lines of one session without a break.
TEST_P(ResumeRoundTripTest, ResumedScreenIsTheOneLeftAndGoesOnAsOneSession) {
  const auto keys = testing::ParseKeys(GetParam().keys);
  const auto more = testing::ParseKeys("4*3=");
  auto whole = keys;
  whole.insert(whole.end(), more.begin(), more.end());
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  const std::string unbrokenPath = directory / "unbroken.txt";
  const ScreenModel atEnd = ScreenAfter(keys);

  {
    PtyHarness first(Calculator({"--tape=" + path}));
    first.Send(Typed(keys));
    ASSERT_TRUE(EventuallyShows(first, atEnd));
    switch (GetParam().end) {
      case End::kQuit:
        first.Send("q");
        ASSERT_TRUE(EndsWith(first, ExitStatus(0)));
        break;
      case End::kKill:
        first.Kill(SIGKILL);
        ASSERT_TRUE(first.WaitForExit().has_value());
        break;
      case End::kFault:
        first.Send("FFFFFFFFF+");
        ASSERT_TRUE(first.WaitForText(1, 1, "OverFlow..."));
        first.Send("\r");
        ASSERT_TRUE(EndsWith(first, ExitStatus(0)));
        break;
    }
  }

  PtyHarness resumed(Calculator({"--tape=" + path, "--resume"}));
  ASSERT_TRUE(EventuallyShows(resumed, atEnd));
  resumed.Send(Typed(more));
  ASSERT_TRUE(EventuallyShows(resumed, ScreenAfter(whole)));
  resumed.Send("q");
  ASSERT_TRUE(EndsWith(resumed, ExitStatus(0)));
  EXPECT_TRUE(LeftTerminalAsFound(resumed));

  PtyHarness unbroken(Calculator({"--tape=" + unbrokenPath}));
  unbroken.Send(Typed(whole) + "q");
  ASSERT_TRUE(EndsWith(unbroken, ExitStatus(0)));
  const std::string file = FileText(path);
  EXPECT_EQ(Body(file), Body(FileText(unbrokenPath)));
  // The resumed session's header says so.
  EXPECT_NE(file.find(" talven " TALVEN_VERSION " resumed\n"), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ResumeRoundTripTest,
    ::testing::Values(RoundTrip{"QAfterAnOperator", "H ff+1A*", End::kQuit},
                      RoundTrip{"QAfterSpace", "H ff+1A=<Space>", End::kQuit},
                      RoundTrip{"QAfterH", "12+3<Enter>H", End::kQuit},
                      RoundTrip{"KilledAfterAnOperator", "H ff+1A*", End::kKill},
                      RoundTrip{"KilledAfterSpace", "H ff+1A=<Space>", End::kKill},
                      RoundTrip{"KilledAfterH", "12+3<Enter>H", End::kKill},
                      RoundTrip{"FaultAfterAnOperator", "H ff+1A*", End::kFault},
                      RoundTrip{"FaultAfterSpace", "H ff+1A=<Space>", End::kFault},
                      RoundTrip{"FaultAfterH", "12+3<Enter>H", End::kFault}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty or new file starts as without --resume: a plain header.
TEST(ResumeTerminalTest, NewFileStartsAfresh) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyHarness pty(Calculator({"-t", path, "-r"}));
  ASSERT_TRUE(EventuallyShows(pty, ScreenAfter({})));
  pty.Send("2+q");
  ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_TRUE(testing::IsTapeSession(FileText(path),
                                     "+                      2\n"
                                     "P                      +\n"));
}

struct BadFileCase {
  const char* name;
  std::string text;
  std::string message;  // after "talven: FILE"
  friend void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }
};

class ResumeBadFileTest : public ::testing::TestWithParam<BadFileCase> {};

// One line, status 1, the terminal untouched, the file as it was.
TEST_P(ResumeBadFileTest, GivesOneLineAndStatusOneAndTouchesNothing) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  std::ofstream(path) << GetParam().text;
  PtyHarness pty(Calculator({"--tape=" + path, "--resume"}));
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), "talven: " + path + GetParam().message + "\r\n");
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
  EXPECT_EQ(FileText(path), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ResumeBadFileTest,
    ::testing::Values(BadFileCase{"NotATapeLine",
                                  "# 2026-12-23T14:05:09+01:00 talven 1.0\n+ 1\nHello\n",
                                  ":3: not a tape line"},
                      BadFileCase{"EntryThatFaults",
                                  "# 2026-12-23T14:05:09+01:00 talven 1.0\n+ 999\nP ^\n^ 999\n",
                                  ":4: OverFlow..."}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that may be written but not read: nothing to go on from, which is
// told before the terminal is touched. As root the program runs as nobody.
TEST(ResumeTerminalTest, FileThatCannotBeReadIsRefused) {
  PtyOptions options = Calculator({});
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to be nobody";
    options.program = "/usr/bin/setpriv";
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", TALVEN_BINARY};
  }
  ScratchDirectory directory;
  chmod(directory.path().c_str(), 0755);
  const std::string path = directory / "tape.txt";
  std::ofstream(path) << "# 2026-12-23T14:05:09+01:00 talven 1.0\n";
  chmod(path.c_str(), 0222);
  options.arguments.insert(options.arguments.end(), {"--tape", path, "--resume"});
  PtyHarness pty(options);
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), "talven: tape file '" + path + "': Permission denied\r\n");
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

// A file of a GiB, sparse: its zeros are a line longer than any tape line,
// told at once, not read whole, before the terminal is touched.
TEST(ResumeTerminalTest, FileOfAGiBOfZerosIsRefusedAtOnce) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  std::ofstream(path) << "# 2026-12-23T14:05:09+01:00 talven 1.0\n";
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);  // a GiB, sparse
  PtyHarness pty(Calculator({"--tape=" + path, "--resume"}));
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), "talven: " + path + ":2: not a tape line\r\n");
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

// The check, as a script runs it: no terminal, output in pipes.
struct CheckRun {
  int status;
  std::string out;
  std::string err;
};

CheckRun Check(const std::string& path) {
  const PlainRun run = RunWithoutTerminal(TALVEN_BINARY, {"--check=" + path}, kEnvironment);
  return {run.status, run.standardOutput, run.standardError};
}

// A session made by the program itself, then corrected by hand.
TEST(CheckCommandTest, EditedEntryGivesTheCorrectedTapeAndTellsEachTotal) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  {
    PtyHarness pty(Calculator({"--tape=" + path}));
    pty.Send("12+3*4=q");
    ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  }
  const std::string kept = FileText(path);
  const CheckRun agrees = Check(path);
  EXPECT_EQ(agrees.status, ExitStatus(0)) << agrees.err;
  EXPECT_EQ(agrees.out, kept);
  EXPECT_EQ(agrees.err, "");

  std::string edited = kept;
  const std::string three = "+                      3\n";
  edited.replace(edited.find(three), three.size(), "+                      4\n");
  std::ofstream(path) << edited;
  const CheckRun differs = Check(path);
  EXPECT_EQ(differs.status, ExitStatus(1));
  EXPECT_EQ(differs.err, "talven: " + path + ":7: the total is 64, the tape says 60\n");
  std::string corrected = edited;
  const std::string sixty = "T                     60\n";
  corrected.replace(corrected.find(sixty), sixty.size(), "T                     64\n");
  EXPECT_EQ(differs.out, corrected);

  // As the manual shows it: talven --check FILE > corrected.txt
  const PlainRun shell = RunWithoutTerminal(
      "/bin/sh", {"-c", std::string(TALVEN_BINARY) + " --check \"$0\" > \"$0.corrected\"", path},
      kEnvironment);
  EXPECT_EQ(shell.status, ExitStatus(1));
  EXPECT_EQ(FileText(path + ".corrected"), corrected);
}

TEST(CheckCommandTest, FileThatIsNoTapeOrCannotBeReadEndsWithStatusTwo) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  std::ofstream(path) << "# 2026-12-23T14:05:09+01:00 talven 1.0\n+ 1\nT 1\nsum: 1\n";
  const CheckRun notATape = Check(path);
  EXPECT_EQ(notATape.status, ExitStatus(2));
  EXPECT_EQ(notATape.out, "");
  EXPECT_EQ(notATape.err, "talven: " + path + ":4: not a tape line\n");

  const std::string missing = directory / "missing.txt";
  const CheckRun unreadable = Check(missing);
  EXPECT_EQ(unreadable.status, ExitStatus(2));
  EXPECT_EQ(unreadable.err, "talven: tape file '" + missing + "': No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(missing));

  std::ofstream(path, std::ios::trunc) << "+ 1\n";
  const PlainRun full = RunWithoutTerminal(
      "/bin/sh", {"-c", std::string(TALVEN_BINARY) + " -c \"$0\" >/dev/full", path}, kEnvironment);
  EXPECT_EQ(full.status, ExitStatus(2));
  EXPECT_EQ(full.standardError, "talven: write error: No space left on device\n");
}

// In a pipe, "-" is standard input.
TEST(CheckCommandTest, DashReadsStandardInput) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  const std::string tape =
      "# 2026-12-23T14:05:09+01:00 talven 1.0\n+ 12\n+ 3\nT                     15\n";
  std::ofstream(path) << tape;
  const PlainRun run = RunWithoutTerminal(
      "/bin/sh", {"-c", std::string(TALVEN_BINARY) + " --check - < \"$0\"", path}, kEnvironment);
  EXPECT_EQ(run.status, ExitStatus(0)) << run.standardError;
  EXPECT_EQ(run.standardOutput, tape);
}

// What never ends, or is no text at all, is told at its first line that is
// not a tape line, without reading on.
TEST(CheckCommandTest, StreamWithoutEndOrBinaryFileIsToldAtOnce) {
  for (const std::string path : {"/dev/zero", "/dev/urandom", TALVEN_BINARY}) {
    SCOPED_TRACE(path);
    const CheckRun run = Check(path);
    EXPECT_EQ(run.status, ExitStatus(2));
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("talven: " + path + ":") &&
                run.err.ends_with(": not a tape line\n"))
        << run.err;
  }
}

// An endless stream of tape lines fills the memory it may have: a tape that
// cannot be read, not a crash.
TEST(CheckCommandTest, TapeTooLargeToHoldCannotBeRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  const PlainRun run = RunWithoutTerminal(
      "/bin/sh",
      {"-c", "ulimit -v 200000; yes '+ 1' | " + std::string(TALVEN_BINARY) + " --check -"},
      kEnvironment);
  EXPECT_EQ(run.status, ExitStatus(2));
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError, "talven: tape file '-': Cannot allocate memory\n");
}

// The format stays what scripts expect: awk still prints exactly the totals.
TEST(CheckCommandTest, AwkPrintsExactlyTheTotals) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  {
    PtyHarness pty(Calculator({"--tape=" + path}));
    std::string keys;
    for (const auto& key : testing::ParseKeys(testing::kTapeSessionKeys)) keys += key;
    pty.Send(keys + "q");
    ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  }
  const PlainRun awk =
      RunWithoutTerminal("/usr/bin/awk", {"$1 == \"T\" { print $2 }", path}, kEnvironment);
  EXPECT_EQ(awk.standardOutput, "756.25\n750.25\n119\n2.469135780246914D+24\n");
}

}  // namespace
}  // namespace talven
