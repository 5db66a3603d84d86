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

// On a terminal, a line kept as it stands is shown, never obeyed.
TEST(CheckMessageTest, CorrectedTapeOnATerminalIsEscaped) {
  ScratchDirectory directory;
  const std::string path = directory / "inj.txt";
  Write(path, kTape + "\033]2;PWNED\007\n");
  PtyOptions options = TestOptions();
  options.arguments = {"--check", path};
  PtyHarness pty(options);
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output().find('\033'), std::string::npos);
  EXPECT_NE(pty.Output().find("\\033]2;PWNED\\a\r\n"), std::string::npos) << pty.Output();
  // Into a file, byte for byte.
  const PlainRun run = Talven({"--check", path});
  EXPECT_EQ(run.standardOutput, kTape + "\033]2;PWNED\007\n");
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

// What an editor leaves is taken off; a line that is not a tape line is
// told and kept, its session as it stands, and the later sessions corrected.
TEST(InPlaceTest, EditorsLeavingsGoAndABadLineStays) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  std::string crlf = "\xEF\xBB\xBF" + kWrongTape;
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 4) {
    crlf.replace(at, 1, "  \r\n");
  }
  Write(path, crlf + kHeader + "+ -3\nT 9\n" + kWrongTape);
  const PlainRun run = Talven({"-c", path, "-i"});
  EXPECT_EQ(run.status, ExitStatus(1));
  EXPECT_EQ(run.standardError, "talven: " + path + ":6: the total is 15, the tape says 51\n" +
                                   "talven: " + path +
                                   ":8: a figure carries no sign: the mark says subtract\n" +
                                   "talven: " + path + ":15: the total is 15, the tape says 51\n");
  EXPECT_EQ(FileText(path), kTape + kHeader + "+ -3\nT 9\n" + kTape);
}

TEST(InPlaceTest, FileThatIsNoTapeOrIsInUseIsLeftAsItWas) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  Write(path, "Dear Sir,\n" + kTape);
  EXPECT_EQ(Talven({"-c", path, "-i.orig"}).status, ExitStatus(2));
  EXPECT_EQ(FileText(path), "Dear Sir,\n" + kTape);
  EXPECT_FALSE(std::filesystem::exists(path + ".orig"));

  // An entry that now faults would take the lines after it with it.
  const std::string faulting = kHeader + "+ 999\nP ^\n^ 999\nP +\n+ 1\nP +\n";
  Write(path, faulting);
  const PlainRun faults = Talven({"-c", path, "-i"});
  EXPECT_EQ(faults.status, ExitStatus(1));
  EXPECT_EQ(faults.standardError,
            "talven: " + path + ":4: OverFlow...\ntalven: tape file '" + path +
                "': left as it was: an entry now faults, and the 3 lines after it in its "
                "session would be lost\n");
  EXPECT_EQ(FileText(path), faulting);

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

// --- --edit, with an editor that is a shell script ---------------------------

class EditTest : public ::testing::Test {
 protected:
  // The editor VISUAL names: `body` run with the copy to edit as $1.
  PtyOptions Editing(const std::string& body) {
    Write(editor_, "#!/bin/sh\n" + body + "\n", 0755);
    PtyOptions options = TestOptions();
    options.environment.push_back("VISUAL=" + editor_);
    options.arguments = {"--tape=" + path_, "--edit"};
    return options;
  }

  ScratchDirectory directory_;
  const std::string path_ = directory_ / "tape.txt";
  const std::string editor_ = directory_ / "editor";
};

// The totals after the edit worked out again and told, the file replaced
// with its mode, and the calculator on the corrected session, holding the
// tape's lock through the replacement.
TEST_F(EditTest, ChangedEntryIsWorkedOutAgainAndTheCalculatorGoesOnFromIt) {
  Write(path_, kTape, 0640);
  const std::string copyName = directory_ / "copy-was";
  PtyHarness pty(Editing("echo \"$1\" > " + copyName + "; sed -i 's/ 12$/ 13/' \"$1\""));
  ASSERT_TRUE(pty.WaitForText(20, 62, "16")) << pty.Output();
  EXPECT_NE(pty.Output().find("talven: " + path_ + ":6: the total is 16, the tape says 15\r\n"),
            std::string::npos)
      << pty.Output();
  const std::string corrected = FileText(path_);
  EXPECT_TRUE(corrected.starts_with(kHeader + "+                     13\n")) << corrected;
  EXPECT_NE(corrected.find("T                     16\n# "), std::string::npos) << corrected;
  EXPECT_EQ(ModeOf(path_), 0640u);
  PtyOptions second = TestOptions();
  second.arguments = {"--tape=" + path_};
  PtyHarness refused(second);
  EXPECT_TRUE(EndsWith(refused, ExitStatus(1)));
  EXPECT_EQ(refused.Output(), "talven: tape file '" + path_ + "': in use by another program\r\n");
  pty.Send("4+q");
  ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
  EXPECT_EQ(Talven({"-c", path_}).status, ExitStatus(0));
  std::string copy = FileText(copyName);
  ASSERT_FALSE(copy.empty());
  copy.pop_back();
  EXPECT_TRUE(copy.ends_with("/tape.txt")) << copy;
  EXPECT_FALSE(std::filesystem::exists(copy));
}

