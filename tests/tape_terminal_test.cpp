// The tape file end to end: the real binary in a pseudo-terminal, ended in
// each way, on a file that cannot be opened or written, and beside another
// program appending to the same file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/key_notation.h"
#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/tape_session.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

using testing::FileText;
using testing::ScratchDirectory;

const std::vector<std::string> kEnvironment = TestEnvironment();

PtyOptions WithTape(const std::string& path) {
  PtyOptions options = TestOptions();
  options.arguments = {"--tape=" + path};
  return options;
}

// Keys as the terminal types them: the session has only one-character keys.
std::string Typed(std::string_view keys) {
  std::string bytes;
  for (const auto& key : testing::ParseKeys(keys)) bytes += key;
  return bytes;
}

::testing::AssertionResult Started(PtyHarness& pty) {
  return pty.WaitForText(1, 48, "Decimal");
}

enum class End { kQuitKey, kHangUpSignal };

void PrintTo(End end, std::ostream* os) {
  *os << (end == End::kQuitKey ? "Q" : "SIGHUP");
}

class TapeEndTest : public ::testing::TestWithParam<End> {};

// Every line is written when it is made, so a hang-up loses nothing.
TEST_P(TapeEndTest, FileHoldsTheWholeSessionHoweverTheProgramEnds) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyHarness pty(WithTape(path));
  ASSERT_TRUE(Started(pty));
  pty.Send(Typed(testing::kTapeSessionKeys));
  ASSERT_TRUE(pty.WaitUntilIdle()) << pty.Screen();
  if (GetParam() == End::kQuitKey) {
    pty.Send("q");
    ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  } else {
    pty.Kill(SIGHUP);
    const auto status = pty.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "still running";
    const bool byHangUp = (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) ||
                          *status == ExitStatus(128 + SIGHUP);
    EXPECT_TRUE(byHangUp) << DescribeStatus(*status);
  }
  EXPECT_TRUE(LeftTerminalAsFound(pty));
  EXPECT_TRUE(testing::IsTapeSession(FileText(path), testing::kTapeSessionLines));
}

INSTANTIATE_TEST_SUITE_P(Ends, TapeEndTest, ::testing::Values(End::kQuitKey, End::kHangUpSignal),
                         [](const auto& info) {
                           return std::string(info.param == End::kQuitKey ? "Q" : "SIGHUP");
                         });

struct UnopenableCase {
  const char* name;
  const char* path;  // inside a directory that holds the file "file" and the directory "directory"
  int error;
  friend void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }
};

class UnopenableTapeTest : public ::testing::TestWithParam<UnopenableCase> {};

// Refused before the terminal is touched: the message is all that is written.
TEST_P(UnopenableTapeTest, GivesOneLineAndStatusOneAndTouchesNothing) {
  ScratchDirectory directory;
  std::ofstream(directory / "file") << "x";
  std::filesystem::create_directory(directory / "directory");
  const std::string path = directory / GetParam().path;
  const std::string message =
      "talven: tape file '" + path + "': " + std::strerror(GetParam().error);

  PtyHarness pty(WithTape(path));
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), message + "\r\n");
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

INSTANTIATE_TEST_SUITE_P(Paths, UnopenableTapeTest,
                         ::testing::Values(UnopenableCase{"Directory", "directory", EISDIR},
                                           UnopenableCase{"UnderARegularFile", "file/tape.txt",
                                                          ENOTDIR}),
                         [](const auto& info) { return std::string(info.param.name); });

// Root may write to any file, so as root the program runs as nobody.
TEST(UnopenableTapeTest, FileWithoutWritePermissionIsRefused) {
  PtyOptions options;
  options.environment = kEnvironment;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to be nobody";
    options.program = "/usr/bin/setpriv";
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", TALVEN_BINARY};
  }
  ScratchDirectory directory;
  chmod(directory.path().c_str(), 0755);  // nobody may look inside
  const std::string path = directory / "tape.txt";
  std::ofstream(path) << "kept\n";
  chmod(path.c_str(), 0444);
  options.arguments.insert(options.arguments.end(), {"-t", path});
  PtyHarness pty(options);
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), "talven: tape file '" + path + "': Permission denied\r\n");
  EXPECT_EQ(FileText(path), "kept\n");
}

