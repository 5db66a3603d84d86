// Correcting a tape, end to end: what --check tells, its output that is the
// file itself, --in-place and --edit with an editor that is a small script.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/terminal_expectations.h"

extern char** environ;

namespace talven {
namespace {

using testing::FileText;
using testing::ScratchDirectory;

const std::vector<std::string> kEnvironment = TestEnvironment();

// 12+3= as the calculator writes it.
const std::string kHeader = "# 2027-01-01T00:00:00+00:00 talven 1.0\n";
const std::string kEntries =
    "+                     12\n"
    "P                      +\n"
    "+                      3\n"
    "P                      =\n";
const std::string kTape = kHeader + kEntries + "T                     15\n";
// The same with the total changed by hand.
const std::string kWrongTape = kHeader + kEntries + "T                     51\n";

PlainRun Talven(const std::vector<std::string>& arguments) {
  return RunWithoutTerminal(TALVEN_BINARY, arguments, kEnvironment);
}

void Write(const std::string& path, const std::string& text, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// The figure of a T line goes into a message: shown, never obeyed.
TEST(CheckMessageTest, WhatTheFileSaysIsEscaped) {
  ScratchDirectory directory;
  const std::string path = directory / "inj.txt";
  Write(path, "# 2027-01-01T00:00:00+00:00 talven 1.0\n+ 12\nT \033]2;PWNED\007\033[2J\n");
  const PlainRun run = Talven({"--check", path});
  EXPECT_EQ(run.status, ExitStatus(1));
  EXPECT_EQ(run.standardError,
            "talven: " + path + ":3: the total is 12, the tape says \\033]2;PWNED\\a\\033[2J\n");
  EXPECT_EQ(run.standardOutput.find('\033'), std::string::npos);
}

// Standard output the file being checked, by > or by >>: refused before
// anything is written.
TEST(CheckMessageTest, StandardOutputThatIsTheFileIsRefused) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  for (const char* redirection : {">", ">>"}) {
    SCOPED_TRACE(redirection);
    Write(path, kWrongTape);
    const PlainRun run = RunWithoutTerminal(
        "/bin/sh",
        {"-c", std::string("exec \"$0\" --check \"$1\" ") + redirection + " \"$1\"", TALVEN_BINARY,
         path},
        kEnvironment);
    EXPECT_EQ(run.status, ExitStatus(2));
    EXPECT_EQ(run.standardError, "talven: tape file '" + path +
                                     "': is the standard output too (--in-place corrects it "
                                     "where it is)\n");
    // What > emptied is the shell's doing; >> leaves the tape as it was.
    EXPECT_EQ(FileText(path), std::string(redirection) == ">" ? "" : kWrongTape);
  }
}

TEST(InPlaceTest, CorrectsTheFileKeepingItsModeAndTheOldTapeAsAsked) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  Write(path, kWrongTape, 0640);
  const PlainRun run = Talven({"--check", path, "--in-place=.orig"});
  EXPECT_EQ(run.status, ExitStatus(1));
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError, "talven: " + path + ":6: the total is 15, the tape says 51\n");
  EXPECT_EQ(FileText(path), kTape);
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(FileText(path + ".orig"), kWrongTape);
  EXPECT_EQ(ModeOf(path + ".orig"), 0640u);
  // Nothing else is left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    ++files;
  }
  EXPECT_EQ(files, 2);

  // A tape that agrees is left as it is: the same file, no backup made.
  struct stat before {};
  stat(path.c_str(), &before);
  const PlainRun again = Talven({"-c", path, "-i.again"});
  EXPECT_EQ(again.status, ExitStatus(0)) << again.standardError;
  struct stat after {};
  stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(std::filesystem::exists(path + ".again"));

  // Through a symbolic link: the file it names is corrected, the link stays.
  const std::string link = directory / "link.txt";
  Write(path, kWrongTape);
  ASSERT_EQ(symlink("tape.txt", link.c_str()), 0);
  EXPECT_EQ(Talven({"-c", link, "-i"}).status, ExitStatus(1));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FileText(path), kTape);
}

TEST(InPlaceTest, FileThatIsNoTapeOrIsInUseIsLeftAsItWas) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  Write(path, kHeader + "not a tape line\n");
  EXPECT_EQ(Talven({"-c", path, "-i.orig"}).status, ExitStatus(2));
  EXPECT_EQ(FileText(path), kHeader + "not a tape line\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".orig"));

  Write(path, kWrongTape);
  PtyOptions options = TestOptions();
  options.arguments = {"--tape=" + path};
  PtyHarness calculator(options);
  ASSERT_TRUE(calculator.WaitForText(1, 48, "Decimal"));
  const PlainRun run = Talven({"-c", path, "-i"});
  EXPECT_EQ(run.status, ExitStatus(2));
  EXPECT_EQ(run.standardError, "talven: tape file '" + path + "': in use by another program\n");
  calculator.Send("q");
  ASSERT_TRUE(EndsWith(calculator, ExitStatus(0)));
  EXPECT_TRUE(FileText(path).starts_with(kWrongTape));
}

// Killed at any moment (here: at moments spread over the whole run), the
// correction leaves the tape either as it was or corrected, whole.
TEST(InPlaceTest, KilledAtAnyMomentLeavesTheOldTapeOrTheNewOneWhole) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  std::string wrong = kHeader;
  for (int i = 0; i < 20000; ++i) wrong += "+                      1\nP                      +\n";
  std::string right = wrong + "+                      1\nP                      =\n";
  wrong = right + "T                      1\n";
  right += "T                  20001\n";
  const char* const arguments[] = {TALVEN_BINARY, "-c", path.c_str(), "-i", nullptr};
  std::vector<std::string> environmentText = kEnvironment;
  std::vector<char*> environment;
  for (std::string& entry : environmentText) environment.push_back(entry.data());
  environment.push_back(nullptr);
  // Later and later, until a run ends before it is killed: every stretch of
  // the run has been hit.
  bool finished = false;
  for (int delay = 0; !finished && delay < 2000; ++delay) {
    Write(path, wrong);
    pid_t child = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&child, TALVEN_BINARY, &actions, nullptr,
                          const_cast<char* const*>(arguments), environment.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(std::chrono::microseconds(delay * 100));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    finished = WIFEXITED(status);
    const std::string now = FileText(path);
    ASSERT_TRUE(now == wrong || now == right) << "killed after " << delay * 100 << " us";
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(FileText(path), right);
}

}  // namespace
}  // namespace talven
