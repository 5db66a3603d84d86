// The real program in an 80x25 pseudo-terminal (TERM=xterm-256color,
// LANG=C.UTF-8), measured against two floors in the same run: a raw-mode echo
// (the pseudo-terminal round trip itself) and a bare ncurses program (the
// terminal library alone): start-up, each kind of key, idleness, a paste of
// 100,000 keys, and a column of 10,000 figures pasted with the bracketed-paste
// markers against the same bytes without them. Prints a table and one JSON line.
//
//   terminal_bench [--cycles N] [--starts N] [--talven PATH] [--echo PATH] [--ncurses PATH]
//                  [--tape-dir DIR]
//
// --cycles: rounds of the key sequence (100); --starts: start-ups of each
// program (31); the paths replace the programs built with the benchmark.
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/disk_floor.h"
#include "bench/pty_session.h"
#include "bench/reference_run.h"
#include "console/keys.h"
#include "tests/screen_harness.h"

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
  std::string text;
  std::string bytes;
};

std::vector<std::string> Environment() {
  return {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
}

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Write calls the process has made, from /proc/PID/io.
long long WriteCalls(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (file >> name >> value) {
    if (name == "syscw:") return value;
  }
  return 0;
}

struct Series {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Quantile(double q) const {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
  }
  double Median() const { return Quantile(0.5); }
  double Max() const {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  }
  double Mean() const {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
  }
};

struct KeyFigures {
  Series micros;
  Series bytes;
  Series writes;
  Series cpuMicros;  // the program's own CPU time for the key
};

struct Figures {
  Series startMillis;
  double startBytes = 0;
  double startWrites = 0;
  std::map<std::string, KeyFigures> keys;
  std::vector<std::string> keyOrder;
  double workloadBytesMean = 0;
  ProcessFigures idle;  // differences over the idle period
  long long peakResidentKb = 0;
  double pasteMillis = -1;
  bool pasteComplete = false;
  std::string pasteSeen;
  std::string pasteExpected;
  long long pastePeakResidentKb = 0;
  Series columnMillis;       // the column, bracketed paste
  Series plainColumnMillis;  // the same bytes without the markers
  int failures = 0;
};

// --- What each program shows once it has dealt with its input --------------

bool ShowsModel(const PtySession& session, const ScreenModel& model) {
  for (int row = 1; row <= kRows; ++row) {
    if (session.Row(row) != testing::ModelText(model, row, 1, kColumns)) return false;
  }
  return true;
}

// The bare ncurses program counts the bytes it has read on row 14.
bool ShowsCount(const PtySession& session, std::size_t count) {
  char text[16];
  std::snprintf(text, sizeof text, "%7zu", count);
  return session.Text(14, 37, 7) == text;
}

bool StartedUp(Kind kind, const PtySession& session, const Answer& answer,
               const ScreenModel& face) {
  switch (kind) {
    case Kind::kTalven:
      return ShowsModel(session, face);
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
        return ShowsModel(session, end);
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
  std::vector<Key> keys;
  for (char c : std::string("12+3=7*6=")) {
    keys.push_back({std::isdigit(static_cast<unsigned char>(c)) ? "digit" : "operator",
                    std::string(1, c), std::string(1, c)});
  }
  workloadKeys = keys.size();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    for (int i = 0; i < 8; ++i) {
      const std::string digit(1, static_cast<char>('0' + (cycle + i + 1) % 10));
      keys.push_back({"digit", digit, digit});
    }
    keys.push_back({"operator", "+", "+"});
    keys.push_back({"space", " ", " "});
    keys.push_back({"H", "H", "H"});
    keys.push_back({"H", "H", "H"});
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
      const auto session = Start(programs[p], face, answer);
      if (!answer.done) {
        std::fprintf(stderr, "%s: no complete first screen\n", programs[p].label);
        ++out[p].failures;
        continue;
      }
      out[p].startMillis.Add(Micros(answer.lastByte - session->spawned()) / 1000.0);
      out[p].startBytes = static_cast<double>(answer.bytes);
      out[p].startWrites = static_cast<double>(WriteCalls(session->pid()));
    }
  }
}

