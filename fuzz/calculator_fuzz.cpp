// Runs the whole calculator on an in-memory console with keys taken from the
// fuzz input, and checks the state and the screen each time the program waits
// and when it ends. Any violation aborts with the reason and the screen.
//
// The input is a stream of instructions:
//   a byte other than 0   one key of that code, released at the next wait
//   0 0                   the one-character key of code 0
//   0 1 c                 the extended key 0,c (for any c)
//   0 c, c >= 4           the extended key 0,c ("\0;" is F1, "\0T" Shift+F1,
//                         "\0^" Ctrl+F1, "\0h" Alt+F1)
//   0 2 n k1 .. kn        the keys k1 .. kn released together at one wait
//   0 3 d k               key k handed over during the console operation
//                         d + 1 operations after the one before it
// where every k is written like a single key above. Hand-overs before the
// first key act during start-up; later ones follow the keys in front of them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run.h"
#include "calc/calc_state.h"
#include "calc/fault.h"
#include "calc/key_rules.h"
#include "console/console_surface.h"
#include "console/keys.h"
#include "console/screen_model.h"
#include "tests/face_golden.h"
#include "tests/help_golden.h"
#include "tests/memory_backend.h"
#include "tests/screen_text.h"
#include "view/fault_screen.h"
#include "view/layout.h"
#include "view/number_format.h"

namespace talven {
namespace {

// Keeps every run short; an entry needs 32768 keys before it faults by length.
constexpr int kMaxKeys = 4096;
constexpr std::size_t kFieldWidth = layout::kFieldWidth;
// A tape line: the mark column and the field.
constexpr std::size_t kTapeWidth = kFieldWidth + 1;
using testing::kHelpLines;
using testing::ModelCodes;

[[noreturn]] void Fail(const char* what, const ScreenModel& model) {
  std::fprintf(stderr, "calculator_fuzz: %s\n%s", what, testing::DumpModel(model).c_str());
  std::abort();
}

// What FillDisplayField must produce: right-aligned, or the first 22 characters.
std::string Field(std::string_view text) {
  std::string field(kFieldWidth, ' ');
  const std::size_t shown = std::min(text.size(), kFieldWidth);
  field.replace(kFieldWidth - shown, shown, text.substr(0, shown));
  return field;
}

bool InHelpArea(int row, int column) {
  return row <= layout::kHelpRows && column <= layout::kHelpColumns;
}
bool InModeIndicator(int row, int column) {
  return row == layout::kModeRow && column >= layout::kModeColumn &&
         column < layout::kModeColumn + 7;
}
// The tape, the entry line and the result line, written in whatever colours are current.
bool InFields(int row, int column) {
  using namespace layout;
  return (row >= kFirstTapeRow && row <= kEntryRow && column >= kMarkColumn &&
          column <= kFieldLastColumn) ||
         (row == kResultRow && column >= kFieldColumn && column <= kFieldLastColumn);
}
bool OnFrameEdge(int row, int column) {
  if (row < 2 || row > 21 || column < 40 || column > 65) return false;
  return column == 40 || column == 65 || row <= 6 || row == 19 || row == 21;
}

// The screen is compared on every wait: byte by byte, as Cell has no padding.
static_assert(sizeof(Cell) == 3);
bool SameCells(const Cell* a, const Cell* b, std::size_t count) {
  return std::memcmp(a, b, count * sizeof(Cell)) == 0;
}

// Runs of cells, as [first, end) indices, that nothing may change once start-up has
// drawn them: all but the help area, the mode indicator and the fields.
const std::vector<std::pair<std::size_t, std::size_t>>& FaceSpans() {
  static const auto spans = [] {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        if (InHelpArea(row, column) || InModeIndicator(row, column) || InFields(row, column)) {
          continue;
        }
        const auto index = static_cast<std::size_t>(CellIndex(row, column));
        if (!runs.empty() && runs.back().second == index) {
          ++runs.back().second;
        } else {
          runs.emplace_back(index, index + 1);
        }
      }
    }
    return runs;
  }();
  return spans;
}

// The face as drawn when no help interrupts the start-up: the screen tests' picture.
ScreenModel MakeGolden() {
  ScreenModel golden{};
  if (!testing::ModelOfPicture(testing::kFaceAtStart, golden)) {
    Fail("the face picture is not 80 columns of text and colours on every row", golden);
  }
  return golden;
}

