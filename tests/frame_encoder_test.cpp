// The frame encoder on its own, for several terminals' capabilities: the bytes
// of every frame, fed to an independent emulator, leave it showing exactly the
// model, whatever it showed before, and within the byte bounds a key may cost.
#include <algorithm>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "console/cp437.h"
#include "terminal/capabilities.h"
#include "terminal/frame_encoder.h"
#include "terminal/screen_looks.h"
#include "tests/key_notation.h"
#include "tests/screen_harness.h"
#include "tests/terminal_expectations.h"
#include "tests/vterm_text.h"

namespace talven {
namespace {

// An emulator of any size that takes the frames.

// Where the model's first row or column stands on a terminal with `cells`
// rows or columns for its `modelCells` (0-based): in the middle, or at the
// top or left of a smaller one.
int Offset(int cells, int modelCells) {
  return std::max(0, (cells - modelCells) / 2);
}

class Emulator {
 public:
  // `utf8`: the frames come from a UTF-8 locale; otherwise the frame's
  // double lines come out as the line-drawing set's single ones.
  Emulator(int rows, int columns, bool utf8 = true) : rows_(rows), columns_(columns), utf8_(utf8) {
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vterm_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

  // The first cell that differs from the model in the middle of the screen
  // (or, around it, from a blank of the model's black); empty when there is
  // none. A smaller screen shows the model's top left.
  std::string Difference(const ScreenModel& model, ColourDepth depth) {
    const int top = Offset(rows_, kRows);
    const int left = Offset(columns_, kColumns);
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        const int modelRow = row - top;
        const int modelColumn = column - left;
        const bool inModel =
            modelRow >= 1 && modelRow <= kRows && modelColumn >= 1 && modelColumn <= kColumns;
        const Cell cell = inModel ? model[CellIndex(modelRow, modelColumn)] : Cell{};
        std::string text = Cp437ToUtf8(std::string(1, static_cast<char>(cell.code)));
        if (!utf8_) text = AsLineDrawing(text);
        const std::string shown = VTermText(screen_, columns_, row, column, 1);
        VTermScreenCell at{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &at);
        const bool sameLook = inModel ? SameLook(at, cell, depth) : BlankOnBlack(at, depth);
        if (shown != text || !sameLook) {
          return "row " + std::to_string(row) + " column " + std::to_string(column) + ": |" +
                 shown + "|, expected |" + text + "| " + std::to_string(cell.foreground) + "/" +
                 std::to_string(cell.background);
        }
      }
    }
    return {};
  }

  std::string Row(int row) { return VTermText(screen_, columns_, row, 1, columns_); }

  std::pair<int, int> Cursor() {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row + 1, position.col + 1};
  }

 private:
  static bool SameLook(const VTermScreenCell& at, Cell cell, ColourDepth depth) {
    const bool bold = at.attrs.bold != 0;
    if (depth == ColourDepth::kNone) {
      return bold == (cell.foreground >= 8) && (at.attrs.reverse != 0) == (cell.background != 0);
    }
    if (!VTERM_COLOR_IS_INDEXED(&at.fg) || !VTERM_COLOR_IS_INDEXED(&at.bg) ||
        VTERM_COLOR_IS_DEFAULT_FG(&at.fg) || VTERM_COLOR_IS_DEFAULT_BG(&at.bg)) {
      return false;
    }
    int foreground = PcColourOf(at.fg.indexed.idx);
    if (depth == ColourDepth::kEight && bold && foreground < 8) foreground += 8;
    return foreground == cell.foreground && PcColourOf(at.bg.indexed.idx) == cell.background;
  }

  // Around the model: the model's black, or without colours the terminal's own background.
  static bool BlankOnBlack(const VTermScreenCell& at, ColourDepth depth) {
    if (at.attrs.reverse != 0) return false;
    if (depth == ColourDepth::kNone) return VTERM_COLOR_IS_DEFAULT_BG(&at.bg);
    return VTERM_COLOR_IS_INDEXED(&at.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&at.bg) &&
           PcColourOf(at.bg.indexed.idx) == 0;
  }

  int rows_;
  int columns_;
  bool utf8_;
  VTerm* vterm_;
  VTermScreen* screen_;
};

// Output of other programs all over the screen, in colours of its own.
std::string Scribbles(int rows, int columns) {
  std::string out = "\x1b[41;33;1m";
  for (int row = 1; row <= rows; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H";
    out += std::string(static_cast<std::size_t>(columns), static_cast<char>('a' + row % 26));
  }
  return out + "\x1b[0m";
}

// Every part of the screen, then the end.
const std::string kScript = std::string(testing::kEveryPartOfTheScreen) + " q";

struct Terminal {
  const char* name;
  const char* term;
  bool utf8;
  bool withoutEraseAndScroll;  // as a terminal without ech and csr
  friend void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }
};

TerminalCapabilities Capabilities(const Terminal& terminal) {
  TerminalCapabilities capabilities;
  std::string error;
  EXPECT_TRUE(LoadCapabilities(terminal.term, capabilities, error)) << error;
  if (terminal.withoutEraseAndScroll) {
    capabilities.eraseCharacters.clear();
    capabilities.scrollRegion.clear();
  }
  return capabilities;
}

class FrameEncoderTest : public ::testing::TestWithParam<Terminal> {};

