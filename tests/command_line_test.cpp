// The command line of the real binary, run without a terminal: what each
// argument list prints, where, and the exit status.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

// What --help must print: the program's own usage text.
const std::string kUsage = UsageText();

// TALVEN_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
// The rows compare this text whole, so a change to what --version prints must be made here as
// well.
constexpr const char* kVersion =
    "talven " TALVEN_VERSION
    "\n"
    "Copyright (C) 2026 the TALVEN authors\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// A usage error is two lines, the complaint and the pointer to --help. Standard error is compared
// with both, so anything printed besides them fails the row.
std::string UsageError(const std::string& what) {
  return "talven: " + what + "\nTry 'talven --help'.\n";
}

const std::vector<std::string> kEnvironment = TestEnvironment();

struct OptionCase {
  std::vector<std::string> arguments;
  std::string standardOutput;
  std::string standardError;
  int exitCode;
};

TEST(CommandLineTest, UsageTextFitsAnEightyColumnTerminal) {
  std::size_t start = 0;
  // Measures the bytes between line breaks and moves start past each break. For "ab\ncd" the loop
  // ends with start at 3 while the size is 5, which is how the check after it finds a last line
  // without a break.
  for (std::size_t end; (end = kUsage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LT(end - start, 80u) << kUsage.substr(start, end - start);
  }
  EXPECT_EQ(start, kUsage.size()) << "the last line ends with a line break";
}

TEST(CommandLineTest, EachArgumentListPrintsItsTextAndEndsWithItsStatus) {
  testing::ScratchDirectory directory;
  // Just a path: no file is made here, and the stat after each run depends on that. The rows share
  // it, so a tape left by one row would fail the rows after it too.
  const std::string tape = directory / "tape.txt";
  // Several rows fix which rule wins. --version is obeyed even after --tape or --check. A conflict
  // with --check is reported although its file does not exist, and the message names --check first
  // even where --hex came first. An empty suffix in --in-place= is told apart from no suffix.
  // "--hel" is as short as --help can get here, because "--he" would fit --hex too. After "--", -h
  // is an operand.
  const OptionCase cases[] = {
      {{"--help"}, kUsage, "", 0},
      {{"-h"}, kUsage, "", 0},
      {{"--hel"}, kUsage, "", 0},  // a long option may be shortened while it stays unique
      {{"--version"}, kVersion, "", 0},
      {{"-V"}, kVersion, "", 0},
      {{"--tape=" + tape, "--version"}, kVersion, "", 0},
      {{"--tape"}, "", UsageError("option '--tape' requires an argument"), 2},
      {{"-t"}, "", UsageError("option requires an argument -- 't'"), 2},
      {{"-z"}, "", UsageError("invalid option -- 'z'"), 2},
      {{"--bogus"}, "", UsageError("unrecognized option '--bogus'"), 2},
      {{"--help=now"}, "", UsageError("option '--help' doesn't allow an argument"), 2},
      {{"foo"}, "", UsageError("extra operand 'foo'"), 2},
      {{"--tape=" + tape, "extra"}, "", UsageError("extra operand 'extra'"), 2},
      {{"-t", tape, "--", "-h"}, "", UsageError("extra operand '-h'"), 2},
      {{"--resume"}, "", UsageError("option '--resume' requires '--tape'"), 2},
      {{"-r"}, "", UsageError("option '--resume' requires '--tape'"), 2},
      {{"--resume=yes", "-t", tape},
       "",
       UsageError("option '--resume' doesn't allow an argument"),
       2},
      {{"--check"}, "", UsageError("option '--check' requires an argument"), 2},
      {{"-c"}, "", UsageError("option requires an argument -- 'c'"), 2},
      {{"-c", tape, "-t", tape},
       "",
       UsageError("options '--check' and '--tape' cannot be used together"),
       2},
      {{"--check=" + tape, "-r"},
       "",
       UsageError("options '--check' and '--resume' cannot be used together"),
       2},
      {{"-c", tape, "-p"},
       "",
       UsageError("options '--check' and '--plain' cannot be used together"),
       2},
      {{"--hex", "-c", tape},
       "",
       UsageError("options '--check' and '--hex' cannot be used together"),
       2},
      {{"-c", tape, "--version"}, kVersion, "", 0},
      {{"--in-place"}, "", UsageError("option '--in-place' requires '--check'"), 2},
      {{"-i.bak", "-t", tape}, "", UsageError("option '--in-place' requires '--check'"), 2},
      {{"-c", "-", "-i"}, "", UsageError("option '--in-place' cannot correct standard input"), 2},
      {{"-c", tape, "--in-place="},
       "",
       UsageError("option '--in-place' takes a suffix that is not empty"),
       2},
      {{"--edit"}, "", UsageError("option '--edit' requires '--tape'"), 2},
      {{"-c", tape, "-e"},
       "",
       UsageError("options '--check' and '--edit' cannot be used together"),
       2},
      {{"-t", tape, "-e"},
       "",
       UsageError("option '--edit' needs a terminal: standard input is not a terminal"),
       2},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& argument : c.arguments) name += argument + " ";
    SCOPED_TRACE(name);
    const PlainRun run = RunWithoutTerminal(TALVEN_BINARY, c.arguments, kEnvironment);
    EXPECT_EQ(run.standardOutput, c.standardOutput);
    EXPECT_EQ(run.standardError, c.standardError);
    EXPECT_EQ(run.status, ExitStatus(c.exitCode)) << DescribeStatus(run.status);
    // Nothing was run: no tape file was made either.
    struct stat status {};
    EXPECT_NE(stat(tape.c_str(), &status), 0) << "the tape file was created";
  }
}

