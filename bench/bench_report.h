// The terminal benchmark's figures, and how they are reported: a table beside
// the two floors, with the targets, and one JSON line.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tests/process_state.h"

namespace talven::bench {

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

// What one program showed over the whole run.
struct Figures {
  Series startMillis;
  double startBytes = 0;
  double startWrites = 0;
  std::map<std::string, KeyFigures> keys;
  std::vector<std::string> keyOrder;
  double workloadBytesMean = 0;
  talven::ProcessFigures idle;  // differences over the idle period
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

// Prints the table of TALVEN's figures (figures[0]) beside the echo floor's
// (figures[1]) and the ncurses floor's (figures[2]), then those of TALVEN
// keeping a tape file on `tapeFileSystem` in `tapeParent`, and the JSON line.
void PrintReport(const Figures (&figures)[3], const Figures& taped,
                 const std::string& tapeFileSystem, const std::string& tapeParent);

}  // namespace talven::bench