// Also on larger terminals, where the model stands in the middle: one spare
// row and column (both go below and to the right), and more on every side.
// On smaller ones, down to 65x23, the part that fits, also where one
// direction is larger and the other smaller.
TEST_P(FrameEncoderTest, EveryFrameLeavesTheTerminalShowingTheModel) {
  const TerminalCapabilities capabilities = Capabilities(GetParam());
  const ScreenLooks looks(capabilities, GetParam().utf8, false);
  testing::ScreenHarness screen(kScript);
  const auto& frames = screen.backend().frames();
  ASSERT_GT(frames.size(), 100u);

  for (const auto& [rows, columns] :
       {std::pair{kRows, kColumns}, {26, 81}, {30, 100}, {24, 80}, {23, 65}, {24, 100}, {30, 70}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    FrameEncoder encoder(capabilities, looks, 18, 63);
    Emulator emulator(rows, columns, GetParam().utf8);
    emulator.Feed(Scribbles(rows, columns));
    encoder.Forget(rows, columns);
    const std::pair rest{18 + Offset(rows, kRows), 63 + Offset(columns, kColumns)};
    for (std::size_t i = 0; i < frames.size(); ++i) {
      emulator.Feed(encoder.Frame(frames[i]));
      ASSERT_EQ(emulator.Difference(frames[i], looks.depth()), "") << "after frame " << i;
      ASSERT_EQ(emulator.Cursor(), rest) << "after frame " << i;
    }
  }
}

// Forgetting makes the next frame paint every cell again, over anything.
TEST_P(FrameEncoderTest, AfterForgettingEveryCellIsPaintedAgain) {
  const TerminalCapabilities capabilities = Capabilities(GetParam());
  const ScreenLooks looks(capabilities, GetParam().utf8, false);
  FrameEncoder encoder(capabilities, looks, 18, 63);
  const ScreenModel face = testing::ScreenHarness("").backend().presented();
  Emulator emulator(30, 100, GetParam().utf8);
  encoder.Forget(30, 100);
  emulator.Feed(encoder.Frame(face));
  emulator.Feed(Scribbles(30, 100));
  EXPECT_EQ(encoder.Frame(face), "") << "nothing changed as far as the encoder knows";
  encoder.Forget(30, 100);
  emulator.Feed(encoder.Frame(face));
  EXPECT_EQ(emulator.Difference(face, looks.depth()), "");
}

// Too small a terminal: the notice alone on a cleared screen, each line in
// the middle and cut where the width runs out, and the model painted in full
// once it fits again.
TEST_P(FrameEncoderTest, NoticeStandsAloneAndTheModelComesBack) {
  const TerminalCapabilities capabilities = Capabilities(GetParam());
  const ScreenLooks looks(capabilities, GetParam().utf8, false);
  FrameEncoder encoder(capabilities, looks, 18, 63);
  const ScreenModel face = testing::ScreenHarness("").backend().presented();
  Emulator small(9, 20);
  small.Feed(Scribbles(9, 20));
  encoder.Forget(9, 20);
  small.Feed(encoder.Notice({"a line wider than the screen", "", "odd", "even"}));
  const std::vector<std::string> expected = {std::string(20, ' '),
                                             std::string(20, ' '),
                                             "a line wider than th",
                                             std::string(20, ' '),
                                             std::string(8, ' ') + "odd" + std::string(9, ' '),
                                             "        even        ",
                                             std::string(20, ' '),
                                             std::string(20, ' '),
                                             std::string(20, ' ')};
  for (int row = 1; row <= 9; ++row) {
    EXPECT_EQ(small.Row(row), expected[static_cast<std::size_t>(row - 1)]) << "row " << row;
  }
  EXPECT_TRUE(encoder.forgotten());
  Emulator grown(kRows, kColumns, GetParam().utf8);
  grown.Feed(Scribbles(kRows, kColumns));
  encoder.Forget(kRows, kColumns);
  grown.Feed(encoder.Frame(face));
  EXPECT_EQ(grown.Difference(face, looks.depth()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FrameEncoderTest,
    ::testing::Values(Terminal{"Xterm256", "xterm-256color", true, false},
                      Terminal{"Xterm256Ascii", "xterm-256color", false, false},
                      Terminal{"Xterm8", "xterm", true, false},
                      Terminal{"TmuxWithoutBce", "tmux-256color", true, false},
                      Terminal{"Linux", "linux", true, false},
                      Terminal{"LinuxAscii", "linux", false, false},
                      Terminal{"Vt100", "vt100", false, false},
                      Terminal{"WithoutEchOrCsr", "xterm-256color", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What a key costs on xterm-256color, as the benchmark reports it: a digit
// at most 32 bytes, a sum of keys at most 40 a key on average.
TEST(FrameBytesTest, KeysStayWithinTheirByteBounds) {
  TerminalCapabilities capabilities;
  std::string error;
  ASSERT_TRUE(LoadCapabilities("xterm-256color", capabilities, error)) << error;
  const ScreenLooks looks(capabilities, true, false);
  FrameEncoder encoder(capabilities, looks, 18, 63);
  testing::ScreenHarness screen("12345678 <BS> 12+3= 7*6=");
  const auto& frames = screen.backend().frames();
  encoder.Forget(kRows, kColumns);
  std::vector<std::size_t> bytes;
  for (const ScreenModel& frame : frames) bytes.push_back(encoder.Frame(frame).size());
  // frames[0] is the face; frames 1-8 follow the digits, 9 the Backspace.
  for (std::size_t i = 1; i <= 9; ++i) EXPECT_LE(bytes[i], 32u) << "key " << i;
  const std::size_t sum = std::accumulate(bytes.begin() + 10, bytes.end(), std::size_t{0});
  EXPECT_LE(sum, 40u * (bytes.size() - 10)) << "over 12+3= 7*6=";
}

}  // namespace
}  // namespace talven
