// What the terminal shows after every key is exactly the cell model, text
// and colours. The backend sends only the cells that changed, reached by the
// shortest moves the terminal has, with erases and colour changes worked out
// from what it sent before: one cell out of place anywhere would stay wrong
// until the next full repaint.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "console/keys.h"
#include "terminal/screen_looks.h"
#include "tests/key_notation.h"
#include "tests/pty_harness.h"
#include "tests/screen_harness.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

struct FrameCase {
  const char* term;
  const char* locale;
  ColourDepth colours;
  const char* f1;  // what F1 sends on this terminal
  friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.term << " " << c.locale; }
};

// A key as the program reads it and as the terminal sends it.
struct Key {
  std::string text;
  std::string bytes;
};

// The keys that change every part of the screen, as this terminal sends them.
std::vector<Key> Script(const char* f1) {
  std::vector<Key> keys;
  for (const std::string& text : testing::ParseKeys(testing::kEveryPartOfTheScreen)) {
    std::string bytes = text;
    if (IsF1Key(text)) bytes = f1;
    if (text == "\b") bytes = "\x7f";
    keys.push_back({text, bytes});
  }
  return keys;
}

// The screens the calculator shows on the in-memory console: element i
// follows the i-th key.
std::vector<ScreenModel> Expected(const std::vector<Key>& keys) {
  std::vector<std::string> texts;
  for (const Key& key : keys) texts.push_back(key.text);
  testing::ScreenHarness screen;
  screen.backend().TypeEach(texts);
  screen.Run();
  return screen.backend().frames();
}

// Without a UTF-8 locale the frame comes from the line-drawing set.
std::string RowText(const ScreenModel& model, int row, bool utf8) {
  const std::string text = testing::ModelText(model, row, 1, kColumns);
  return utf8 ? text : AsLineDrawing(text);
}

bool ShowsText(const PtyHarness& pty, const ScreenModel& model, bool utf8) {
  for (int row = 1; row <= kRows; ++row) {
    if (pty.Row(row) != RowText(model, row, utf8)) return false;
  }
  return true;
}

::testing::AssertionResult ShowsColours(const PtyHarness& pty, const ScreenModel& model,
                                        ColourDepth colours) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = model[CellIndex(row, column)];
      const CellColours shown = pty.Colours(row, column);
      const bool same =
          colours == ColourDepth::kNone
              ? shown.bold == (cell.foreground >= 8) && shown.reverse == (cell.background != 0)
              : shown.PcForeground() == cell.foreground && shown.PcBackground() == cell.background;
      if (!same) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": model "
               << static_cast<int>(cell.foreground) << "/" << static_cast<int>(cell.background)
               << ", terminal " << shown.PcForeground() << "/" << shown.PcBackground()
               << (shown.bold ? " bold" : "") << (shown.reverse ? " reverse" : "");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, TerminalShowsTheModelAfterEveryKey) {
  const FrameCase& param = GetParam();
  ASSERT_TRUE(TerminfoInstalled(param.term)) << "no terminfo entry for " << param.term;
  const std::vector<Key> keys = Script(param.f1);
  const std::vector<ScreenModel> screens = Expected(keys);
  ASSERT_EQ(screens.size(), keys.size() + 1);
  const bool utf8 = std::string_view(param.locale) != "C";

  PtyHarness pty(TestOptions(param.term, param.locale));
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (i > 0) pty.Send(keys[i - 1].bytes);
    const ScreenModel& expected = screens[i];
    ASSERT_TRUE(pty.WaitFor([&] { return ShowsText(pty, expected, utf8); }))
        << "after key " << i << " of " << keys.size() << "\nterminal:\n"
        << pty.Screen();
    ASSERT_TRUE(ShowsColours(pty, expected, param.colours)) << "after key " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FrameTest,
    ::testing::Values(FrameCase{"xterm-256color", "C.UTF-8", ColourDepth::kSixteen, "\x1bOP"},
                      FrameCase{"xterm-256color", "C", ColourDepth::kSixteen, "\x1bOP"},
                      FrameCase{"xterm", "C.UTF-8", ColourDepth::kEight, "\x1bOP"},
                      FrameCase{"screen-256color", "C", ColourDepth::kSixteen, "\x1bOP"},
                      FrameCase{"tmux-256color", "C.UTF-8", ColourDepth::kSixteen, "\x1bOP"},
                      FrameCase{"xterm-kitty", "C.UTF-8", ColourDepth::kSixteen, "\x1bOP"},
                      FrameCase{"linux", "C.UTF-8", ColourDepth::kEight, "\x1b[[A"},
                      FrameCase{"linux", "C", ColourDepth::kEight, "\x1b[[A"},
                      FrameCase{"putty", "C.UTF-8", ColourDepth::kEight, "\x1b[11~"},
                      FrameCase{"vt100", "C.UTF-8", ColourDepth::kNone, "\x1bOP"},
                      FrameCase{"vt100", "C", ColourDepth::kNone, "\x1bOP"}),
    [](const auto& info) {
      std::string name = std::string(info.param.term) + "_" + info.param.locale;
      for (char& c : name) {
        if (c == '-' || c == '.') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace talven