// Without a terminal to run on, start-up fails before the tape file is
// opened: no file is left behind.
// A terminal typing into a file (talven > out.txt) has no screen to show
// the calculator on: refused before the tape file is made.
TEST(UnopenableTapeTest, NoTerminalToShowOnMeansNoFileIsCreated) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyOptions options = TestOptions();
  options.program = "/bin/sh";
  options.arguments = {"-c", "exec \"$0\" --tape=\"$1\" >\"$2\"", TALVEN_BINARY, path,
                       directory / "out.txt"};
  PtyHarness pty(options);
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), "talven: standard output is not a terminal\r\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The calculator carries on as if nothing had happened; the trouble is told
// once the terminal is back, and the status says it.
TEST(TapeWriteFailureTest, RunGoesOnAndTheEndTellsWhatWasNotSaved) {
  PtyHarness pty(WithTape("/dev/full"));
  // Told from the first frame on, in light red, where an 80x24 window shows it.
  ASSERT_TRUE(pty.WaitForText(22, 1, "The tape file stopped saving:        "));
  ASSERT_TRUE(pty.WaitForText(23, 1, "no line of this session was saved.   "));
  EXPECT_EQ(pty.Colours(22, 1).PcForeground(), 12);
  EXPECT_EQ(pty.Colours(23, 37).PcBackground(), 0);
  ASSERT_TRUE(Started(pty));
  pty.Send("12+3=");
  ASSERT_TRUE(pty.WaitForText(20, 62, "15"));
  EXPECT_TRUE(pty.WaitForText(17, 41, "+                     3"));
  EXPECT_EQ(pty.Text(23, 1, 34), "no line of this session was saved.");
  pty.Send("q");
  ASSERT_TRUE(EndsCleanly(pty, ExitStatus(1)));
  const std::string message =
      "talven: tape file '/dev/full': No space left on device; no line of this session was "
      "saved\r\n";
  const std::string& output = pty.Output();
  ASSERT_TRUE(output.ends_with(message)) << output;
  // After the terminal was given back: the normal screen shows it.
  EXPECT_EQ(pty.AlternateScreenExits(), 1);
  EXPECT_NE(pty.Screen().find("talven: tape file '/dev/full': No space left"), std::string::npos)
      << pty.Screen();
}

// What a failed write leaves, as the program tells it once the terminal is back.
std::string NotSaved(const std::string& path, int error, int lines) {
  return "talven: tape file '" + path + "': " + std::strerror(error) + "; the tape after line " +
         std::to_string(lines) + " was not saved\r\n";
}

// The reader of a pipe goes away (`--tape >(head -c 100 >/dev/null)`): the
// write's SIGPIPE must not end the program, which goes on as on a full disk.
// SIGPIPE sent from outside still ends it.
TEST(TapeWriteFailureTest, PipeWhoseReaderHasGoneIsAFailedWrite) {
  ScratchDirectory directory;
  const std::string path = directory / "fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "then SIGPIPE from outside" : "then Q");
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    PtyHarness pty(WithTape(path));
    ASSERT_TRUE(Started(pty));
    close(reader);
    pty.Send("1+2+3+4+5+");
    ASSERT_TRUE(pty.WaitForText(20, 62, "15"));
    ASSERT_TRUE(pty.WaitUntilIdle());
    if (killed) {
      pty.Kill(SIGPIPE);
      const auto status = pty.WaitForExit();
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE) << DescribeStatus(*status);
    } else {
      pty.Send("q");
      ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
      EXPECT_TRUE(pty.Output().ends_with(NotSaved(path, EPIPE, 1))) << pty.Output();
    }
    EXPECT_TRUE(LeftTerminalAsFound(pty));
  }
}

