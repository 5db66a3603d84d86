// The keys without the face: the same rows of the key table, the same rules
// and the same tape records as the face's key handlers, shown as lines that
// are printed once and never redrawn, for screen readers, terminals that
// cannot position the cursor, and pipes.
//
// The figure being typed stands alone on the current line, echoed as it is
// typed; an operator key turns that line into the tape's line for it (mark,
// blank, figure right-aligned, as the tape file has it), and a total gets a
// line of its own ("Total 60"). Every other line (the mode's word, the help,
// a cleared total) is printed above the figure, which is typed on below it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "calc/calc_state.h"
#include "console/line_backend.h"

namespace talven {

class PlainKeys {
 public:
  // Takes what a key adds to the tape file, whole lines in the file's format.
  using RecordSink = std::function<void(std::string_view records)>;

  // `record` may be empty: nothing is recorded.
  PlainKeys(CalcState& state, LineOutput& out, RecordSink record = nullptr);

  // One key as the key poll returns it; a part of a paste is read as the
  // face reads it, and the lines it does not read are told when it ends.
  void Key(std::string_view key);

  // Hears of each line of a paste that is not read (PasteTaker::NotRead).
  using NotReadSink = std::function<void(int number, std::string_view line, std::string_view reason,
                                         bool afterStop)>;

  // `text`, a part of a paste or of a pipe's text, its lines read as the
  // face reads a paste's (keys/paste_keys.h); true when it `ends` the paste,
  // with what it leaves to tell in `done`.
  bool Paste(std::string_view text, bool ends, PasteProgress& done,
             const NotReadSink& notRead = nullptr);

  // The start: the mode's word, and after a resumed session the total too.
  void Start(bool resumed);

  // The fault screen's message, on a line of its own.
  void ShowFault();

  // `text` on a line of its own; the figure being typed stays on the
  // current line, below it.
  void Say(std::string_view text);

  // What a total is said as: "Total 60", "Total -5", "Total 3C".
  static std::string TotalLine(double total, bool hexMode);

 private:
  void Row(std::string_view key);
  void Operator(char key);
  void Record(const std::string& records);
  template <typename Lines>
  void SayAll(const Lines& lines);

  class Taker;

  CalcState& state_;
  LineOutput& out_;
  RecordSink record_;
  std::size_t onLine_ = 0;  // characters echoed on the current line
};

}  // namespace talven
