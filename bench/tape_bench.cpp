// What a tape file adds to a typed operator key, against the disk's own
// floor: TALVEN in an 80x25 pseudo-terminal without a tape and with one,
// and, in the same folder and in turns with them, a program doing nothing
// but append one key's lines and fdatasync them. The tape's excess (the key
// with a tape less the key without, round by round) is told as a multiple of
// that floor.
//
//   tape_bench [--keys N] [--tape-dir DIR] [--talven PATH]
//
// --keys: operator keys to each (400); the tape's folder is made in DIR (the
// current one), which must be on a disk for the floor to mean anything.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pty_session.h"

namespace talven::bench {
namespace {

using std::chrono::milliseconds;

constexpr std::chrono::microseconds kQuiet{3000};
constexpr milliseconds kWithin{5000};
// What one operator key appends: its entry, and the key that waits.
constexpr std::string_view kKeyLines =
    "+                      1\n"
    "P                      +\n";

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Of the values that are there (a failed round's is below 0).
double Median(std::vector<double> values) {
  std::erase_if(values, [](double value) { return value < 0; });
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<std::string> Environment() {
  return {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
}

// The figure that ends the result line (row 20, columns 42-63).
bool ShowsTotal(const PtySession& session, long total) {
  const std::string wanted = std::to_string(total);
  const std::string shown = session.Text(20, 42, 22);
  return shown.size() >= wanted.size() &&
         shown.compare(shown.size() - wanted.size(), wanted.size(), wanted) == 0 &&
         (shown.size() == wanted.size() || shown[shown.size() - wanted.size() - 1] == ' ');
}

struct Calculator {
  std::unique_ptr<PtySession> session;
  long total = 0;
  std::vector<double> micros;
  int failures = 0;
};

bool Start(Calculator& calculator, const std::string& program,
           const std::vector<std::string>& arguments) {
  calculator.session = std::make_unique<PtySession>(program, Environment(), arguments);
  PtySession& session = *calculator.session;
  return session
      .Await([&](const Answer&) { return session.Text(1, 48, 7) == "Decimal"; }, kQuiet, kWithin)
      .done;
}

// "1" untimed, then "+" timed until its total is on the screen.
void OperatorKey(Calculator& calculator) {
  PtySession& session = *calculator.session;
  session.Send("1");
  session.Await([](const Answer& so) { return so.bytes > 0; }, kQuiet, kWithin);
  ++calculator.total;
  const auto typed = session.Send("+");
  const Answer answer = session.Await(
      [&](const Answer&) { return ShowsTotal(session, calculator.total); }, kQuiet, kWithin);
  if (!answer.done) ++calculator.failures;
  // A round that failed stays in its place, so that the rounds still pair.
  calculator.micros.push_back(answer.done ? Micros(answer.lastByte - typed) : -1);
}

}  // namespace
}  // namespace talven::bench

int main(int argc, char* argv[]) {
  using namespace talven::bench;
  int keys = 400;
  std::string parent = ".";
  std::string program = TALVEN_BINARY;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--keys") {
      keys = std::atoi(argv[i + 1]);
    } else if (option == "--tape-dir") {
      parent = argv[i + 1];
    } else if (option == "--talven") {
      program = argv[i + 1];
    } else {
      std::fprintf(stderr, "tape_bench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::string folder = parent + "/talven-tape-bench-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "tape_bench: cannot make a folder in %s\n", parent.c_str());
    return 1;
  }
  const std::string tape = folder + "/tape.txt";
  const int floorFd =
      open((folder + "/floor.txt").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  Calculator plain;
  Calculator taped;
  if (floorFd < 0 || !Start(plain, program, {}) || !Start(taped, program, {"--tape=" + tape})) {
    std::fprintf(stderr, "tape_bench: no start\n");
    return 1;
  }
  std::vector<double> floor;
  for (int i = 0; i < keys; ++i) {
    OperatorKey(plain);
    OperatorKey(taped);
    const auto start = Clock::now();
    if (write(floorFd, kKeyLines.data(), kKeyLines.size()) !=
            static_cast<ssize_t>(kKeyLines.size()) ||
        fdatasync(floorFd) != 0) {
      std::fprintf(stderr, "tape_bench: the floor's write failed\n");
      return 1;
    }
    floor.push_back(Micros(Clock::now() - start));
  }
  close(floorFd);
  plain.session.reset();
  taped.session.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);

  const double without = Median(plain.micros);
  const double with = Median(taped.micros);
  const double disk = Median(floor);
  // Paired round by round, so that what the disk does over the run (the
  // journal, other programs) weighs on both sides alike.
  std::vector<double> added;
  for (std::size_t i = 0; i < plain.micros.size() && i < taped.micros.size(); ++i) {
    if (taped.micros[i] >= 0 && plain.micros[i] >= 0) {
      added.push_back(taped.micros[i] - plain.micros[i]);
    }
  }
  const double excess = Median(added) / disk;
  std::printf("operator key without a tape, median (us)          %8.1f\n", without);
  std::printf("operator key with a tape, median (us)             %8.1f\n", with);
  std::printf("one key's lines appended and fdatasync'd (us)     %8.1f\n", disk);
  std::printf("the tape's excess over that floor                 %8.2fx   goal <= 1.10x\n", excess);
  std::printf(
      "{\"tape\":{\"key_us\":%.1f,\"key_with_tape_us\":%.1f,\"floor_us\":%.1f,"
      "\"excess_over_floor\":%.3f,\"failures\":%d}}\n",
      without, with, disk, excess, plain.failures + taped.failures);
  return plain.failures + taped.failures == 0 ? 0 : 1;
}