// Under `ulimit -f`: the write fails with EFBIG instead of SIGXFSZ ending the
// program, the record it cut is taken back, and the next session starts on
// a line of its own.
TEST(TapeWriteFailureTest, FileSizeLimitIsAFailedWriteAndLeavesNoCutLine) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyOptions options = WithTape(path);
  options.fileSizeLimit = 200;  // the header and a few keys' lines
  PtyHarness pty(options);
  ASSERT_TRUE(Started(pty));
  pty.Send("1+2+3+4+5+6+7+8+9+");
  ASSERT_TRUE(pty.WaitForText(20, 62, "45"));
  pty.Send("q");
  ASSERT_TRUE(EndsCleanly(pty, ExitStatus(1)));
  const std::string file = FileText(path);
  const long lines = std::count(file.begin(), file.end(), '\n');
  EXPECT_TRUE(file.ends_with("\n")) << file;
  EXPECT_LE(file.size(), 200u);
  EXPECT_TRUE(pty.Output().ends_with(NotSaved(path, EFBIG, static_cast<int>(lines))))
      << pty.Output();
  // Every line whole: the file checks.
  const PlainRun check = RunWithoutTerminal(TALVEN_BINARY, {"--check", path}, kEnvironment);
  EXPECT_EQ(check.status, ExitStatus(0)) << check.standardError;
  EXPECT_EQ(check.standardOutput, file);
}

// A file that does not end in a line break (cut by a full disk, or written
// by something else): the header goes on a line of its own, where readers
// find it.
TEST(TapeWriteFailureTest, CutLastLineGetsALineBreakBeforeTheHeader) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  std::ofstream(path) << "+  ";
  PtyHarness pty(WithTape(path));
  ASSERT_TRUE(Started(pty));
  pty.Send("q");
  ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  const std::string file = FileText(path);
  ASSERT_TRUE(file.starts_with("+  \n# ")) << file;
  EXPECT_TRUE(testing::IsTapeSession(file.substr(4), ""));
}

// Started with standard error closed (2>&-), the tape file must not take
// its number: whatever went to standard error would land among its lines.
TEST(TapeSessionTest, ClosedStandardErrorIsNotTakenByTheTape) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyOptions options = WithTape(path);
  options.program = "/bin/sh";
  options.arguments = {"-c", "exec 2>&-; exec \"$0\" --tape=\"$1\"", TALVEN_BINARY, path};
  PtyHarness pty(options);
  ASSERT_TRUE(Started(pty));
  char target[256] = {};
  const std::string standardError = "/proc/" + std::to_string(pty.pid()) + "/fd/2";
  ASSERT_GT(readlink(standardError.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/null");
  pty.Send("1+q");
  ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_TRUE(testing::IsTapeSession(FileText(path),
                                     "+                      1\n"
                                     "P                      +\n"));
}

struct RefusedCase {
  const char* name;
  std::string path;
  std::string reason;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedTapeTest : public ::testing::TestWithParam<RefusedCase> {};

// Refused at once, before the terminal is touched: nothing waits, nothing
// is written over the face.
TEST_P(RefusedTapeTest, GivesOneLineAndStatusOneAndTouchesNothing) {
  ScratchDirectory directory;
  const std::string fifo = directory / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string path = GetParam().path.empty() ? fifo : GetParam().path;
  PtyHarness pty(WithTape(path));
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), "talven: tape file '" + path + "': " + GetParam().reason + "\r\n");
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedTapeTest,
    ::testing::Values(RefusedCase{"FifoWithoutAReader", "", "no program is reading it"},
                      RefusedCase{"DevTty", "/dev/tty", "is a terminal"},
                      RefusedCase{"DevStdout", "/dev/stdout", "is a terminal"},
                      RefusedCase{"DevStderr", "/dev/stderr", "is a terminal"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second calculator on the tape is refused before the terminal is
// touched; --check only reads, and runs beside it.
TEST(TapeSharedFileTest, SecondCalculatorOnTheTapeIsRefused) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyHarness first(WithTape(path));
  ASSERT_TRUE(Started(first));
  first.Send("12+");
  ASSERT_TRUE(first.WaitForText(20, 62, "12"));
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "--resume" : "--tape");
    PtyOptions options = WithTape(path);
    if (resume) options.arguments.push_back("--resume");
    PtyHarness second(options);
    ASSERT_TRUE(EndsWith(second, ExitStatus(1)));
    EXPECT_EQ(second.Output(), "talven: tape file '" + path + "': in use by another program\r\n");
    EXPECT_TRUE(SameTermios(second.SlaveTermios(), second.InitialTermios()));
  }
  const PlainRun check = RunWithoutTerminal(TALVEN_BINARY, {"--check", path}, kEnvironment);
  EXPECT_EQ(check.status, ExitStatus(0)) << check.standardError;
  first.Send("q");
  ASSERT_TRUE(EndsWith(first, ExitStatus(0)));
  // Its lock went with it.
  PtyHarness after(WithTape(path));
  ASSERT_TRUE(Started(after));
  after.Send("q");
  EXPECT_TRUE(EndsWith(after, ExitStatus(0)));
}