const ScreenModel& GoldenFace() {
  static const ScreenModel golden = MakeGolden();
  return golden;
}

class KeyScript {
 public:
  KeyScript(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  struct Delivery {
    int delay;
    std::string key;
  };

  bool NextIsDelivery() const {
    return pos_ + 1 < size_ && data_[pos_] == 0 && data_[pos_ + 1] == 3;
  }

  std::optional<Delivery> TakeDelivery() {
    if (!NextIsDelivery()) return std::nullopt;
    pos_ += 2;
    const auto delay = Byte();
    if (!delay) return std::nullopt;
    auto key = Key();
    if (!key) return std::nullopt;
    return Delivery{*delay, std::move(*key)};
  }

  std::optional<std::vector<std::string>> TakeBatch() {
    if (pos_ + 1 < size_ && data_[pos_] == 0 && data_[pos_ + 1] == 2) {
      pos_ += 2;
      const auto count = Byte();
      if (!count) return std::nullopt;
      std::vector<std::string> keys;
      for (int i = 0; i < *count; ++i) {
        auto key = Key();
        if (!key) break;
        keys.push_back(std::move(*key));
      }
      return keys;
    }
    auto key = Key();
    if (!key) return std::nullopt;
    return std::vector<std::string>{std::move(*key)};
  }

 private:
  std::optional<std::uint8_t> Byte() {
    if (pos_ >= size_) return std::nullopt;
    return data_[pos_++];
  }

  std::optional<std::string> Key() {
    if (keys_ >= kMaxKeys) return std::nullopt;
    const auto first = Byte();
    if (!first) return std::nullopt;
    ++keys_;
    if (*first != 0) return std::string(1, static_cast<char>(*first));
    const auto second = Byte();
    if (!second) return std::nullopt;
    if (*second == 0) return std::string(1, '\0');
    if (*second != 1) return ExtendedKey(*second);
    const auto code = Byte();
    if (!code) return std::nullopt;
    return ExtendedKey(*code);
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int keys_ = 0;
};

// Plays the script through the tests' in-memory backend and checks the
// program at every wait: between keys, while the help is shown and while the
// fault screen waits.
class Checker : public testing::BackendWatcher {
 public:
  Checker(const std::uint8_t* data, std::size_t size) : script_(data, size) {
    backend_.KeepFrames(false);
    backend_.Watch(this);
    TakeDeliveries();  // the ones that act during start-up
  }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  testing::MemoryBackend& backend() { return backend_; }

  void Attach(const CalcState& state, const ConsoleSurface& console) {
    state_ = &state;
    console_ = &console;
  }

  void Reading() override {
    if (!std::isfinite(state_->accumulator)) Fail("the total is not finite", Screen());
    if (state_->entryText.size() > kMaxEntryLength) {
      Fail("the entry outgrew 32767 characters", Screen());
    }
    const bool suspended = console_->trapState() == TrapState::kSuspended;
    if (suspended && !inHelp_) {
      helpKeyGiven_ = false;
      helpOwed_ = false;
      helpSinceLoopWait_ = true;
      if (!started_) helpInStartUp_ = true;
    }
    inHelp_ = suspended;
  }

  bool HandingOver(const std::string& key) override {
    const bool trapped = IsF1Key(key) && console_->trapState() != TrapState::kOff;
    if (!trapped) {
      // Until the face is captured, only the key that closes a help may come in,
      // so that the capture shows the face before any key acted on it.
      if (!started_) {
        if (!inHelp_ || helpKeyGiven_) return false;
        helpKeyGiven_ = true;
      }
      if (console_->faultActive()) faultKeyGiven_ = true;
    } else if (!console_->faultActive()) {
      // Served at once, or once the help that is open has closed; never over the fault screen.
      helpOwed_ = true;
    }
    return true;
  }

  // Checks the screen, then hands the backend the script's next batch and
  // the keys to come during the operations after it; with none left the
  // backend ends the run.
  void Waiting() override {
    if (!SameCells(backend_.presented().data(), Screen().data(), Screen().size())) {
      Fail("the screen was not shown before a wait", Screen());
    }
    if (console_->faultActive()) {
      if (faultKeyGiven_) Fail("the fault screen waits again after a key", Screen());
      CheckFaultScreen();
    } else if (console_->trapState() == TrapState::kSuspended) {
      CheckHelpShown();
    } else {
      if (helpOwed_) Fail("F1 was pressed and the help did not open", Screen());
      if (!started_) CaptureFace();
      CheckBetweenKeys();
      helpSinceLoopWait_ = false;
    }

    auto batch = script_.TakeBatch();
    if (!batch) return;
    backend_.TypeAtOnce(*batch);
    TakeDeliveries();
  }

  void Restoring() noexcept override {
    if (backend_.restores() != 1) Fail("the console was given back twice", Screen());
    if (!SameCells(backend_.presented().data(), Screen().data(), Screen().size())) {
      Fail("the last screen was not shown", Screen());
    }
    if (console_->faultActive()) {
      // The fault screen's wait ends with the screen cleared in 7 on 0.
      if (!ClearedIn(7, 0)) Fail("the screen is not cleared in 7 on 0 after a fault", Screen());
    } else {
      if (!state_->quitRequested) {
        Fail("the program ended with neither a quit key nor a fault", Screen());
      }
      // A help opened between the quit key's colours and its clearing leaves 14 on 1.
      if (!ClearedIn(7, 0) && !(helpSinceLoopWait_ && ClearedIn(14, 1))) {
        Fail("the screen is not cleared in 7 on 0 after a quit key", Screen());
      }
    }
  }

 private:
  const ScreenModel& Screen() const { return console_->model(); }

  void TakeDeliveries() {
    while (script_.NextIsDelivery()) {
      auto delivery = script_.TakeDelivery();
      if (!delivery) return;
      backend_.DeliverAtRead(backend_.reads() + 1 + delivery->delay, std::move(delivery->key));
    }
  }

  bool ClearedIn(int foreground, int background) const {
    const Cell blank{32, static_cast<std::uint8_t>(foreground),
                     static_cast<std::uint8_t>(background)};
    for (const Cell& cell : Screen()) {
      if (cell != blank) return false;
    }
    return true;
  }

  // The first wait of the key loop: start-up is over and no key has acted yet.
  void CaptureFace() {
    started_ = true;
    face_ = Screen();
    const ScreenModel& golden = GoldenFace();
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = face_[CellIndex(row, column)];
        const Cell& want = golden[CellIndex(row, column)];
        if (cell.code != want.code) Fail("start-up did not draw the face", face_);
        if (OnFrameEdge(row, column) && (cell.foreground != 14 || cell.background != 1)) {
          Fail("the frame is not yellow on blue", face_);
        }
        // Only a help during start-up may change the colours things are drawn in.
        if (!helpInStartUp_ && cell != want) Fail("start-up drew the face in wrong colours", face_);
      }
    }
  }

