/*
 * Turns the measured figures into rows of finished text, prints them as one aligned table, then
 * writes the figures again as a line of JSON. PrintReport drives it: the Add functions append to
 * one shared vector of rows, in the order the table shows them, and PrintTable runs once all are
 * in, since a column's width depends on every row. Nothing is measured here. A figure that is
 * missing shows as a dash, a blank or a word in the table, while the JSON keeps the bare number.
 */
#include "bench/bench_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace talven::bench {
namespace {

// Fixed notation, never an exponent, so the same text serves the table and the JSON: 12.34 with
// one decimal gives "12.3". The buffer holds 63 characters and snprintf cuts off what goes beyond.
std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// 3 over 2 gives "1.50x". A floor of 0 (the median of an empty series) or below (a paste time
// still at its initial -1) has nothing to divide by and gives "-". Callers add the name of what
// was compared, so such a cell can read "- ncurses".
std::string Ratio(double value, double floor) {
  if (floor <= 0) return "-";
  return Number(value / floor, 2) + "x";
}

// The order of the fields is the order of the columns. Rows are filled by position, so a change
// here must be made in the headings, in both `cells` arrays and in every push_back as well.
struct Row {
  std::string figure, talven, echo, ncurses, ratio, target;
};

void PrintTable(const std::vector<Row>& rows) {
  const char* header[] = {"figure", "TALVEN", "echo floor", "ncurses floor", "ratio", "target"};
  std::size_t width[6] = {};
  // The headings set the least width, so a column of short or blank cells still fits its title.
  for (int i = 0; i < 6; ++i) width[i] = std::strlen(header[i]);
  for (const Row& row : rows) {
    const std::string* cells[] = {&row.figure,  &row.talven, &row.echo,
                                  &row.ncurses, &row.ratio,  &row.target};
    for (int i = 0; i < 6; ++i) width[i] = std::max(width[i], cells[i]->size());
  }
  // Takes exactly six cells; the 6 in the parameter is not checked, as an array parameter is only
  // a pointer. The first column is aligned left, the others right with two spaces before them, so
  // that figures line up at their ends.
  auto line = [&](const std::string* cells[6]) {
    for (int i = 0; i < 6; ++i) {
      std::printf(i == 0 ? "%-*s" : "  %*s", static_cast<int>(width[i]), cells[i]->c_str());
    }
    std::printf("\n");
  };
  // The headings are copied into strings so that the same lambda prints them; `head` must live as
  // long as the pointers to it are used.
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

// Follows keyOrder, not the alphabetical order of the map. Each kind in keyOrder must have its
// entry in `keys`, or `at` throws. Kinds are written without escaping, so they must hold no quote
// or backslash.
std::string JsonKeys(const Figures& f) {
  std::string out = "{";
  for (const auto& kind : f.keyOrder) {
    const KeyFigures& k = f.keys.at(kind);
    // Only the opening brace is there before the first kind, so the comma goes in from the second
    // on.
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

// An empty series gives 0 here, also for the columns that the table marks FAILED, and a paste time
// that was never set stays -1. A reader must look at paste_ok before using paste_ms.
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

// Each program's figures: TALVEN's, the echo floor's and the ncurses floor's.
struct Three {
  // References only: the three Figures must outlive this, as PrintReport's arguments do.
  const Figures& t;
  const Figures& e;
  const Figures& n;
};

// Start-up, and each kind of key.
void AddStartAndKeyRows(const Three& f, std::vector<Row>& rows) {
  const auto& [t, e, n] = f;
  rows.push_back({"start-up to complete face, median (ms)", Number(t.startMillis.Median(), 2),
                  Number(e.startMillis.Median(), 2), Number(n.startMillis.Median(), 2),
                  Ratio(t.startMillis.Median(), n.startMillis.Median()) + " ncurses",
                  "<= 1.0x ncurses"});
  auto spread = [](const Figures& f) {
    // Quantile(0) is the fastest start, since its rank of 0 is raised to 1. With five samples the
    // 90th percentile has rank ceil(4.5) = 5, the slowest one.
    return Number(f.startMillis.Quantile(0), 2) + " / " + Number(f.startMillis.Quantile(0.9), 2);
  };
  rows.push_back({"start-up, fastest / 90th percentile (ms)", spread(t), spread(e), spread(n),
                  Ratio(t.startMillis.Quantile(0), n.startMillis.Quantile(0)) + " ncurses", ""});
  rows.push_back({"start-up bytes / write calls",
                  Number(t.startBytes, 0) + " / " + Number(t.startWrites, 0),
                  Number(e.startBytes, 0) + " / " + Number(e.startWrites, 0),
                  Number(n.startBytes, 0) + " / " + Number(n.startWrites, 0), "", ""});
  // TALVEN's kinds decide the rows. A floor that lacks one gets a null pointer, which the lambdas
  // below show as "-"; a kind that only a floor has is not shown.
  for (const auto& kind : t.keyOrder) {
    const KeyFigures& k = t.keys.at(kind);
    const KeyFigures* ek = e.keys.contains(kind) ? &e.keys.at(kind) : nullptr;
    const KeyFigures* nk = n.keys.contains(kind) ? &n.keys.at(kind) : nullptr;
    auto latency = [](const KeyFigures* f) {
      if (f == nullptr) return std::string("-");
      return Number(f->micros.Median(), 0) + " / " + Number(f->micros.Quantile(0.99), 0) + " / " +
             Number(f->micros.Max(), 0);
    };
    // Latency is held against the echo floor, the bare round trip, while the bytes below are held
    // against ncurses, which draws too. With fewer than 100 samples the p99 is the same as the
    // maximum: for 50, the rank is ceil(49.5) = 50.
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
}

// The time of an incomplete paste is not shown, whatever was measured.
std::string Pasted(const Figures& f) {
  return f.pasteComplete ? Number(f.pasteMillis, 1) : std::string("FAILED");
}

// What a whole calculation writes, idleness, memory and the pastes.
void AddWorkloadRows(const Three& f, std::vector<Row>& rows) {
  const auto& [t, e, n] = f;
  rows.push_back({"\"12+3=\" \"7*6=\": bytes per key, mean", Number(t.workloadBytesMean, 1),
                  Number(e.workloadBytesMean, 1), Number(n.workloadBytesMean, 1),
                  Ratio(t.workloadBytesMean, n.workloadBytesMean) + " ncurses", "<= 40"});
  auto idle = [](const Figures& f) {
    // Whole microseconds, rounded down: 1999 ns shows as 1.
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
  rows.push_back({"paste of 100000 keys settled (ms)", Pasted(t), Pasted(e), Pasted(n),
                  (t.pasteComplete ? Ratio(t.pasteMillis, n.pasteMillis) + " ncurses, in order"
                                   : std::string("LOST OR REORDERED")),
                  "<= 2000, in order"});
  auto column = [](const Series& millis) {
    // Asked before the median, which would show an empty series as a time of 0.0.
    return millis.values.empty() ? std::string("FAILED") : Number(millis.Median(), 1);
  };
  // The ratio sets TALVEN against itself, with and without the markers, so it shows what the
  // markers cost and not how the floors compare.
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
}

// The same keys and paste with a tape file (`tf`): each frame waits for one
// fdatasync of the lines behind it.
void AddTapeRows(const Figures& t, const Figures& tf, std::vector<Row>& rows) {
  for (const auto& kind : t.keyOrder) {
    // A kind that was not run with a tape gets no row.
    if (!tf.keys.contains(kind)) continue;
    const KeyFigures& plain = t.keys.at(kind);
    const KeyFigures& kept = tf.keys.at(kind);
    // The floors keep no tape, so their cells are blank, and the ratio is to TALVEN without one:
    // 300 us against 200 gives "1.50x TALVEN".
    rows.push_back({"key " + kind + " with --tape: median / p99 / max (us)",
                    Number(kept.micros.Median(), 0) + " / " +
                        Number(kept.micros.Quantile(0.99), 0) + " / " +
                        Number(kept.micros.Max(), 0),
                    "", "", Ratio(kept.micros.Median(), plain.micros.Median()) + " TALVEN",
                    "median <= 1.5x TALVEN"});
  }
  rows.push_back({"paste of 100000 keys with --tape settled (ms)", Pasted(tf), "", "",
                  (tf.pasteComplete && t.pasteComplete
                       ? Ratio(tf.pasteMillis, t.pasteMillis) + " TALVEN, in order"
                       : std::string("LOST OR REORDERED")),
                  "<= 2x TALVEN"});
}

}  // namespace

// The order in `figures` is fixed: TALVEN, echo, ncurses. Nothing checks it, and a swap would only
// put figures under the wrong headings.
void PrintReport(const Figures (&figures)[3], const Figures& taped,
                 const std::string& tapeFileSystem, const std::string& tapeParent) {
  const Figures& t = figures[0];
  const Figures& e = figures[1];
  const Figures& n = figures[2];
  const Figures& tf = taped;
  std::vector<Row> rows;
  AddStartAndKeyRows({t, e, n}, rows);
  AddWorkloadRows({t, e, n}, rows);
  AddTapeRows(t, tf, rows);
  PrintTable(rows);
  std::printf("tape file on %s (%s)\n", tapeFileSystem.c_str(), tapeParent.c_str());
  // Shown for TALVEN's run without a tape; the bars make stray spaces at either end visible.
  std::printf("paste total: shown |%s|, worked out |%s|\n", t.pasteSeen.c_str(),
              t.pasteExpected.c_str());
  // One line, printed last. The run with a tape gives only its keys and its paste.
  std::printf(
      "{\"talven\":%s,\"echo_floor\":%s,\"ncurses_floor\":%s,\"talven_tape\":{\"keys\":%s,"
      "\"paste_ms\":%s,\"paste_ok\":%s}}\n",
      Json(t).c_str(), Json(e).c_str(), Json(n).c_str(), JsonKeys(tf).c_str(),
      Number(tf.pasteMillis, 1).c_str(), tf.pasteComplete ? "true" : "false");
}

}  // namespace talven::bench
