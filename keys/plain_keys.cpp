#include "keys/plain_keys.h"

#include <array>
#include <string>
#include <utility>

#include "calc/key_rules.h"
#include "console/keys.h"
#include "keys/paste_keys.h"
#include "tape/tape_record.h"
#include "text/quoting.h"
#include "view/face.h"
#include "view/fault_screen.h"
#include "view/help_overlay.h"
#include "view/number_format.h"

namespace talven {
namespace {

constexpr std::string_view kNewLine = "\r\n";

// A record in the tape file's form, as a line of the terminal.
std::string AsLine(std::string_view record) {
  if (record.ends_with('\n')) record.remove_suffix(1);
  std::string line(record);
  return line.append(kNewLine);
}

}  // namespace

PlainKeys::PlainKeys(CalcState& state, LineOutput& out, RecordSink record)
    : state_(state), out_(out), record_(std::move(record)) {}

std::string PlainKeys::TotalLine(double total, bool hexMode) {
  std::string figure = FormatTotal(total, hexMode);
  // The sign position of the decimal form is a blank for a figure that is not negative.
  if (figure.starts_with(' ')) figure.erase(0, 1);
  return "Total " + figure;
}

// A paste's lines as the plain keys take them.
class PlainKeys::Taker final : public PasteTaker {
 public:
  Taker(PlainKeys& keys, const NotReadSink& notRead) : keys_(keys), notRead_(notRead) {}
  void Operator(char key) override { keys_.Operator(key); }
  void Entry(std::string_view figure) override {
    AppendToEntry(keys_.state_, figure);
    keys_.out_.Write(figure);
    keys_.onLine_ += figure.size();
  }
  void Clear() override { keys_.Row(" "); }
  void Waiting(char key) override { keys_.Record(PendingRecord(key)); }
  void NotRead(int number, std::string_view line, std::string_view reason,
               bool afterStop) override {
    if (notRead_) notRead_(number, line, reason, afterStop);
  }

 private:
  PlainKeys& keys_;
  const NotReadSink& notRead_;
};

void PlainKeys::Key(std::string_view key) {
  if (!IsPastedKey(key)) return Row(key);
  // Data, not commands: what the face's paste does, told in lines.
  PasteProgress done;
  if (!Paste(PastedTextOf(key), PasteEnds(key), done) || done.notRead == 0) return;
  SayAll(std::array<std::string, 3>{"Pasted lines not read: " + std::to_string(done.notRead),
                                    "The first, line " + std::to_string(done.firstNotReadNumber) +
                                        " of the paste: " + Quoted(done.firstNotRead),
                                    std::string(done.reason)});
}

bool PlainKeys::Paste(std::string_view text, bool ends, PasteProgress& done,
                      const NotReadSink& notRead) {
  Taker taker(*this, notRead);
  return TakePaste(state_, text, ends, taker, done);
}

void PlainKeys::Row(std::string_view key) {
  if (IsF1Key(key)) return SayAll(kHelpLines);
  switch (MatchKey(key, state_.hexMode)) {
    case KeyRow::kQuit:
      // The figure being typed stays where it is; the shell starts below it.
      if (onLine_ > 0) out_.Write(kNewLine);
      onLine_ = 0;
      state_.quitRequested = true;
      return;
    case KeyRow::kMode:
      SwitchMode(state_);
      Say(state_.hexMode ? kHexWord : kDecimalWord);
      Record(ModeRecord(state_.hexMode));
      return;
    case KeyRow::kClear: {
      ClearTotal(state_);
      Say(TotalLine(state_.accumulator, state_.hexMode));
      Record(ClearRecord(state_.hexMode));
      return;
    }
    case KeyRow::kEntry:
      AppendToEntry(state_, key);
      out_.Write(key);
      ++onLine_;
      return;
    case KeyRow::kOperator:
      return Operator(key.front());
    case KeyRow::kBackspace:
      // The terminal's own way to take a character back: back, blank, back.
      if (TakeBackFromEntry(state_)) {
        out_.Write("\b \b");
        --onLine_;
      }
      return;
    case KeyRow::kIgnored:
      return;
  }
}

void PlainKeys::Operator(char key) {
  const OperatorStep step = ApplyOperator(state_, key);
  // The face shows every new total on its result line, and a total shown in
  // hexadecimal must fit 32 bits: the same fault, before anything is printed.
  // A decimal total always has its form, needed only when it is said.
  const std::string total =
      step.total || state_.hexMode ? TotalLine(state_.accumulator, state_.hexMode) : std::string();
  // Written before the line is shown, as the face's tape is.
  Record(OperatorRecords(step, state_));
  // The tape's line is longer than the figure it is made of and so covers it
  // from the start of the line; a figure the terminal wrapped is left standing.
  const int columns = out_.Columns();
  std::string lines(columns > 0 && onLine_ + 1 >= static_cast<std::size_t>(columns) ? kNewLine
                                                                                    : "\r");
  lines += AsLine(EntryRecord(step.applied, step.numberTyped, step.entryText));
  if (step.total) lines.append(total).append(kNewLine);
  out_.Write(lines);
  onLine_ = 0;
}

void PlainKeys::Record(const std::string& records) {
  if (record_) record_(records);
}

void PlainKeys::Start(bool resumed) {
  Say(state_.hexMode ? kHexWord : kDecimalWord);
  if (resumed) Say(TotalLine(state_.accumulator, state_.hexMode));
}

void PlainKeys::ShowFault() {
  // The figure that faulted stays on its line; nothing is typed below the message.
  std::string text(onLine_ > 0 ? kNewLine : "");
  out_.Write(text.append(kFaultScreenMessage).append(kNewLine));
  onLine_ = 0;
}

void PlainKeys::Say(std::string_view text) {
  SayAll(std::array<std::string_view, 1>{text});
}

template <typename Lines>
void PlainKeys::SayAll(const Lines& lines) {
  std::string text;
  if (onLine_ > 0) text.append(kNewLine);
  for (std::string_view line : lines) text.append(line).append(kNewLine);
  text.append(state_.entryText);
  onLine_ = state_.entryText.size();
  out_.Write(text);
}

}  // namespace talven
