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
#include "tests/pty_harness.h"
#include "tests/screen_harness.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

enum class Colours { kSixteen, kEightBold, kNone };

struct FrameCase {
  const char* term;
  const char* locale;
  Colours colours;
  const char* f1;  // what F1 sends on this terminal
  friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.term << " " << c.locale; }
};

// A key as the program reads it and as the terminal sends it.
struct Key {
  std::string text;
  std::string bytes;
};

// Keys that change every part of the screen: entries growing, shrinking and
// outgrowing the entry line, every operator, totals in both modes, the help
// over the face twice, and more operations than the tape has lines, with
// short and with long entries.
std::vector<Key> Script(const char* f1) {
  std::vector<Key> keys;
  auto type = [&keys](std::string_view text) {
    for (char c : text) keys.push_back({std::string(1, c), std::string(1, c)});
  };
  const Key backspace{"\b", "\x7f"};
  const Key help{ExtendedKey(scan::kF1), f1};
  type("12345678");
  keys.push_back(backspace);
  keys.push_back(backspace);
  type("9.5+250*3-1.25/7^2=");
  type("Hff+A0=");
  type(" H");
  keys.push_back(help);
  type("x");  // any key closes the help
  type("123456789012345678901234=");
  for (int i = 0; i < 14; ++i) {
    type(std::to_string(i * 37));
    type(i % 2 == 0 ? "+" : "-");
  }
  // Long entries: the tape is then scrolled rather than redrawn.
  for (int i = 0; i < 14; ++i) {
    type(std::to_string(10000000 + i * 1234567));
    type(i % 2 == 0 ? "-" : "+");
  }
  keys.push_back({"\r", "\r"});
  type(" 4");
  keys.push_back(help);
  type("5");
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
                                        Colours colours) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = model[CellIndex(row, column)];
      const CellColours shown = pty.Colours(row, column);
      const bool same =
          colours == Colours::kNone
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

  PtyOptions options;
  options.environment = {"PATH=/usr/bin:/bin", "LANG=" + std::string(param.locale),
                         "LC_ALL=" + std::string(param.locale), "TERM=" + std::string(param.term)};
  PtyHarness pty(options);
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
    ::testing::Values(FrameCase{"xterm-256color", "C.UTF-8", Colours::kSixteen, "\x1bOP"},
                      FrameCase{"xterm-256color", "C", Colours::kSixteen, "\x1bOP"},
                      FrameCase{"xterm", "C.UTF-8", Colours::kEightBold, "\x1bOP"},
                      FrameCase{"screen-256color", "C", Colours::kSixteen, "\x1bOP"},
                      FrameCase{"tmux-256color", "C.UTF-8", Colours::kSixteen, "\x1bOP"},
                      FrameCase{"xterm-kitty", "C.UTF-8", Colours::kSixteen, "\x1bOP"},
                      FrameCase{"linux", "C.UTF-8", Colours::kEightBold, "\x1b[[A"},
                      FrameCase{"linux", "C", Colours::kEightBold, "\x1b[[A"},
                      FrameCase{"putty", "C.UTF-8", Colours::kEightBold, "\x1b[11~"},
                      FrameCase{"vt100", "C.UTF-8", Colours::kNone, "\x1bOP"},
                      FrameCase{"vt100", "C", Colours::kNone, "\x1bOP"}),
    [](const auto& info) {
      std::string name = std::string(info.param.term) + "_" + info.param.locale;
      for (char& c : name) {
        if (c == '-' || c == '.') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace talven
