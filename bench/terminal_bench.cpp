// The real program in an 80x25 pseudo-terminal (TERM=xterm-256color,
// LANG=C.UTF-8), measured against two floors in the same run: a raw-mode echo
// (the pseudo-terminal round trip itself) and a bare ncurses program (the
// terminal library alone): start-up, each kind of key, idleness, a paste of
// 100,000 keys, and a column of 10,000 figures pasted with the bracketed-paste
// markers against the same bytes without them. Prints a table and one JSON line.
//
//   terminal_bench [--cycles N] [--starts N] [--talven PATH] [--echo PATH] [--ncurses PATH]
//                  [--tape-dir DIR] [--peer PATH]
//
// --cycles: rounds of the key sequence (100); --starts: start-ups of each
// program (31); the paths replace the programs built with the benchmark.
// --peer: another full-screen program whose start-up TALVEN's is set beside
// (/usr/bin/tapecalc; "" for none).
// The keys and the paste are also given to TALVEN keeping a tape file
// (--tape), in a directory made in DIR (the current one): a disk, not tmpfs,
// as the line it prints says, for the cost of making each frame's lines
// durable to count.
//
// An answer is complete when the terminal shows what the calculator's own
// code shows on the in-memory console (the floors: when their echo or key
// count is there) and no byte has come for a short while; its time is that of
// the last byte read, not the end of the quiet.
#include <stdlib.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "bench/disk_floor.h"
#include "bench/pty_session.h"
#include "bench/reference_run.h"
#include "console/keys.h"
#include "tests/screen_text.h"
#include "tests/shown_model.h"