  // Everything outside the help area, the fields and the mode indicator is as
  // start-up left it, and the indicator shows one of its two texts in one colour.
  void CheckFace() const {
    const ScreenModel& screen = Screen();
    for (const auto& [first, end] : FaceSpans()) {
      if (!SameCells(screen.data() + first, face_.data() + first, end - first)) {
        Fail("the face changed outside its fields", screen);
      }
    }
    const std::string indicator = ModelCodes(screen, 1, 48, 54);
    if (indicator != "Decimal" && indicator != "  Hex  ") {
      Fail("the mode indicator is garbled", screen);
    }
    const Cell& first = screen[CellIndex(1, 48)];
    const bool red = first.foreground == 12 && first.background == 0;
    const bool yellow = first.foreground == 14 && first.background == 1;  // after a help
    if (!red && !yellow) Fail("the mode indicator is in the wrong colours", screen);
    for (int column = 49; column <= 54; ++column) {
      const Cell& cell = screen[CellIndex(1, column)];
      if (cell.foreground != first.foreground || cell.background != first.background) {
        Fail("the mode indicator is in mixed colours", screen);
      }
    }
  }

  void CheckBetweenKeys() const {
    const CalcState& state = *state_;
    const ScreenModel& screen = Screen();
    if (std::string_view("+-*/^=\r").find(state.pendingOperator) == std::string_view::npos) {
      Fail("the pending operator is not an operator", screen);
    }
    CheckFace();
    if (ModelCodes(screen, 1, 48, 54) != (state.hexMode ? "  Hex  " : "Decimal")) {
      Fail("the mode indicator does not show the mode", screen);
    }
    for (int row = 1; row <= 20; ++row) {
      for (int column = 1; column <= 37; ++column) {
        const Cell& cell = screen[CellIndex(row, column)];
        if (cell != face_[CellIndex(row, column)] && cell != Cell{32, 7, 0}) {
          Fail("the help area is not blank between keys", screen);
        }
      }
    }

    if (ModelCodes(screen, 18, 41, 63) != " " + Field(state.entryText)) {
      Fail("the entry line does not show the entry right-aligned in columns 42-63", screen);
    }

    // The result line keeps the form it was last drawn in, whatever the mode now.
    const std::string result = ModelCodes(screen, 20, 42, 63);
    if (result[kFieldWidth - 1] == ' ') Fail("the result line does not end in column 63", screen);
    bool shown = result == Field(FormatDecimal(state.accumulator));
    try {
      shown = shown || result == Field(FormatHex(state.accumulator));
    } catch (const Fault&) {
      // Too large for the hexadecimal form: the decimal form must be showing.
    }
    if (!shown) Fail("the result line does not show the total", screen);

    // The tape's lines on rows 7-17; a line never written leaves the row blank.
    for (std::size_t slot = 0; slot < state.tapeLines.size(); ++slot) {
      const std::string& line = state.tapeLines[slot];
      if (!line.empty() && line.size() != kTapeWidth) {
        Fail("a tape line is not 23 characters", screen);
      }
      // An "=" in the operator column is taken off when the line moves up.
      if (!line.empty() && line[0] == '=') Fail("a tape line begins with \"=\"", screen);
      const int row = static_cast<int>(slot) + 7;
      const std::string want = line.empty() ? std::string(kTapeWidth, ' ') : line;
      if (ModelCodes(screen, row, 41, 63) != want) Fail("the tape shows other lines", screen);
    }
  }