// A program being typed at, one key at a time.
struct Typist {
  const Program* program = nullptr;
  std::unique_ptr<PtySession> session;
  std::size_t sent = 0;  // bytes typed so far
  double workloadBytes = 0;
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
        return ShowsModel(session, screens[i + 1]);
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
// what the markers and the paste rule cost.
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

// --- Report ------------------------------------------------------------------

std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Ratio(double value, double floor) {
  if (floor <= 0) return "-";
  return Number(value / floor, 2) + "x";
}

struct Row {
  std::string figure, talven, echo, ncurses, ratio, target;
};

void PrintTable(const std::vector<Row>& rows) {
  const char* header[] = {"figure", "TALVEN", "echo floor", "ncurses floor", "ratio", "target"};
  std::size_t width[6] = {};
  for (int i = 0; i < 6; ++i) width[i] = std::strlen(header[i]);
  for (const Row& row : rows) {
    const std::string* cells[] = {&row.figure,  &row.talven, &row.echo,
                                  &row.ncurses, &row.ratio,  &row.target};
    for (int i = 0; i < 6; ++i) width[i] = std::max(width[i], cells[i]->size());
  }
  auto line = [&](const std::string* cells[6]) {
    for (int i = 0; i < 6; ++i) {
      std::printf(i == 0 ? "%-*s" : "  %*s", static_cast<int>(width[i]), cells[i]->c_str());
    }
    std::printf("\n");
  };
  std::string head[6];
  const std::string* headCells[6];
  for (int i = 0; i < 6; ++i) {
    head[i] = header[i];
    headCells[i] = &head[i];
  }
  line(headCells);
  for (const Row& row : rows) {
    const std::string* cells[] = {&row.figure,  &row.talven, &row.echo,
                                  &row.ncurses, &row.ratio,  &row.target};
    line(cells);
  }
}

std::string JsonKeys(const Figures& f) {
  std::string out = "{";
  for (const auto& kind : f.keyOrder) {
    const KeyFigures& k = f.keys.at(kind);
    if (out.size() > 1) out += ",";
    out += "\"" + kind + "\":{\"median_us\":" + Number(k.micros.Median(), 1) +
           ",\"p99_us\":" + Number(k.micros.Quantile(0.99), 1) +
           ",\"max_us\":" + Number(k.micros.Max(), 1) +
           ",\"bytes_mean\":" + Number(k.bytes.Mean(), 1) +
           ",\"bytes_max\":" + Number(k.bytes.Max(), 0) +
           ",\"writes_mean\":" + Number(k.writes.Mean(), 2) +
           ",\"cpu_us_median\":" + Number(k.cpuMicros.Median(), 1) +
           ",\"samples\":" + std::to_string(k.micros.values.size()) + "}";
  }
  return out + "}";
}

std::string Json(const Figures& f) {
  return "{\"startup_ms\":" + Number(f.startMillis.Median(), 3) +
         ",\"startup_min_ms\":" + Number(f.startMillis.Quantile(0), 3) +
         ",\"startup_p90_ms\":" + Number(f.startMillis.Quantile(0.9), 3) +
         ",\"startup_bytes\":" + Number(f.startBytes, 0) +
         ",\"startup_writes\":" + Number(f.startWrites, 0) + ",\"keys\":" + JsonKeys(f) +
         ",\"workload_bytes_mean\":" + Number(f.workloadBytesMean, 1) +
         ",\"idle_cpu_ticks\":" + std::to_string(f.idle.cpuTicks) +
         ",\"idle_cpu_ns\":" + std::to_string(f.idle.cpuNanoseconds) +
         ",\"idle_context_switches\":" + std::to_string(f.idle.contextSwitches) +
         ",\"peak_rss_kb\":" + std::to_string(f.peakResidentKb) +
         ",\"paste_ms\":" + Number(f.pasteMillis, 1) +
         ",\"paste_ok\":" + (f.pasteComplete ? "true" : "false") +
         ",\"paste_peak_rss_kb\":" + std::to_string(f.pastePeakResidentKb) +
         ",\"column_ms\":" + Number(f.columnMillis.Median(), 1) +
         ",\"column_unmarked_ms\":" + Number(f.plainColumnMillis.Median(), 1) + "}";
}

int Main(int argc, char** argv) {
  int cycles = 100;
  int starts = 31;
  std::string tapeParent = ".";
  Program programs[] = {
      {Kind::kTalven, "TALVEN", TALVEN_BINARY, {}},
      {Kind::kEcho, "echo floor", ECHO_FLOOR_BINARY, {}},
      {Kind::kNcurses, "ncurses floor", NCURSES_FLOOR_BINARY, {}},
  };
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--cycles") {
      cycles = std::atoi(argv[i + 1]);
    } else if (option == "--starts") {
      starts = std::atoi(argv[i + 1]);
    } else if (option == "--talven") {
      programs[0].path = argv[i + 1];
    } else if (option == "--echo") {
      programs[1].path = argv[i + 1];
    } else if (option == "--ncurses") {
      programs[2].path = argv[i + 1];
    } else if (option == "--tape-dir") {
      tapeParent = argv[i + 1];
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (cycles < 1 || starts < 1) {
    std::fprintf(stderr, "--cycles and --starts take a number above 0\n");
    return 2;
  }

  std::size_t workloadKeys = 0;
  const std::vector<Key> keys = KeySequence(cycles, workloadKeys);
  std::vector<std::string> texts;
  for (const Key& key : keys) texts.push_back(key.text);
  const std::vector<ScreenModel> screens = ScreensTypedOneByOne(texts);
  std::string total;
  const std::vector<std::string> paste = MakePaste(kPasteKeys, total);
  const ScreenModel pasteEnd = ScreenAfterPaste(paste);
  if (testing::ModelText(pasteEnd, 20, 42, 63) != total) {
    std::fprintf(stderr,
                 "the in-memory console and the arithmetic disagree on the paste's total\n");
    return 1;
  }

  // TALVEN keeping a tape file: a fresh file for each run, on the disk.
  std::string tapeDirectory = tapeParent + "/talven-bench-tape-XXXXXX";
  if (mkdtemp(tapeDirectory.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a directory in %s\n", tapeParent.c_str());
    return 1;
  }
  const std::string tapePath = tapeDirectory + "/tape.txt";
  const std::string tapeFileSystem = FileSystemOf(tapeDirectory);
  const Program taped{Kind::kTalven, "TALVEN --tape", programs[0].path, {"--tape=" + tapePath}};

  Figures figures[3];
  Figures tapedFigures;
  std::fprintf(stderr, "start-up, %d times each...\n", starts);
  MeasureStarts(programs, starts, screens.front(), figures);
  std::fprintf(stderr, "%zu keys to each, and to TALVEN with a tape file...\n", keys.size());
  std::vector<Typist> typists;
  // The disk's floor, side by side with the keys: at each operator key, one
  // line synced just before TALVEN with the tape syncs its own, or just
  // after, in turn. The first sync after a quiet spell costs the most (the
  // journal commit takes whatever the file system gathered meanwhile), so
  // each has it half the time.
  Series diskMicros;
  {
    DiskFloor disk(tapeDirectory);
    if (!disk.ready()) ++tapedFigures.failures;
    const std::size_t tapedTurn = 3;  // its place in the list below
    std::size_t operators = 0;
    MeasureKeys({&programs[0], &programs[1], &programs[2], &taped}, keys, workloadKeys, screens,
                {&figures[0], &figures[1], &figures[2], &tapedFigures}, typists,
                [&](std::size_t i, std::size_t turn) {
                  if (i < workloadKeys || keys[i].kind != "operator" || turn < tapedTurn) return;
                  if (turn == tapedTurn + operators % 2) {
                    if (const double micros = disk.Sample(); micros >= 0) diskMicros.Add(micros);
                  }
                  if (turn == tapedTurn + 1) ++operators;
                });
  }
  typists[3].session.reset();
  std::filesystem::remove(tapePath);
  std::fprintf(stderr, "idle for %d s...\n", kIdleSeconds);
  ProcessFigures before[3];
  for (int p = 0; p < 3; ++p) before[p] = typists[p].session->Figures();
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  for (int p = 0; p < 3; ++p) {
    const ProcessFigures after = typists[p].session->Figures();
    figures[p].idle.cpuTicks = after.cpuTicks - before[p].cpuTicks;
    figures[p].idle.cpuNanoseconds = after.cpuNanoseconds - before[p].cpuNanoseconds;
    figures[p].idle.contextSwitches = after.contextSwitches - before[p].contextSwitches;
    figures[p].peakResidentKb = after.peakResidentKb;
    typists[p].session.reset();
  }
  for (int p = 0; p < 3; ++p) {
    std::fprintf(stderr, "%s: paste of %zu keys...\n", programs[p].label, paste.size());
    MeasurePaste(programs[p], paste, total, screens.front(), pasteEnd, figures[p]);
  }
  std::fprintf(stderr, "%s: paste of %zu keys...\n", taped.label, paste.size());
  MeasurePaste(taped, paste, total, screens.front(), pasteEnd, tapedFigures);
  std::error_code ignored;
  std::filesystem::remove_all(tapeDirectory, ignored);
  for (int p = 0; p < 3; ++p) {
    std::fprintf(stderr, "%s: a column of %zu figures, %d times with and without the markers...\n",
                 programs[p].label, kColumnFigures, kColumnRounds);
    MeasureColumn(programs[p], screens.front(), figures[p]);
  }

  const Figures& t = figures[0];
  const Figures& e = figures[1];
  const Figures& n = figures[2];
  std::vector<Row> rows;
  rows.push_back({"start-up to complete face, median (ms)", Number(t.startMillis.Median(), 2),
                  Number(e.startMillis.Median(), 2), Number(n.startMillis.Median(), 2),
                  Ratio(t.startMillis.Median(), n.startMillis.Median()) + " ncurses",
                  "<= 1.0x ncurses"});
  auto spread = [](const Figures& f) {
    return Number(f.startMillis.Quantile(0), 2) + " / " + Number(f.startMillis.Quantile(0.9), 2);
  };
  rows.push_back({"start-up, fastest / 90th percentile (ms)", spread(t), spread(e), spread(n),
                  Ratio(t.startMillis.Quantile(0), n.startMillis.Quantile(0)) + " ncurses", ""});
  rows.push_back({"start-up bytes / write calls",
                  Number(t.startBytes, 0) + " / " + Number(t.startWrites, 0),
                  Number(e.startBytes, 0) + " / " + Number(e.startWrites, 0),
                  Number(n.startBytes, 0) + " / " + Number(n.startWrites, 0), "", ""});
  for (const auto& kind : t.keyOrder) {
    const KeyFigures& k = t.keys.at(kind);
    const KeyFigures* ek = e.keys.contains(kind) ? &e.keys.at(kind) : nullptr;
    const KeyFigures* nk = n.keys.contains(kind) ? &n.keys.at(kind) : nullptr;
    auto latency = [](const KeyFigures* f) {
      if (f == nullptr) return std::string("-");
      return Number(f->micros.Median(), 0) + " / " + Number(f->micros.Quantile(0.99), 0) + " / " +
             Number(f->micros.Max(), 0);
    };
    rows.push_back({"key " + kind + ": median / p99 / max (us)", latency(&k), latency(ek),
                    latency(nk), ek ? Ratio(k.micros.Median(), ek->micros.Median()) + " echo" : "-",
                    "median <= 1.3x echo"});
    auto bytes = [](const KeyFigures* f) {
      if (f == nullptr) return std::string("-");
      return Number(f->bytes.Mean(), 1) + " / " + Number(f->bytes.Max(), 0) + " / " +
             Number(f->writes.Mean(), 1);
    };
    rows.push_back({"key " + kind + ": bytes mean / max, writes", bytes(&k), bytes(ek), bytes(nk),
                    nk ? Ratio(k.bytes.Mean(), nk->bytes.Mean()) + " ncurses" : "-",
                    kind == "digit" ? "max <= 32 bytes" : ""});
    auto cpu = [](const KeyFigures* f) {
      return f == nullptr ? std::string("-") : Number(f->cpuMicros.Median(), 0);
    };
    rows.push_back(
        {"key " + kind + ": program CPU, median (us)", cpu(&k), cpu(ek), cpu(nk), "", ""});
  }
  rows.push_back({"\"12+3=\" \"7*6=\": bytes per key, mean", Number(t.workloadBytesMean, 1),
                  Number(e.workloadBytesMean, 1), Number(n.workloadBytesMean, 1),
                  Ratio(t.workloadBytesMean, n.workloadBytesMean) + " ncurses", "<= 40"});
  auto idle = [](const Figures& f) {
    return std::to_string(f.idle.cpuTicks) + " / " + std::to_string(f.idle.cpuNanoseconds / 1000) +
           " / " + std::to_string(f.idle.contextSwitches);
  };
  rows.push_back({"idle 5 s: CPU ticks / CPU us / context switches", idle(t), idle(e), idle(n), "",
                  "0 / - / 0"});
  rows.push_back(
      {"peak resident memory (kB)", std::to_string(t.peakResidentKb),
       std::to_string(e.peakResidentKb), std::to_string(n.peakResidentKb),
       Ratio(static_cast<double>(t.peakResidentKb), static_cast<double>(n.peakResidentKb)) +
           " ncurses",
       "<= 1.2x ncurses"});
  auto pasted = [](const Figures& f) {
    return f.pasteComplete ? Number(f.pasteMillis, 1) : std::string("FAILED");
  };
  rows.push_back({"paste of 100000 keys settled (ms)", pasted(t), pasted(e), pasted(n),
                  (t.pasteComplete ? Ratio(t.pasteMillis, n.pasteMillis) + " ncurses, in order"
                                   : std::string("LOST OR REORDERED")),
                  "<= 2000, in order"});
  auto column = [](const Series& millis) {
    return millis.values.empty() ? std::string("FAILED") : Number(millis.Median(), 1);
  };
  rows.push_back({"column of 10000 figures, bracketed paste, median (ms)", column(t.columnMillis),
                  column(e.columnMillis), column(n.columnMillis),
                  Ratio(t.columnMillis.Median(), t.plainColumnMillis.Median()) + " unmarked",
                  "<= 1.2x unmarked"});
  rows.push_back({"the same bytes without the markers, median (ms)", column(t.plainColumnMillis),
                  column(e.plainColumnMillis), column(n.plainColumnMillis), "", ""});
  rows.push_back({"peak resident memory after the paste (kB)",
                  std::to_string(t.pastePeakResidentKb), std::to_string(e.pastePeakResidentKb),
                  std::to_string(n.pastePeakResidentKb),
                  Ratio(static_cast<double>(t.pastePeakResidentKb),
                        static_cast<double>(n.pastePeakResidentKb)) +
                      " ncurses",
                  ""});
  // The same keys and paste with a tape file: each frame waits for one
  // fdatasync of the lines behind it. What that adds to a key that writes
  // lines is weighed against the disk's own floor.
  const Figures& tf = tapedFigures;
  const double disk = diskMicros.Median();
  rows.push_back({"disk floor: one line appended and fdatasync'd, median / p99 (us)",
                  Number(disk, 0) + " / " + Number(diskMicros.Quantile(0.99), 0), "", "", "", ""});
  for (const auto& kind : t.keyOrder) {
    if (!tf.keys.contains(kind)) continue;
    const KeyFigures& plain = t.keys.at(kind);
    const KeyFigures& kept = tf.keys.at(kind);
    rows.push_back({"key " + kind + " with --tape: median / p99 / max (us)",
                    Number(kept.micros.Median(), 0) + " / " +
                        Number(kept.micros.Quantile(0.99), 0) + " / " +
                        Number(kept.micros.Max(), 0),
                    "", "", Ratio(kept.micros.Median(), plain.micros.Median()) + " TALVEN",
                    "median <= 1.5x TALVEN"});
    // A key that writes to the tape makes one more write call than without it.
    if (kept.writes.Mean() < plain.writes.Mean() + 0.5) continue;
    const double excess = kept.micros.Median() - plain.micros.Median();
    rows.push_back({"key " + kind + " with --tape: median added by the tape (us)",
                    Number(excess, 0), "", "", Ratio(excess, disk) + " disk floor",
                    "<= 1.1x disk floor"});
  }
  rows.push_back({"paste of 100000 keys with --tape settled (ms)", pasted(tf), "", "",
                  (tf.pasteComplete && t.pasteComplete
                       ? Ratio(tf.pasteMillis, t.pasteMillis) + " TALVEN, in order"
                       : std::string("LOST OR REORDERED")),
                  "<= 2x TALVEN"});
  PrintTable(rows);
  std::printf("tape file on %s (%s)\n", tapeFileSystem.c_str(), tapeParent.c_str());
  std::printf("paste total: shown |%s|, worked out |%s|\n", t.pasteSeen.c_str(),
              t.pasteExpected.c_str());
  std::printf(
      "{\"talven\":%s,\"echo_floor\":%s,\"ncurses_floor\":%s,\"talven_tape\":{\"keys\":%s,"
      "\"paste_ms\":%s,\"paste_ok\":%s,\"disk_floor_us\":%s}}\n",
      Json(t).c_str(), Json(e).c_str(), Json(n).c_str(), JsonKeys(tf).c_str(),
      Number(tf.pasteMillis, 1).c_str(), tf.pasteComplete ? "true" : "false",
      Number(disk, 1).c_str());
  return t.failures + e.failures + n.failures + tf.failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace talven::bench

int main(int argc, char** argv) {
  return talven::bench::Main(argc, argv);
}
