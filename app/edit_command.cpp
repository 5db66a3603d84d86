#include "app/edit_command.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "app/check_command.h"
#include "tape/tape_messages.h"
#include "text/quoting.h"

namespace talven {
namespace {

// nftw's callback: each entry removed, the folders after what they hold.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

int Fail(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "%s\n", TapeFileMessage(path, reason).c_str());
  return 1;
}

int LeftAsItWas(const std::string& path, const std::string& why = {}) {
  std::fprintf(stderr, "talven: %s%stape file %s left as it was\n", why.c_str(),
               why.empty() ? "" : "; ", Quoted(path).c_str());
  return 1;
}

// The whole of the file at `path`, to be edited: 0, or the errno of what
// failed.
int ReadWhole(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  text.clear();
  char buffer[64 * 1024];
  int error = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return error;
}

bool OnPath(std::string_view program) {
  const char* value = std::getenv("PATH");
  std::string_view rest = value != nullptr ? value : "/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    const std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + std::string(program);
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The editor the user chose: $VISUAL, then $EDITOR, then the system's
// choice where Debian's sensible-editor is there, then vi.
std::string ChosenEditor() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return OnPath("sensible-editor") ? "sensible-editor" : "vi";
}

// Runs `editor` on `file` through the shell, as crontab and git do, so that
// "emacs -nw" works, and waits for it. Ctrl+C and Ctrl+\ are the editor's
// meanwhile. True when it exits with status 0; otherwise what it did.
bool RunEditor(const std::string& editor, const std::string& file, std::string& failure) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction savedInterrupt {};
  struct sigaction savedQuit {};
  sigaction(SIGINT, &ignore, &savedInterrupt);
  sigaction(SIGQUIT, &ignore, &savedQuit);
  const std::string command = editor + " \"$@\"";
  const pid_t child = fork();
  if (child == 0) {
    sigaction(SIGINT, &savedInterrupt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    execl("/bin/sh", "sh", "-c", command.c_str(), editor.c_str(), file.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const int forkError = errno;
  int status = 0;
  if (child > 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &savedInterrupt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
  if (child < 0) {
    failure = std::string("could not be started: ") + std::strerror(forkError);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  failure = WIFSIGNALED(status)
                ? "was ended by signal " + std::to_string(WTERMSIG(status))
                : "failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  return false;
}

// A folder of our own for the copy the editor gets, readable by the user
// alone, gone with everything in it at the end. The copy keeps FILE's name,
// which editors show and choose their highlighting by.
class EditCopy {
 public:
  ~EditCopy() {
    if (folder_.empty()) return;
    // What the editor left beside the copy (a backup, a swap file) goes too.
    // <ftw.h>, not <filesystem>: that would bring the C++ locales into the
    // program and its start-up.
    nftw(folder_.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  }

  // 0, or the errno of what failed.
  int Make(const std::string& path, std::string_view text) {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary == '/' ? temporary : "/tmp") +
        "/talven-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return errno;
    folder_ = pattern;
    copy_ = folder_ + "/" + path.substr(path.find_last_of('/') + 1);
    const int fd = open(copy_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = 0;
    for (std::string_view rest = text; error == 0 && !rest.empty();) {
      const ssize_t written = write(fd, rest.data(), rest.size());
      if (written > 0) {
        rest.remove_prefix(static_cast<std::size_t>(written));
      } else if (errno != EINTR) {
        error = errno;
      }
    }
    close(fd);
    return error;
  }

  const std::string& path() const { return copy_; }

 private:
  std::string folder_;
  std::string copy_;
};

// As visudo asks: true to edit again, false to leave the tape as it was (also
// when the terminal has nothing more to say).
bool EditAgain() {
  for (;;) {
    // On the terminal, which --edit needs, wherever standard error goes.
    std::fputs("What now? Edit again (e) or leave the tape as it was (x): ", stdout);
    std::fflush(stdout);
    char answer[64];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
      std::fputc('\n', stdout);
      std::fflush(stdout);
      return false;
    }
    if (answer[0] == 'e' || answer[0] == 'E') return true;
    if (answer[0] == 'x' || answer[0] == 'X') return false;
  }
}

// What keeps the edited tape from being taken up: a line that is not a tape
// line, an entry that now faults with lines after it that would be lost, or
// a last session that cannot be resumed.
std::optional<TapeCheck::Message> Problem(const TapeCheck& check) {
  using Finding = TapeCheck::Message::Finding;
  for (const TapeCheck::Message& message : check.messages) {
    if (message.finding == Finding::kBadLine) return message;
  }
  // The corrected tape would lose the lines after an entry that now faults.
  for (const TapeCheck::Message& message : check.messages) {
    if (message.finding == Finding::kFault && check.linesDropped > 0) return message;
  }
  const ResumeSession session = FindResumeSession(check.corrected);
  if (session.problemLine != 0) return TapeCheck::Message{session.problemLine, session.problem};
  return std::nullopt;
}

void TellLine(const std::string& path, int line, const std::string& text) {
  std::fprintf(stderr, "%s\n", TapeLineMessage(path, line, text).c_str());
}

// The session to go on from in `text`: 0, or the exit status after the message.
int GoOnFrom(const std::string& path, std::string_view text, ResumeSession& session) {
  session = FindResumeSession(text);
  if (session.problemLine == 0) return 0;
  TellLine(path, session.problemLine, session.problem);
  return 1;
}

int Edit(const std::string& path, TapeFile& tape, ResumeSession& session) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return Fail(path, std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return Fail(path, "not a regular file");
  std::string reason;
  if (!tape.Open(path, reason)) return Fail(path, reason);
  std::string original;
  if (const int error = ReadWhole(path, original); error != 0) {
    return Fail(path, std::strerror(error));
  }
  EditCopy copy;
  if (const int error = copy.Make(path, original); error != 0) {
    return Fail(path, std::string("cannot make the copy to edit: ") + std::strerror(error));
  }
  const std::string editor = ChosenEditor();
  for (;;) {
    std::string failure;
    if (!RunEditor(editor, copy.path(), failure)) {
      return LeftAsItWas(path, "the editor " + Quoted(editor) + " " + failure);
    }
    std::string edited;
    if (const int error = ReadWhole(copy.path(), edited); error != 0) {
      return LeftAsItWas(path,
                         std::string("the edited copy cannot be read: ") + std::strerror(error));
    }
    // Unchanged too: a tape that cannot be taken up is for mending here.
    TapeCheck check = CheckTape(edited);
    if (const auto problem = Problem(check)) {
      TellLine(path, problem->line, problem->text);
      if (EditAgain()) continue;
      return LeftAsItWas(path);
    }
    if (edited == original) {
      std::fprintf(stderr, "%s\n", TapeFileMessage(path, "not changed").c_str());
      return GoOnFrom(path, original, session);
    }
    if (!tape.Replace(check.corrected, reason)) {
      return LeftAsItWas(path, "the corrected tape cannot be written: " + reason);
    }
    TellCheck(path, check);
    return GoOnFrom(path, check.corrected, session);
  }
}

}  // namespace

int EditTape(const std::string& path, TapeFile& tape, ResumeSession& session) {
  try {
    return Edit(path, tape, session);
  } catch (const std::bad_alloc&) {
    // A tape too large to work out is one that cannot be read.
    return Fail(path, std::strerror(ENOMEM));
  }
}

}  // namespace talven