namespace talven::bench {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kKeyQuiet{3};
constexpr milliseconds kStartQuiet{20};
constexpr milliseconds kPasteQuiet{100};
constexpr milliseconds kWithin{5000};
constexpr milliseconds kPasteWithin{30000};
constexpr std::size_t kPasteKeys = 100000;
constexpr std::size_t kColumnFigures = 10000;
// Rounds of the column pasted with and without the markers, one after the other.
constexpr int kColumnRounds = 5;
constexpr int kIdleSeconds = 5;

// Selects the test for a complete answer in StartedUp, TypeKey and MeasurePaste. A new kind needs
// a case in all three; without one the test falls through to false and the wait cannot succeed.
enum class Kind { kTalven, kEcho, kNcurses };

struct Program {
  Kind kind;
  const char* label;
  std::string path;
  std::vector<std::string> arguments;
};

// A key as the key poll returns it and as the terminal sends it.
struct Key {
  std::string kind;  // the row of the table it is counted in
  // Goes to the in-memory reference run, while `bytes` goes to the pseudo-terminal. In KeySequence
  // the two differ for F1 alone, which is one key but three bytes.
  std::string text;
  std::string bytes;
};

std::vector<std::string> Environment() {
  return {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
}

// Keeps the fraction, since the count is a double; callers divide by 1000 for milliseconds.
double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// --- What each program shows once it has dealt with its input --------------

// The bare ncurses program counts the bytes it has read on row 14.
bool ShowsCount(const PtySession& session, std::size_t count) {
  char text[16];
  // Padded on the left to the seven columns that are compared: 100000 becomes " 100000". The count
  // is of bytes, so F1 raises it by three.
  std::snprintf(text, sizeof text, "%7zu", count);
  return session.Text(14, 37, 7) == text;
}

bool StartedUp(Kind kind, const PtySession& session, const Answer& answer,
               const ScreenModel& face) {
  switch (kind) {
    case Kind::kTalven:
      return ShowsModel(session, face, Looks::kTextOnly);
    case Kind::kEcho:
      return answer.bytes >= 5;  // "ready"
    case Kind::kNcurses:
      return session.Text(1, 1, 1) == "┌" && session.Text(kRows, kColumns, 1) == "┘";
  }
  return false;
}

// Starts the program and waits for its first complete screen.
// When a burst of `sent` bytes has been answered whole: TALVEN shows `end`,
// the echo has echoed every byte, the ncurses floor has counted them.
std::function<bool(const Answer&)> AnsweredAll(const Program& program, const PtySession& session,
                                               const ScreenModel& end, std::size_t sent) {
  return [&program, &session, &end, sent](const Answer& answer) {
    switch (program.kind) {
      case Kind::kTalven:
        return ShowsModel(session, end, Looks::kTextOnly);
      case Kind::kEcho:
        return answer.bytes >= sent;
      case Kind::kNcurses:
        return ShowsCount(session, sent);
    }
    return false;
  };
}

std::unique_ptr<PtySession> Start(const Program& program, const ScreenModel& face, Answer& answer) {
  auto session = std::make_unique<PtySession>(program.path, Environment(), program.arguments);
  answer =
      session->Await([&](const Answer& so) { return StartedUp(program.kind, *session, so, face); },
                     kStartQuiet, kWithin);
  return session;
}

// --- The measurements --------------------------------------------------------

// Keys typed one at a time: "12+3=" and "7*6=", then `cycles` rounds of eight
// digits on a growing entry, an operator, Space, H twice, F1 and the key that
// closes the help. Digits change from round to round, so the tape never
// repeats itself.
std::vector<Key> KeySequence(int cycles, std::size_t& workloadKeys) {
  // Nine workload keys come first and 14 keys per cycle follow, so 100 cycles make 1409 keys.
  // `workloadKeys` receives the 9, which tells TypeKey where the per-kind figures begin.
  std::vector<Key> keys;
  for (char c : std::string("12+3=7*6=")) {
    keys.push_back({std::isdigit(static_cast<unsigned char>(c)) ? "digit" : "operator",
                    std::string(1, c), std::string(1, c)});
  }
  workloadKeys = keys.size();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    for (int i = 0; i < 8; ++i) {
      // Cycle 0 types 12345678, cycle 1 types 23456789 and cycle 9 types 01234567; the modulo
      // keeps each character a digit.
      const std::string digit(1, static_cast<char>('0' + (cycle + i + 1) % 10));
      keys.push_back({"digit", digit, digit});
    }
    keys.push_back({"operator", "+", "+"});
    keys.push_back({"space", " ", " "});
    keys.push_back({"H", "H", "H"});
    keys.push_back({"H", "H", "H"});
    // The terminal sends F1 as ESC O P, whereas the key poll returns it as an extended key, hence
    // the two different texts.
    keys.push_back({"F1", ExtendedKey(scan::kF1), "\x1bOP"});
    keys.push_back({"close help", "x", "x"});
  }
  return keys;
}

// Start-ups of the three programs in turn, so that whatever else the machine
// does meanwhile weighs on all of them alike.
void MeasureStarts(const Program (&programs)[3], int starts, const ScreenModel& face,
                   Figures (&out)[3]) {
  for (int i = 0; i < starts; ++i) {
    for (int p = 0; p < 3; ++p) {
      Answer answer;
      // Declared inside the loop so that each session is destroyed before the next program starts;
      // no two of the measured programs run side by side here.
      const auto session = Start(programs[p], face, answer);
      if (!answer.done) {
        std::fprintf(stderr, "%s: no complete first screen\n", programs[p].label);
        ++out[p].failures;
        continue;
      }
      // Runs from the spawn to the last byte of the first screen, in milliseconds. A start-up that
      // failed has already gone on to the next program and adds no sample.
      out[p].startMillis.Add(Micros(answer.lastByte - session->spawned()) / 1000.0);
      out[p].startBytes = static_cast<double>(answer.bytes);
      out[p].startWrites = static_cast<double>(WriteCalls(session->pid()));
    }
  }
}

// Start-ups of TALVEN and of another full-screen program of the same kind
// (Debian's tapecalc), in turn: the peer's first screen is complete when it
// has written and then gone quiet. Prints one line; false when a start failed.
bool MeasurePeerStarts(const Program& talven, const std::string& peer, int starts,
                       const ScreenModel& face) {
  Series talvenMillis, peerMillis;
  for (int i = 0; i < starts; ++i) {
    Answer answer;
    const auto ours = Start(talven, face, answer);
    if (!answer.done) return false;
    talvenMillis.Add(Micros(answer.lastByte - ours->spawned()) / 1000.0);
    PtySession theirs(peer, Environment());
    answer = theirs.Await([](const Answer& so) { return so.bytes > 0; }, kStartQuiet, kWithin);
    if (!answer.done) return false;
    peerMillis.Add(Micros(answer.lastByte - theirs.spawned()) / 1000.0);
  }
  std::printf("start-up beside %s, median: TALVEN %.2f ms, %s %.2f ms, %.2fx (target <= 0.9x)\n",
              peer.c_str(), talvenMillis.Median(), peer.c_str(), peerMillis.Median(),
              talvenMillis.Median() / peerMillis.Median());
  return true;
}

// A program being typed at, one key at a time.
struct Typist {
  const Program* program = nullptr;
  std::unique_ptr<PtySession> session;
  // Includes the key being answered, because ShowsCount compares it with the running total the
  // ncurses floor displays.
  std::size_t sent = 0;  // bytes typed so far
  double workloadBytes = 0;
  // Once set, TypeKey skips all further keys for this program: after a missed answer its screen
  // could no longer be relied on to match the element of `screens` for the key.
  bool failed = false;
};

// Types key `i` and waits for its whole answer.
void TypeKey(Typist& typist, const std::vector<Key>& keys, std::size_t i, std::size_t workloadKeys,
             const std::vector<ScreenModel>& screens, Figures& out) {
  if (typist.failed) return;
  const Key& key = keys[i];
  PtySession& session = *typist.session;
  typist.sent += key.bytes.size();
  auto done = [&](const Answer& answer) {
    switch (typist.program->kind) {
      case Kind::kTalven:
        return ShowsModel(session, screens[i + 1], Looks::kTextOnly);
      case Kind::kEcho:
        return answer.bytes >= key.bytes.size();
      case Kind::kNcurses:
        return ShowsCount(session, typist.sent);
    }
    return false;
  };
  const long long writesBefore = WriteCalls(session.pid());
  const long long cpuBefore = session.Figures().cpuNanoseconds;
  const auto typed = session.Send(key.bytes);
  const Answer answer = session.Await(done, kKeyQuiet, kWithin);
  if (!answer.done) {
    std::fprintf(stderr, "%s: key %zu (%s) got no complete answer\n", typist.program->label, i,
                 key.kind.c_str());
    ++out.failures;
    typist.failed = true;
    return;
  }
  if (i < workloadKeys) {
    typist.workloadBytes += static_cast<double>(answer.bytes);
    if (i + 1 == workloadKeys) {
      out.workloadBytesMean = typist.workloadBytes / static_cast<double>(workloadKeys);
    }
    return;
  }
  if (!out.keys.contains(key.kind)) out.keyOrder.push_back(key.kind);
  KeyFigures& figures = out.keys[key.kind];
  figures.micros.Add(Micros(answer.lastByte - typed));
  figures.bytes.Add(static_cast<double>(answer.bytes));
  figures.writes.Add(static_cast<double>(WriteCalls(session.pid()) - writesBefore));
  figures.cpuMicros.Add(static_cast<double>(session.Figures().cpuNanoseconds - cpuBefore) / 1000.0);
}

// Every key to each program in turn; `beforeTurn(i, p)` runs before program
// p is given key i, and with p the number of programs once all have had it.
// The programs stay running, for the idle measurement.
void MeasureKeys(const std::vector<const Program*>& programs, const std::vector<Key>& keys,
                 std::size_t workloadKeys, const std::vector<ScreenModel>& screens,
                 const std::vector<Figures*>& out, std::vector<Typist>& typists,
                 const std::function<void(std::size_t, std::size_t)>& beforeTurn) {
  typists.resize(programs.size());
  for (std::size_t p = 0; p < programs.size(); ++p) {
    Answer started;
    typists[p].program = programs[p];
    typists[p].session = Start(*programs[p], screens.front(), started);
    if (!started.done) {
      std::fprintf(stderr, "%s: no complete first screen\n", programs[p]->label);
      ++out[p]->failures;
      typists[p].failed = true;
    }
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      beforeTurn(i, p);
      TypeKey(typists[p], keys, i, workloadKeys, screens, *out[p]);
    }
    beforeTurn(i, programs.size());
  }
}