  void CheckHelpShown() const {
    const ScreenModel& screen = Screen();
    for (int row = 1; row <= 20; ++row) {
      const std::string_view line =
          row <= static_cast<int>(kHelpLines.size()) ? kHelpLines[row - 1] : "";
      std::string want(line);
      want.resize(37, ' ');
      if (ModelCodes(screen, row, 1, 37) != want) Fail("the help text is not shown", screen);
      for (int column = 1; column <= static_cast<int>(line.size()); ++column) {
        const Cell& cell = screen[CellIndex(row, column)];
        if (cell.foreground != 7 || cell.background != 0) {
          Fail("the help text is not in 7 on 0", screen);
        }
      }
    }
    if (started_) CheckFace();
  }

  void CheckFaultScreen() const {
    const ScreenModel& screen = Screen();
    if (ModelCodes(screen, 1, 1, static_cast<int>(kFaultScreenMessage.size())) !=
        kFaultScreenMessage) {
      Fail("the fault screen does not show its message", screen);
    }
    for (int column = 1; column <= static_cast<int>(kFaultScreenMessage.size()); ++column) {
      const Cell& cell = screen[CellIndex(1, column)];
      if (cell.foreground != 15 || cell.background != 4) {
        Fail("the fault message is not white on red", screen);
      }
    }
    if (started_) CheckFace();
  }

  KeyScript script_;
  testing::MemoryBackend backend_;
  const CalcState* state_ = nullptr;
  const ConsoleSurface* console_ = nullptr;
  ScreenModel face_{};
  bool started_ = false;        // the face has been captured
  bool inHelp_ = false;         // the help trap was suspended at the last read
  bool helpKeyGiven_ = false;   // during start-up: the open help has its closing key
  bool helpInStartUp_ = false;  // a help ran before the face was captured
  bool helpSinceLoopWait_ = false;
  bool faultKeyGiven_ = false;  // a key that ends the fault screen's wait was handed over
  bool helpOwed_ = false;       // an F1 was handed over and no help has opened since
};

}  // namespace
}  // namespace talven

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talven;
  Checker checker(data, size);
  ConsoleSurface console(checker.backend(), RaiseInvalidArgument);
  CalcState state;
  checker.Attach(state, console);
  try {
    RunCalculator(state, console);
  } catch (const testing::ScriptExhausted&) {
    return 0;  // left waiting for a key: every wait so far was checked
  }
  if (checker.backend().restores() != 1) {
    Fail("the program ended without giving the console back", console.model());
  }
  return 0;
}
