// The calculator in a pipe: lines in as a paste reads them, the tape out in
// the file's own format, which --check and --resume take.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/built_locale.h"
#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/tape_session.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

// Built once, before the tests run, and shared by them. A test that needs another locale passes
// its own environment to Piped.
const std::vector<std::string> kEnvironment = TestEnvironment();

// `input` through a pipe into the program with `arguments`.
PlainRun Piped(const std::string& input, const std::vector<std::string>& arguments = {},
               const std::vector<std::string>& environment = kEnvironment) {
  // With sh -c, the first word after the script becomes $0 and the next $1, so $0 is the
  // calculator and $1 the input. The shift drops the input, leaving "$@" with the program's
  // arguments only. printf '%s' adds no line break and interprets nothing in the input, which
  // NoFinalLineBreak relies on. The status of a pipeline is that of its last command, here the
  // calculator.
  std::vector<std::string> shell = {"-c", "input=$1; shift; printf '%s' \"$input\" | \"$0\" \"$@\"",
                                    TALVEN_BINARY, input};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return RunWithoutTerminal("/bin/sh", shell, environment);
}

// A line of the tape file.
std::string Line(char mark, const std::string& figure) {
  // The braces make a string of two characters; parentheses would mean a count and a fill. The
  // figure is set right in 22 columns and must not be longer, as the subtraction is unsigned. "12"
  // gives the mark, a blank, 20 blanks, the figure and a line break: 25 characters.
  return std::string{mark, ' '} + std::string(22 - figure.size(), ' ') + figure + "\n";
}

// The tape lines of figures added: an entry, then the key that waits.
std::string Added(const std::vector<std::string>& figures) {
  std::string lines;
  // {"12", "3"} gives four lines: + 12, P +, + 3, P +. The last + still waits when the input ends,
  // so a Total follows directly in the expected tapes.
  for (const std::string& figure : figures) lines += Line('+', figure) + Line('P', "+");
  return lines;
}

std::string Total(const std::string& figure) {
  return Line('T', figure);
}

// One run of the program. The error is compared whole, so an empty one means that nothing may be
// written to standard error. The status is a plain exit code, turned into a wait status only when
// compared.
struct PipeCase {
  const char* name;
  std::string input;
  std::vector<std::string> arguments;
  std::string tape;  // after the header; empty: no tape at all
  std::string error;
  int status;
};

// Figures stay on the tape as written while the total is shortened: -12.50 and 100.00 end in 87.5.
// A negative line takes three records before the next figure: P -, the entry, P +. In
// CalculationActsAsTyped the keys work from left to right, (12+3)*4 = 60, and 60 stands twice:
// once for the = typed, once for the end of the input.
TEST(PipeTest, EachInputGivesItsTapeMessagesAndStatus) {
  // Shared by the three cases that differ only in their line breaks, which must not change the
  // tape: 12+3+4 = 19.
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
      {"WordsAreLabels",
       "Coffee 3.50\nTea 2.20\n",
       {},
       Added({"3.50", "2.20"}) + Total("5.7"),
       "",
       0},
      {"BankStatement",
       "2024-01-15\t-12.50\n2024-01-16\t100.00\n",
       {},
       Line('P', "-") + Line('-', "12.50") + Line('P', "+") + Added({"100.00"}) + Total("87.5"),
       "",
       0},
      {"NegativeInBrackets",
       "(25.00)\n100\n",
       {},
       Line('P', "-") + Line('-', "25.00") + Line('P', "+") + Added({"100"}) + Total("75"),
       "",
       0},
      {"CurrencySigns",
       "$1,200\n\xe2\x82\xac"
       "300\n",
       {},
       Added({"1200", "300"}) + Total("1500"),
       "",
       0},
      {"CalculationActsAsTyped",
       "12+3*4=\n",
       {},
       Line('+', "12") + Line('P', "+") + Line('+', "3") + Line('P', "*") + Line('*', "4") +
           Total("60") + Line('P', "=") + Total("60"),
       "",
       0},
      {"Empty", "", {}, "", "", 0},
      {"OnlyBlankLines", "\n\n\r\n", {}, "", "", 0},
      {"Hex", "ff\n1\n", {"--hex"}, Line('H', "Hex") + Added({"ff", "1"}) + Total("100"), "", 0},
      {"TwoFiguresNotRead",
       "3\t4.50\n7\n",
       {},
       Added({"7"}) + Total("7"),
       "talven: -:1: not read: two figures with nothing to join them: '3\\t4.50'\n",
       1},
      {"FaultStopsTheReading",
       "7FFFFFFF\n1\nFFFFFFFF\n",
       {"-x"},
       Line('H', "Hex") + Added({"7FFFFFFF"}) + Total("7FFFFFFF"),
       "talven: -:2: not read: its operation would be a fault: '1'\n"
       "talven: -:3: not read: line 2 stopped the reading\n",
       1},
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlainRun run = Piped(c.input, c.arguments);
    EXPECT_EQ(run.status, ExitStatus(c.status)) << DescribeStatus(run.status);
    EXPECT_EQ(run.standardError, c.error);
    // An empty tape means that not even the header may come out, so the output is compared
    // directly.
    if (c.tape.empty()) {
      EXPECT_EQ(run.standardOutput, "");
    } else {
      EXPECT_TRUE(testing::IsTapeSession(run.standardOutput, c.tape));
    }
  }
}

