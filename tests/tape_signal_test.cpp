// The tape writer's own SIGPIPE and SIGXFSZ, each in a child of its own
// started with every signal at its default action, as a program starts: a
// failing write must fail with its error instead of ending the program, and
// the same signals sent from outside must still end it. These need the
// kernel's signals: under qemu-user, which only emulates them, the children
// never return, so the cross build leaves them out.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "tape/tape_file.h"
#include "tests/scratch_directory.h"

namespace talven::testing {
namespace {

// What ended a child: "exit N" or "signal N".
std::string Ending(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "lost";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "?";
}

// Runs `append` in a child with every signal at its default action and
// nothing blocked; it returns the child's exit code.
std::string InChild(const std::function<int()>& append) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    _exit(append());
  }
  return Ending(child);
}

TEST(TapeWriteSignalTest, PipeWhoseReaderHasGoneFailsWithEpipe) {
  ScratchDirectory directory;
  const std::string path = directory / "fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(InChild([&path] {
              const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
              TapeFile tape;
              std::string reason;
              if (!tape.Open(path, reason)) return 10;
              tape.Append("+ 1\n");
              close(reader);
              tape.Append("+ 2\n");
              if (tape.failure() != EPIPE || tape.recording()) return 11;
              return tape.linesSaved() == 1 ? 0 : 12;
            }),
            "exit 0");
}

TEST(TapeWriteSignalTest, FileSizeLimitFailsWithEfbig) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  EXPECT_EQ(InChild([&path] {
              TapeFile tape;
              std::string reason;
              if (!tape.Open(path, reason)) return 10;
              const rlimit limit{6, RLIM_INFINITY};
              setrlimit(RLIMIT_FSIZE, &limit);
              tape.Append("+ 1\n");
              tape.Append("+ 22\n");  // cut at the limit, then taken back
              if (tape.failure() != EFBIG) return 11;
              return FileText(path) == "+ 1\n" ? 0 : 12;
            }),
            "exit 0");
}

// Only the signal the write raised is taken away: SIGPIPE and SIGXFSZ sent
// from outside still end the program.
TEST(TapeWriteSignalTest, SignalsFromOutsideStillEndTheProgram) {
  ScratchDirectory directory;
  const std::string path = directory / "fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (const int signal : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(signal);
    // After a failed write of its own.
    EXPECT_EQ(InChild([&path, signal] {
                const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                TapeFile tape;
                std::string reason;
                if (!tape.Open(path, reason)) return 10;
                close(reader);
                tape.Append("+ 1\n");
                if (tape.failure() != EPIPE) return 11;
                kill(getpid(), signal);
                return 0;
              }),
              "signal " + std::to_string(signal));
  }
  // Sent from outside while a failing write was held back: one is there
  // first (sent by another process while it is blocked) and the write's own
  // merges into it; it is delivered once unblocked.
  EXPECT_EQ(InChild([&path] {
              const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
              TapeFile tape;
              std::string reason;
              if (!tape.Open(path, reason)) return 10;
              close(reader);
              sigset_t pipe;
              sigemptyset(&pipe);
              sigaddset(&pipe, SIGPIPE);
              sigprocmask(SIG_BLOCK, &pipe, nullptr);
              const pid_t sender = fork();
              if (sender == 0) {
                kill(getppid(), SIGPIPE);
                _exit(0);
              }
              if (Ending(sender) != "exit 0") return 12;
              tape.Append("+ 1\n");
              if (tape.failure() != EPIPE) return 11;
              sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
              return 0;
            }),
            "signal " + std::to_string(SIGPIPE));
}

}  // namespace
}  // namespace talven::testing
