// The calculator without the face, side by side in one run with what it
// must keep up with:
//   - 1,000,000 figures through a pipe, against awk adding the same column
//     and printing a line for each (the goal: within 2x of awk);
//   - a key typed in plain mode, against the same key with the face, in an
//     80x25 pseudo-terminal (the goal: no slower).
//
//   plain_bench [--talven PATH] [--awk PATH] [--rounds N] [--keys N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/pty_session.h"

extern char** environ;

namespace talven::bench {
namespace {

using std::chrono::milliseconds;

constexpr int kFigures = 1000000;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A column of figures as a statement has them: 0.00 to 9999.99.
std::string Column() {
  std::string text;
  text.reserve(kFigures * 8);
  unsigned state = 12345;
  char line[32];
  for (int i = 0; i < kFigures; ++i) {
    state = state * 1103515245u + 12345u;
    std::snprintf(line, sizeof line, "%u.%02u\n", (state >> 8) % 10000, (state >> 20) % 100);
    text += line;
  }
  return text;
}

// Seconds from start to exit of `argv`, `input` written into its standard
// input through a pipe, its standard output to /dev/null.
double PipeSeconds(const std::vector<std::string>& argv, const std::string& input) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (failed != 0) {
    close(fds[1]);
    return -1;
  }
  for (std::string_view rest = input; !rest.empty();) {
    const ssize_t written = write(fds[1], rest.data(), rest.size());
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The entry right-aligned in the 22 columns of the display field.
std::string Field(const std::string& entry) {
  return std::string(22 - entry.size(), ' ') + entry;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The last row that is not blank.
std::string LastLine(const PtySession& session) {
  for (int row = 25; row >= 1; --row) {
    std::string text = Trimmed(session.Row(row));
    if (!text.empty()) return text;
  }
  return {};
}

struct KeyTimes {
  std::vector<double> digits;     // microseconds from typing to the last byte of the answer
  std::vector<double> operators;  // the same for "+"
  bool failed = false;
};

// The face or the plain mode being typed at: digits, and "+" after every seventh.
class Typist {
 public:
  Typist(const std::string& talven, bool plain)
      : plain_(plain),
        session_(talven, {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"},
                 plain ? std::vector<std::string>{"-p"} : std::vector<std::string>{}) {
    const auto started = [&](const Answer&) {
      return plain_ ? LastLine(session_) == "Decimal" : session_.Text(20, 42, 22) == Field(" 0");
    };
    times_.failed = !session_.Await(started, milliseconds(20), milliseconds(5000)).done;
  }
  ~Typist() { session_.Send("q"); }

  // Types key `i` and times its whole answer.
  void Type(int i) {
    if (times_.failed) return;
    const bool isOperator = i % 8 == 7;
    const std::string key = isOperator ? "+" : std::string(1, static_cast<char>('1' + i % 9));
    const std::string figure = entry_;
    if (!isOperator) entry_ += key;
    const auto done = [&](const Answer&) {
      if (!isOperator) {
        return plain_ ? LastLine(session_) == entry_ : session_.Text(18, 42, 22) == Field(entry_);
      }
      // Built in place: "+" joined to a temporary draws a false -Wrestrict from GCC 12.
      std::string line(1, '+');
      if (plain_) line += ' ';
      line += Field(figure);
      return plain_
                 ? LastLine(session_) == line
                 : session_.Text(17, 41, 23) == line && Trimmed(session_.Text(18, 41, 23)).empty();
    };
    const auto typed = session_.Send(key);
    const Answer answer = session_.Await(done, milliseconds(3), milliseconds(5000));
    if (!answer.done) {
      std::fprintf(stderr, "%s: key %d got no complete answer\n", plain_ ? "plain" : "face", i);
      times_.failed = true;
      return;
    }
    const double micros =
        std::chrono::duration<double, std::micro>(answer.lastByte - typed).count();
    (isOperator ? times_.operators : times_.digits).push_back(micros);
    if (isOperator) entry_.clear();
  }

  const KeyTimes& times() const { return times_; }
  long long CpuNanoseconds() const { return session_.Figures().cpuNanoseconds; }

 private:
  bool plain_;
  PtySession session_;
  std::string entry_;
  KeyTimes times_;
};

}  // namespace
}  // namespace talven::bench

int main(int argc, char* argv[]) {
  using namespace talven::bench;
  std::string talven = TALVEN_BINARY;
  std::string awk = "/usr/bin/awk";
  int rounds = 5;
  int keys = 800;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--talven") talven = argv[i + 1];
    if (option == "--awk") awk = argv[i + 1];
    if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (option == "--keys") keys = std::atoi(argv[i + 1]);
  }
  const std::string column = Column();
  std::vector<double> talvenSeconds;
  std::vector<double> awkSeconds;
  for (int round = 0; round < rounds; ++round) {
    talvenSeconds.push_back(PipeSeconds({talven}, column));
    awkSeconds.push_back(PipeSeconds({awk, "{ total += $1; print total }"}, column));
  }
  const bool pipeFailed = std::min(*std::min_element(talvenSeconds.begin(), talvenSeconds.end()),
                                   *std::min_element(awkSeconds.begin(), awkSeconds.end())) < 0;
  const double pipeRatio = Median(talvenSeconds) / Median(awkSeconds);
  std::printf("plain_bench: %d figures through a pipe, median of %d rounds\n", kFigures, rounds);
  std::printf("  talven  %8.3f s\n  awk     %8.3f s  (%s)\n  ratio   %8.2f  goal <= 2.00: %s\n",
              Median(talvenSeconds), Median(awkSeconds), awk.c_str(), pipeRatio,
              !pipeFailed && pipeRatio <= 2.0 ? "met" : "NOT MET");

  // Both at once, a key to each in turn, so that neither gets the quieter machine.
  Typist faceTypist(talven, false);
  Typist plainTypist(talven, true);
  const long long faceCpuBefore = faceTypist.CpuNanoseconds();
  const long long plainCpuBefore = plainTypist.CpuNanoseconds();
  for (int i = 0; i < keys; ++i) {
    // Each goes first every other key.
    Typist& first = i % 2 == 0 ? faceTypist : plainTypist;
    Typist& second = i % 2 == 0 ? plainTypist : faceTypist;
    first.Type(i);
    second.Type(i);
  }
  const double faceCpu =
      static_cast<double>(faceTypist.CpuNanoseconds() - faceCpuBefore) / 1000.0 / keys;
  const double plainCpu =
      static_cast<double>(plainTypist.CpuNanoseconds() - plainCpuBefore) / 1000.0 / keys;
  const KeyTimes& face = faceTypist.times();
  const KeyTimes& plain = plainTypist.times();
  std::printf("plain_bench: %d keys typed, a key to each in turn, 80x25 pseudo-terminal\n", keys);
  std::printf("  %-8s %12s %12s %16s\n", "", "digit (us)", "+ (us)", "CPU a key (us)");
  std::printf("  %-8s %12.0f %12.0f %16.1f\n", "face", Median(face.digits), Median(face.operators),
              faceCpu);
  std::printf("  %-8s %12.0f %12.0f %16.1f\n", "plain", Median(plain.digits),
              Median(plain.operators), plainCpu);
  // The answers are the pseudo-terminal's round trip above all, which differs
  // by a few per cent from run to run: within 5% counts as no slower, and the
  // program's own time a key must be no more than the face's.
  const auto noSlower = [](double plainFigure, double faceFigure) {
    return plainFigure <= faceFigure * 1.05;
  };
  const bool keysMet =
      !face.failed && !plain.failed && noSlower(Median(plain.digits), Median(face.digits)) &&
      noSlower(Median(plain.operators), Median(face.operators)) && plainCpu <= faceCpu;
  std::printf("  goal plain no slower than face: %s\n", keysMet ? "met" : "NOT MET");
  std::printf(
      "{\"pipe_talven_s\":%.4f,\"pipe_awk_s\":%.4f,\"pipe_ratio\":%.3f,\"key_face_us\":%.1f,"
      "\"key_plain_us\":%.1f,\"operator_face_us\":%.1f,\"operator_plain_us\":%.1f,"
      "\"cpu_face_us\":%.1f,\"cpu_plain_us\":%.1f}\n",
      Median(talvenSeconds), Median(awkSeconds), pipeRatio, Median(face.digits),
      Median(plain.digits), Median(face.operators), Median(plain.operators), faceCpu, plainCpu);
  return pipeFailed || face.failed || plain.failed ? 1 : 0;
}