void MeasurePaste(const Program& program, const std::vector<std::string>& paste,
                  const std::string& total, const ScreenModel& face, const ScreenModel& end,
                  Figures& out) {
  Answer started;
  const auto session = Start(program, face, started);
  if (!started.done) {
    ++out.failures;
    return;
  }
  std::string bytes;
  for (const auto& key : paste) bytes += key;
  const auto done = AnsweredAll(program, *session, end, bytes.size());
  const auto typed = session->Send(bytes);
  const Answer answer = session->Await(done, kPasteQuiet, kPasteWithin);
  out.pasteComplete = answer.done;
  if (answer.done) out.pasteMillis = Micros(answer.lastByte - typed) / 1000.0;
  if (program.kind == Kind::kTalven) {
    out.pasteSeen = session->Text(20, 42, 22);
    out.pasteExpected = total;
    if (out.pasteSeen != total) out.pasteComplete = false;
  }
  out.pastePeakResidentKb = session->Figures().peakResidentKb;
  if (!out.pasteComplete) ++out.failures;
}

// The kind of file system `directory` is on, by its magic number.
std::string FileSystemOf(const std::string& directory) {
  struct statfs status {};
  if (statfs(directory.c_str(), &status) != 0) return "unknown";
  switch (static_cast<unsigned long>(status.f_type)) {
    case 0xEF53:
      return "ext2/3/4";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x01021994:
      return "tmpfs (not a disk: use --tape-dir)";
    case 0x794C7630:
      return "overlayfs";
  }
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(status.f_type));
  return text;
}