// O_APPEND and one write() a key: the lines of another program appending to
// the tape (the lock keeps out only calculators) never mix with ours.
TEST(TapeSharedFileTest, AnotherProgramAppendingNeverInterleavesWithinALine) {
  constexpr int kEntries = 400;
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyHarness first(WithTape(path));
  ASSERT_TRUE(Started(first));
  const int other = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // The calculator types 1+2+..., the other writes 1.+2.+...: each line tells whose it is.
  const std::string waiting = "P                      +";
  std::vector<std::string> firstLines;
  std::vector<std::string> secondLines;
  std::string firstKeys;
  for (int i = 1; i <= kEntries; ++i) {
    const std::string entry = std::to_string(i);
    firstKeys += entry + "+";
    firstLines.push_back("+ " + std::string(22 - entry.size(), ' ') + entry);
    secondLines.push_back("+ " + std::string(21 - entry.size(), ' ') + entry + ".");
  }
  // In turns, so that both are busy writing at the same time.
  constexpr std::size_t kChunk = 64;
  std::size_t written = 0;
  for (std::size_t at = 0; at < firstKeys.size(); at += kChunk) {
    first.Send(std::string_view(firstKeys).substr(at, kChunk));
    for (std::size_t n = 0; n < 16 && written < secondLines.size(); ++n, ++written) {
      const std::string record = secondLines[written] + "\n" + waiting + "\n";
      ASSERT_EQ(write(other, record.data(), record.size()), static_cast<ssize_t>(record.size()));
    }
  }
  close(other);
  ASSERT_TRUE(first.WaitUntilIdle(std::chrono::seconds(30)));
  first.Send("q");
  ASSERT_TRUE(EndsWith(first, ExitStatus(0)));

  // A key's lines go in one write: each entry with the key that waits after it.
  std::vector<std::string> headers;
  std::vector<std::string> seenFirst;
  std::vector<std::string> seenSecond;
  std::vector<std::string> lines;
  const std::string file = FileText(path);
  for (std::size_t start = 0, end; (end = file.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(file.substr(start, end - start));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("#")) {
      headers.push_back(line);
      continue;
    }
    (line.ends_with(".") ? seenSecond : seenFirst).push_back(line);
    EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1] == waiting) << "after line " << i + 1;
    ++i;
  }
  EXPECT_TRUE(file.ends_with("\n"));
  EXPECT_EQ(headers.size(), 1u);
  EXPECT_EQ(seenFirst, firstLines);
  EXPECT_EQ(seenSecond,
            std::vector<std::string>(secondLines.begin(), secondLines.begin() + written));
}

}  // namespace
}  // namespace talven