// A figure valid both ways is read with the decimal mark of the user's locale.
TEST(PipeTest, FollowsTheLocalesDecimalMark) {
  // Holds the built locale, so it has to outlive the run below.
  const testing::ScratchDirectory directory;
  ASSERT_TRUE(testing::BuildLocale(directory.path(), "de_DE.UTF-8"));
  std::vector<std::string> environment = TestEnvironment("xterm-256color", "de_DE.UTF-8");
  environment.push_back("LOCPATH=" + directory.path());
  environment.push_back("ASAN_OPTIONS=detect_leaks=0");  // glibc keeps the LOCPATH it splits
  // Under de_DE the comma is the decimal mark: 1234.50 + 12.5 + 1.234 = 1248.234. The last line is
  // the one valid both ways; read with a decimal point it would be 1234. The tape itself is
  // written with a point.
  const PlainRun run = Piped("1.234,50\n12,5\n1,234\n", {}, environment);
  EXPECT_EQ(run.status, ExitStatus(0)) << run.standardError;
  EXPECT_TRUE(testing::IsTapeSession(run.standardOutput,
                                     Added({"1234.50", "12.5", "1.234"}) + Total("1248.234")));
}

// What a pipe makes is a tape: --check finds it agrees, --tape gets the same
// lines, and --resume goes on from them.
TEST(PipeTest, TapeIsOneThatCheckAndResumeTake) {
  testing::ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  const PlainRun first = Piped("12\n3\n4\n", {"--tape", path});
  // Everything after this works on the file of the first run, so a failure here ends the test.
  ASSERT_EQ(first.status, ExitStatus(0)) << first.standardError;
  EXPECT_EQ(testing::FileText(path), first.standardOutput);
  const PlainRun check = RunWithoutTerminal(TALVEN_BINARY, {"--check", path}, kEnvironment);
  EXPECT_EQ(check.status, ExitStatus(0)) << check.standardError;
  EXPECT_EQ(check.standardOutput, first.standardOutput);
  // The first session ended at 19, so adding 1 must give 20; a session begun afresh would give 1.
  const PlainRun more = Piped("1\n", {"--tape", path, "--resume"});
  EXPECT_EQ(more.status, ExitStatus(0)) << more.standardError;
  EXPECT_TRUE(more.standardOutput.ends_with(Added({"1"}) + Total("20"))) << more.standardOutput;
  // The resumed run appends exactly what it prints and leaves the earlier lines as they were. The
  // check that follows then covers both sessions in one file.
  EXPECT_EQ(testing::FileText(path), first.standardOutput + more.standardOutput);
  const PlainRun recheck = RunWithoutTerminal(TALVEN_BINARY, {"--check", path}, kEnvironment);
  EXPECT_EQ(recheck.status, ExitStatus(0)) << recheck.standardError;
}

}  // namespace
}  // namespace talven