// The help is for a terminal of 80 columns, like the calculator.
TEST(CommandLineTest, HelpFitsInEightyColumns) {
  // Measures what the binary really prints, where the test of kUsage measures the text inside this
  // process.
  const PlainRun run = RunWithoutTerminal(TALVEN_BINARY, {"--help"}, kEnvironment);
  std::size_t start = 0;
  for (std::size_t end; (end = run.standardOutput.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 79u) << run.standardOutput.substr(start, end - start);
  }
}

TEST(CommandLineTest, HelpThatCannotBeWrittenIsAnError) {
  // The redirection needs a shell. /dev/full can be opened but fails each write with ENOSPC, so
  // the error comes only once the text is written. Standard error is not redirected and still
  // carries the message, which ends in the C library's English wording for ENOSPC.
  const PlainRun run = RunWithoutTerminal(
      "/bin/sh", {"-c", std::string(TALVEN_BINARY) + " --help >/dev/full"}, kEnvironment);
  EXPECT_EQ(run.standardError, "talven: write error: No space left on device\n");
  EXPECT_EQ(run.status, ExitStatus(1)) << DescribeStatus(run.status);
}

// MPFR and GMP are loaded, not linked: where they cannot be, that is said,
// and the run fails.
TEST(CommandLineTest, ArithmeticLibraryThatCannotBeLoadedIsAnError) {
  testing::ScratchDirectory directory;
  const std::string tape = directory / "tape.txt";
  // The temporary stream is closed at the end of this statement, so the tape is complete before
  // the binary reads it. Its total is right, 2 ^ 0.5 being 1.414213562373095, so a wrong tape is
  // not what makes the run fail.
  std::ofstream(tape)
      << "# 2027-01-02T09:00:00+01:00 talven 1.1\n+ 2\n^ 0.5\nT 1.414213562373095\n";
  // Files of those names that are no libraries, found first.
  for (const char* library : {TALVEN_MPFR_SONAME, TALVEN_GMP_SONAME}) {
    std::ofstream(directory / library) << "";
  }
  // A copy, because the other tests share kEnvironment. The dynamic loader searches
  // LD_LIBRARY_PATH before the system's directories, so the files made above hide the installed
  // libraries from this run alone.
  std::vector<std::string> environment = kEnvironment;
  environment.push_back("LD_LIBRARY_PATH=" + std::string(directory.path()));
  const PlainRun run = RunWithoutTerminal(TALVEN_BINARY, {"--check", tape}, environment);
  // What follows this prefix is the reason for the failure, whose wording the test leaves open.
  EXPECT_TRUE(run.standardError.starts_with("talven: cannot load the arithmetic library: "))
      << run.standardError;
  // A run that fails ends with 1, a wrong command line with 2.
  EXPECT_EQ(run.status, ExitStatus(1)) << DescribeStatus(run.status);
}

}  // namespace
}  // namespace talven
