#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tape/tape_file.h"
#include "tests/scratch_directory.h"

namespace talven::testing {
namespace {

TEST(TapeFileTest, AppendsToWhatIsThereAndCreatesForTheOwnerOnly) {
  ScratchDirectory directory;
  const std::string kept = directory / "kept.txt";
  std::ofstream(kept) << "earlier\n";
  const std::string made = directory / "made.txt";
  for (const std::string& path : {kept, made}) {
    SCOPED_TRACE(path);
    TapeFile tape;
    std::string reason;
    ASSERT_TRUE(tape.Open(path, reason)) << reason;
    tape.Append("one\n");
    tape.Append("two\nthree\n");
    // Written at once, vouched for once made durable.
    EXPECT_EQ(FileText(path).ends_with("one\ntwo\nthree\n"), true);
    EXPECT_EQ(tape.linesSaved(), 0);
    tape.Sync();
    EXPECT_EQ(tape.failure(), 0);
    EXPECT_EQ(tape.linesSaved(), 3);
  }
  EXPECT_EQ(FileText(kept), "earlier\none\ntwo\nthree\n");
  EXPECT_EQ(FileText(made), "one\ntwo\nthree\n");
  struct stat status {};
  ASSERT_EQ(stat(made.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(TapeFileTest, ClosedTapeRecordsNothing) {
  TapeFile tape;
  EXPECT_FALSE(RecordsWanted(&tape));
  EXPECT_FALSE(RecordsWanted(nullptr));
  tape.Append("lost\n");
  EXPECT_EQ(tape.linesSaved(), 0);
  EXPECT_EQ(tape.failure(), 0);
}

struct OpenFailureCase {
  const char* name;
  const char* path;  // inside the scratch directory, which holds "file" and "directory"
  int error;
};

TEST(TapeFileTest, PathThatCannotBeOpenedGivesTheSystemsReason) {
  const OpenFailureCase cases[] = {
      {"a directory", "directory", EISDIR},
      {"under a regular file", "file/tape.txt", ENOTDIR},
      {"in a missing directory", "missing/tape.txt", ENOENT},
  };
  ScratchDirectory directory;
  std::ofstream(directory / "file") << "x";
  std::filesystem::create_directory(directory / "directory");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TapeFile tape;
    std::string reason;
    EXPECT_FALSE(tape.Open(directory / c.path, reason));
    EXPECT_EQ(reason, std::strerror(c.error));
    EXPECT_FALSE(tape.recording());
  }
}

// A file that may grow only so far: the disk filling up in the middle of a run.
class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);  // so the write fails with EFBIG instead
  }
  // The limit and the signal's handling belong to the whole process, so without this later tests
  // in it would inherit them.
  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
  }
  void LimitFileSize(rlim_t bytes) {
    rlimit limit = saved_;
    // Only the soft limit drops; lowering the hard one too would stop an unprivileged process from
    // raising it again in Unlimit.
    limit.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  void Unlimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
  sighandler_t previousHandler_ = SIG_DFL;
};

TEST_F(FullDiskTest, WhatCannotBeWrittenWholeIsTakenBackAndNothingIsWrittenAfterIt) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  TapeFile tape;
  std::string reason;
  ASSERT_TRUE(tape.Open(path, reason)) << reason;
  LimitFileSize(14);
  tape.Append("first\n");
  tape.Append("second\nthird\n");  // room up to "t": a short write, then the failure
  EXPECT_EQ(tape.failure(), EFBIG);
  EXPECT_EQ(tape.linesSaved(), 1);  // made durable before the failure was told
  EXPECT_FALSE(tape.recording());
  Unlimit();
  tape.Append("fourth\n");  // room again, yet not written
  EXPECT_EQ(tape.failure(), EFBIG);
  EXPECT_EQ(tape.linesSaved(), 1);
  // One key's lines go whole or not at all: no line is left cut.
  EXPECT_EQ(FileText(path), "first\n");
}

// A file whose last line has no line break (a cut record, another program's
// line): the run's first line starts on a line of its own.
TEST(TapeFileTest, FileNotEndingInALineBreakGetsOneFirst) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"", "# head\n+ 1\n"},
      {"T  5\n", "T  5\n# head\n+ 1\n"},
      {"+  ", "+  \n# head\n+ 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ScratchDirectory directory;
    const std::string path = directory / "tape.txt";
    std::ofstream(path) << c.before;
    TapeFile tape;
    std::string reason;
    ASSERT_TRUE(tape.Open(path, reason)) << reason;
    tape.Append("# head\n");
    tape.Append("+ 1\n");
    tape.Sync();
    EXPECT_EQ(FileText(path), c.after);
    EXPECT_EQ(tape.linesSaved(), 2);
  }
}

// Opening never waits: a FIFO nobody reads is refused at once.
TEST(TapeFileTest, FifoWithoutAReaderIsRefused) {
  ScratchDirectory directory;
  const std::string path = directory / "fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  TapeFile tape;
  std::string reason;
  EXPECT_FALSE(tape.Open(path, reason));
  EXPECT_EQ(reason, "no program is reading it");
  // With a reader it opens, and then writes as to any pipe.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(tape.Open(path, reason)) << reason;
  tape.Append("+ 1\n");
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 4);
  EXPECT_STREQ(got, "+ 1\n");
  close(reader);
}

// Its lines would land on the calculator's face.
TEST(TapeFileTest, TerminalIsRefused) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char name[128];
  ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
  TapeFile tape;
  std::string reason;
  EXPECT_FALSE(tape.Open(name, reason));
  EXPECT_EQ(reason, "is a terminal");
  close(master);
}

// A pipe that takes nothing more: the write waits where it is told to, and
// gives up when that wait says the program is ending.
TEST(TapeFileTest, WriteToAFullPipeWaitsAndIsGivenUpAtTheEnd) {
  ScratchDirectory directory;
  const std::string path = directory / "tape";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  TapeFile tape;
  std::string reason;
  ASSERT_TRUE(tape.Open(path, reason)) << reason;
  // The first wait reads the pipe empty and lets the write go on; the second ends the program.
  int waits = 0;
  tape.SetRoomWait([&](int) {
    std::vector<char> sink(static_cast<std::size_t>(capacity));
    if (++waits == 1) return read(reader, sink.data(), sink.size()) > 0;
    return false;
  });
  const std::string line(99, 'x');
  int appended = 0;
  while (tape.recording() && appended < 1000) {
    tape.Append(line + "\n");
    ++appended;
  }
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(tape.failure(), EINTR);
  EXPECT_EQ(tape.linesSaved(), appended - 1);
  EXPECT_FALSE(tape.recording());
  close(reader);
}

}  // namespace
}  // namespace talven::testing