// As visudo does: the line and why, then the question; "e" opens the
// editor again on the copy as it was left.
TEST_F(EditTest, BrokenLineIsToldAndTheUserAskedToEditAgainOrLeaveTheTape) {
  const std::string once = directory_ / "once";
  const std::string body = "if [ -e " + once +
                           " ]; then sed -i 's/ 12x$/ 13/' \"$1\"; else touch " + once +
                           "; sed -i 's/ 12$/ 12x/' \"$1\"; fi";
  for (const bool again : {true, false}) {
    SCOPED_TRACE(again ? "edit again" : "leave it");
    Write(path_, kTape);
    std::filesystem::remove(once);
    PtyHarness pty(Editing(body));
    ASSERT_TRUE(pty.WaitFor([&] { return pty.Output().find("What now?") != std::string::npos; }))
        << pty.Output();
    EXPECT_NE(pty.Output().find("talven: " + path_ + ":2: "), std::string::npos) << pty.Output();
    EXPECT_EQ(FileText(path_), kTape);
    pty.Send(again ? "e\r" : "x\r");
    if (again) {
      ASSERT_TRUE(pty.WaitForText(20, 62, "16")) << pty.Output();
      pty.Send("q");
      ASSERT_TRUE(EndsWith(pty, ExitStatus(0)));
      EXPECT_TRUE(FileText(path_).starts_with(kHeader + "+                     13\n"));
    } else {
      ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
      EXPECT_TRUE(pty.Output().ends_with("talven: tape file '" + path_ + "' left as it was\r\n"))
          << pty.Output();
      EXPECT_EQ(FileText(path_), kTape);
    }
  }
}

// Nothing changed: the file is not written, and the calculator goes on from it.
TEST_F(EditTest, CopyLeftUnchangedLeavesTheFileAndGoesOn) {
  Write(path_, kTape);
  struct stat before {};
  stat(path_.c_str(), &before);
  PtyHarness pty(Editing("exit 0"));
  ASSERT_TRUE(pty.WaitForText(20, 62, "15")) << pty.Output();
  EXPECT_NE(pty.Output().find("talven: tape file '" + path_ + "': not changed\r\n"),
            std::string::npos);
  struct stat after {};
  stat(path_.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(FileText(path_).substr(0, kTape.size()), kTape);
  pty.Send("q");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
}

// An editor that fails (vim's :cq) leaves the file untouched, whatever it did
// to the copy, and the terminal as it was found.
TEST_F(EditTest, EditorThatFailsLeavesTheFileAsItWas) {
  Write(path_, kTape);
  PtyHarness pty(Editing("sed -i 's/ 12$/ 13/' \"$1\"; exit 3"));
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_EQ(pty.Output(), "talven: the editor '" + editor_ +
                              "' failed (exit status 3); tape file '" + path_ +
                              "' left as it was\r\n");
  EXPECT_EQ(FileText(path_), kTape);
  EXPECT_TRUE(SameTermios(pty.SlaveTermios(), pty.InitialTermios()));
}

// No editor is started on a tape a calculator has, or on one that is not there.
TEST_F(EditTest, TapeInUseOrMissingIsRefusedBeforeTheEditor) {
  const std::string started = directory_ / "started";
  const PtyOptions editing = Editing("touch " + started);
  PtyHarness missing(editing);
  EXPECT_TRUE(EndsWith(missing, ExitStatus(1)));
  EXPECT_EQ(missing.Output(), "talven: tape file '" + path_ + "': No such file or directory\r\n");
  Write(path_, kTape);
  PtyOptions options = TestOptions();
  options.arguments = {"--tape=" + path_};
  PtyHarness calculator(options);
  ASSERT_TRUE(calculator.WaitForText(1, 48, "Decimal"));
  PtyHarness refused(editing);
  EXPECT_TRUE(EndsWith(refused, ExitStatus(1)));
  EXPECT_EQ(refused.Output(), "talven: tape file '" + path_ + "': in use by another program\r\n");
  EXPECT_FALSE(std::filesystem::exists(started));
  calculator.Send("q");
  EXPECT_TRUE(EndsWith(calculator, ExitStatus(0)));
}

}  // namespace
}  // namespace talven