// One burst of `bytes` to a freshly started program, until it shows `end`
// (the floors: until they have echoed or counted every byte): how long it took.
void MeasureBurst(const Program& program, const std::string& bytes, const ScreenModel& face,
                  const ScreenModel& end, Series& millis, Figures& out) {
  Answer started;
  const auto session = Start(program, face, started);
  if (!started.done) {
    ++out.failures;
    return;
  }
  const auto done = AnsweredAll(program, *session, end, bytes.size());
  const auto typed = session->Send(bytes);
  const Answer answer = session->Await(done, kPasteQuiet, kPasteWithin);
  if (!answer.done) {
    std::fprintf(stderr, "%s: the column got no complete answer\n", program.label);
    ++out.failures;
    return;
  }
  millis.Add(Micros(answer.lastByte - typed) / 1000.0);
}

// A column of figures pasted as a terminal with bracketed paste sends it,
// and the same bytes without the markers, as a terminal without it would:
// what the markers and the paste grammar cost.
void MeasureColumn(const Program& program, const ScreenModel& face, Figures& out) {
  const std::string column = MakeFigureColumn(kColumnFigures);
  const std::string bracketed = "\x1b[200~" + column + "\x1b[201~";
  const ScreenModel pastedEnd = ScreenAfterPaste(ColumnKeys(column, true));
  const ScreenModel typedEnd = ScreenAfterPaste(ColumnKeys(column, false));
  for (int round = 0; round < kColumnRounds; ++round) {
    MeasureBurst(program, bracketed, face, pastedEnd, out.columnMillis, out);
    MeasureBurst(program, column, face, typedEnd, out.plainColumnMillis, out);
  }
}

// What the command line asks for.
struct Options {
  int cycles = 100;
  int starts = 31;
  std::string tapeParent = ".";
  std::string peer = "/usr/bin/tapecalc";  // none when empty
  Program programs[3] = {
      {Kind::kTalven, "TALVEN", TALVEN_BINARY, {}},
      {Kind::kEcho, "echo floor", ECHO_FLOOR_BINARY, {}},
      {Kind::kNcurses, "ncurses floor", NCURSES_FLOOR_BINARY, {}},
  };
};

// False, having said why, on a usage error.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--cycles") {
      options.cycles = std::atoi(argv[i + 1]);
    } else if (option == "--starts") {
      options.starts = std::atoi(argv[i + 1]);
    } else if (option == "--talven") {
      options.programs[0].path = argv[i + 1];
    } else if (option == "--echo") {
      options.programs[1].path = argv[i + 1];
    } else if (option == "--ncurses") {
      options.programs[2].path = argv[i + 1];
    } else if (option == "--tape-dir") {
      options.tapeParent = argv[i + 1];
    } else if (option == "--peer") {
      options.peer = argv[i + 1];
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return false;
    }
  }
  if (options.cycles < 1 || options.starts < 1) {
    std::fprintf(stderr, "--cycles and --starts take a number above 0\n");
    return false;
  }
  return true;
}

// The three programs left running after their keys, each for the same
// seconds with nothing to do: what they cost while idle, and their peak
// memory. Ends them.
void MeasureIdle(std::vector<Typist>& typists, Figures (&out)[3]) {
  std::fprintf(stderr, "idle for %d s...\n", kIdleSeconds);
  ProcessFigures before[3];
  for (int p = 0; p < 3; ++p) before[p] = typists[p].session->Figures();
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  for (int p = 0; p < 3; ++p) {
    const ProcessFigures after = typists[p].session->Figures();
    out[p].idle.cpuTicks = after.cpuTicks - before[p].cpuTicks;
    out[p].idle.cpuNanoseconds = after.cpuNanoseconds - before[p].cpuNanoseconds;
    out[p].idle.contextSwitches = after.contextSwitches - before[p].contextSwitches;
    out[p].peakResidentKb = after.peakResidentKb;
    typists[p].session.reset();
  }
}

// The screens TALVEN must show, worked out on the in-memory console.
struct Expected {
  std::size_t workloadKeys = 0;
  std::vector<Key> keys;
  std::vector<ScreenModel> screens;  // at start-up, then after each key
  std::string total;                 // the paste's total on the result line
  std::vector<std::string> paste;
  ScreenModel pasteEnd{};
};

