// The calculator in a pipe: lines in as a paste reads them, the tape out in
// the file's own format, which --check and --resume take.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/tape_session.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

const std::vector<std::string> kEnvironment = TestEnvironment();

// `input` through a pipe into the program with `arguments`.
PlainRun Piped(const std::string& input, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> shell = {"-c", "input=$1; shift; printf '%s' \"$input\" | \"$0\" \"$@\"",
                                    TALVEN_BINARY, input};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return RunWithoutTerminal("/bin/sh", shell, kEnvironment);
}

// The tape lines of one pipe: an entry, then the key that waits.
std::string Added(const std::vector<std::string>& figures) {
  std::string lines;
  for (const std::string& figure : figures) {
    lines += "+ " + std::string(22 - figure.size(), ' ') + figure + "\n";
    lines += "P                      +\n";
  }
  return lines;
}

std::string Total(const std::string& figure) {
  return "T " + std::string(22 - figure.size(), ' ') + figure + "\n";
}

struct PipeCase {
  const char* name;
  std::string input;
  std::vector<std::string> arguments;
  std::string tape;  // after the header; empty: no tape at all
  std::string error;
  int status;
};

TEST(PipeTest, EachInputGivesItsTapeMessagesAndStatus) {
  const std::string column = Added({"12", "3", "4"}) + Total("19");
  const PipeCase cases[] = {
      {"Column", "12\n3\n4\n", {}, column, "", 0},
      {"NoFinalLineBreak", "12\n3\n4", {}, column, "", 0},
      {"CrLfAndCr", "12\r\n3\r4\r\n", {}, column, "", 0},
      {"SpreadsheetColumnWithHeading",
       "Amount\n12.50\n\n3\n",
       {},
       Added({"12.50", "3"}) + Total("15.5"),
       "",
       0},
      {"NothingInItIsACommand", "5\nq\nH\n \n6\n", {}, Added({"5", "6"}) + Total("11"), "", 0},
      {"OperatorsActAsTyped",
       "2*3=\n",
       {},
       "+                      2\nP                      *\n*                      3\nT            "
       "          6\nP                      =\n" +
           Total("6"),
       "",
       0},
      {"Empty", "", {}, "", "", 0},
      {"OnlyBlankLines", "\n\n\r\n", {}, "", "", 0},
      {"Hex",
       "ff\n1\n",
       {"--hex"},
       "H                    Hex\n" + Added({"ff", "1"}) + Total("100"),
       "",
       0},
      {"LineNotRead",
       "7FFFFFFF\n1\nFFFFFFFF\n",
       {"-x"},
       "H                    Hex\n" + Added({"7FFFFFFF", "FFFFFFFF"}) + Total("7FFFFFFE"),
       "talven: -:2: not read: the total would overflow: '1'\n",
       1},
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlainRun run = Piped(c.input, c.arguments);
    EXPECT_EQ(run.status, ExitStatus(c.status)) << DescribeStatus(run.status);
    EXPECT_EQ(run.standardError, c.error);
    if (c.tape.empty()) {
      EXPECT_EQ(run.standardOutput, "");
    } else {
      EXPECT_TRUE(testing::IsTapeSession(run.standardOutput, c.tape));
    }
  }
}

// What a pipe makes is a tape: --check finds it agrees, --tape gets the same
// lines, and --resume goes on from them.
TEST(PipeTest, TapeIsOneThatCheckAndResumeTake) {
  testing::ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  const PlainRun first = Piped("12\n3\n4\n", {"--tape", path});
  ASSERT_EQ(first.status, ExitStatus(0)) << first.standardError;
  EXPECT_EQ(testing::FileText(path), first.standardOutput);
  const PlainRun check = RunWithoutTerminal(TALVEN_BINARY, {"--check", path}, kEnvironment);
  EXPECT_EQ(check.status, ExitStatus(0)) << check.standardError;
  EXPECT_EQ(check.standardOutput, first.standardOutput);
  const PlainRun more = Piped("1\n", {"--tape", path, "--resume"});
  EXPECT_EQ(more.status, ExitStatus(0)) << more.standardError;
  EXPECT_TRUE(more.standardOutput.ends_with(Added({"1"}) + Total("20"))) << more.standardOutput;
  EXPECT_EQ(testing::FileText(path), first.standardOutput + more.standardOutput);
  const PlainRun recheck = RunWithoutTerminal(TALVEN_BINARY, {"--check", path}, kEnvironment);
  EXPECT_EQ(recheck.status, ExitStatus(0)) << recheck.standardError;
}

}  // namespace
}  // namespace talven