// False, having said why, when the console and the arithmetic disagree.
bool WorkOut(int cycles, Expected& expected) {
  expected.keys = KeySequence(cycles, expected.workloadKeys);
  std::vector<std::string> texts;
  for (const Key& key : expected.keys) texts.push_back(key.text);
  expected.screens = ScreensTypedOneByOne(texts);
  expected.paste = MakePaste(kPasteKeys, expected.total);
  expected.pasteEnd = ScreenAfterPaste(expected.paste);
  if (testing::ModelText(expected.pasteEnd, 20, 42, 63) != expected.total) {
    std::fprintf(stderr,
                 "the in-memory console and the arithmetic disagree on the paste's total\n");
    return false;
  }
  return true;
}

int Main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  const Program(&programs)[3] = options.programs;
  Expected expected;
  if (!WorkOut(options.cycles, expected)) return 1;
  const ScreenModel& face = expected.screens.front();

  // TALVEN keeping a tape file: a fresh file for each run, on the disk.
  std::string tapeDirectory = options.tapeParent + "/talven-bench-tape-XXXXXX";
  if (mkdtemp(tapeDirectory.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a directory in %s\n", options.tapeParent.c_str());
    return 1;
  }
  const std::string tapePath = tapeDirectory + "/tape.txt";
  const std::string tapeFileSystem = FileSystemOf(tapeDirectory);
  const Program taped{Kind::kTalven, "TALVEN --tape", programs[0].path, {"--tape=" + tapePath}};

  Figures figures[3];
  Figures tapedFigures;
  std::fprintf(stderr, "start-up, %d times each...\n", options.starts);
  MeasureStarts(programs, options.starts, face, figures);
  std::fprintf(stderr, "%zu keys to each, and to TALVEN with a tape file...\n",
               expected.keys.size());
  std::vector<Typist> typists;
  // The disk's floor, side by side with the keys: at each operator key, one
  // line synced just before TALVEN with the tape syncs its own, or just
  // after, in turn. The first sync after a quiet spell costs the most (the
  // journal commit takes whatever the file system gathered meanwhile), so
  // each has it half the time.
  {
    DiskFloor disk(tapeDirectory);
    if (!disk.ready()) ++tapedFigures.failures;
    const std::size_t tapedTurn = 3;  // its place in the list below
    std::size_t operators = 0;
    auto beside = [&](std::size_t i, std::size_t turn) {
      const Key& key = expected.keys[i];
      if (i < expected.workloadKeys || key.kind != "operator" || turn < tapedTurn) return;
      if (turn == tapedTurn + operators % 2) {
        if (const double micros = disk.Sample(); micros >= 0) tapedFigures.diskMicros.Add(micros);
      }
      if (turn == tapedTurn + 1) ++operators;
    };
    MeasureKeys({&programs[0], &programs[1], &programs[2], &taped}, expected.keys,
                expected.workloadKeys, expected.screens,
                {&figures[0], &figures[1], &figures[2], &tapedFigures}, typists, beside);
  }
  typists[3].session.reset();
  std::filesystem::remove(tapePath);
  MeasureIdle(typists, figures);
  for (const Program* program : {&programs[0], &programs[1], &programs[2], &taped}) {
    std::fprintf(stderr, "%s: paste of %zu keys...\n", program->label, expected.paste.size());
    Figures& out = program == &taped ? tapedFigures : figures[program - programs];
    MeasurePaste(*program, expected.paste, expected.total, face, expected.pasteEnd, out);
  }
  std::error_code ignored;
  std::filesystem::remove_all(tapeDirectory, ignored);
  for (int p = 0; p < 3; ++p) {
    std::fprintf(stderr, "%s: a column of %zu figures, %d times with and without the markers...\n",
                 programs[p].label, kColumnFigures, kColumnRounds);
    MeasureColumn(programs[p], face, figures[p]);
  }

  PrintReport(figures, tapedFigures, tapeFileSystem, options.tapeParent);
  int failures = tapedFigures.failures;
  if (!options.peer.empty()) {
    std::fprintf(stderr, "start-up beside %s, %d times each...\n", options.peer.c_str(),
                 options.starts);
    if (!MeasurePeerStarts(programs[0], options.peer, options.starts, face)) {
      std::fprintf(stderr, "%s or TALVEN: no complete first screen\n", options.peer.c_str());
      ++failures;
    }
  }
  for (const Figures& f : figures) failures += f.failures;
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace talven::bench

int main(int argc, char** argv) {
  return talven::bench::Main(argc, argv);
}
