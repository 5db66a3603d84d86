// The real program in windows of every size: the calculator wherever rows
// 1-23 and columns 1-65 fit, centred where there is more room, and the size
// notice where they do not, with the keys still acting and F1 opening no
// help that nobody could see.
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "tests/pty_harness.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

constexpr std::string_view kF1 = "\x1bOP";  // as xterm sends it

PtyOptions Options(int rows, int columns) {
  PtyOptions options = TestOptions();
  options.rows = rows;
  options.columns = columns;
  return options;
}

// Where the model's first row or column stands: in the middle of a larger
// window, at the top or left of a smaller one.
int Offset(int cells, int modelCells) {
  return std::max(0, (cells - modelCells) / 2);
}

struct WindowCase {
  const char* name;
  int rows;
  int columns;
  bool fits;
  friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

class WindowSizeTest : public ::testing::TestWithParam<WindowCase> {};

// Where it fits: the model's top left (centred in a direction with room to
// spare), the cursor resting at the end of the entry field, F1 opening the
// help. Too small: the notice, and every key but F1 acting unseen, none lost
// to a help nobody sees (which would leave the later figures yellow); the
// notice is not sent again, a window grown to fit shows what the keys made.
// Either way, Q quits.
TEST_P(WindowSizeTest, ShowsTheCalculatorOrTheNotice) {
  const WindowCase& c = GetParam();
  PtyHarness pty(Options(c.rows, c.columns));
  if (c.fits) {
    ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
    ASSERT_TRUE(pty.WaitUntilIdle());
    EXPECT_EQ(pty.Cursor(),
              std::make_pair(18 + Offset(c.rows, kRows), 63 + Offset(c.columns, kColumns)));
    pty.Send("12+");
    ASSERT_TRUE(pty.WaitUntilIdle());
    pty.Send(kF1);
    EXPECT_TRUE(EventuallyShows(pty, ModelAfter("1 2 + <F1>")));
    pty.Send("x");
    EXPECT_TRUE(EventuallyShows(pty, ModelAfter("1 2 + <F1> x")));
  } else {
    ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(c.rows, c.columns)));
    ASSERT_TRUE(pty.WaitUntilIdle());
    const std::size_t before = pty.BytesWritten();
    // One at a time: a key already waiting would close even a help one could see.
    for (const std::string_view keys : {std::string_view("12+"), kF1, std::string_view("3=")}) {
      pty.Send(keys);
      ASSERT_TRUE(pty.WaitUntilIdle());
    }
    EXPECT_EQ(pty.BytesWritten(), before) << "the notice is not sent again";
    pty.Resize(kRows, kColumns);
    EXPECT_TRUE(EventuallyShows(pty, ModelAfter("1 2 + 3 =")));
    pty.Resize(c.rows, c.columns);
    ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(c.rows, c.columns)));
  }
  pty.Send("Q");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizeTest,
                         ::testing::Values(WindowCase{"Columns80Rows24", 24, 80, true},
                                           WindowCase{"Columns65Rows23", 23, 65, true},
                                           WindowCase{"Columns64Rows23", 23, 64, false},
                                           WindowCase{"Columns65Rows22", 22, 65, false},
                                           WindowCase{"Columns100Rows24", 24, 100, true},
                                           WindowCase{"Columns80Rows30", 30, 80, true},
                                           WindowCase{"Columns64Rows30", 30, 64, false},
                                           WindowCase{"Columns120Rows20", 20, 120, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Across the limit and back: the help open when the window shrank is still
// open when it fits again, until a key typed at the notice closes it and
// acts; the figures and the colours are kept, every cell is painted again
// over whatever was written meanwhile, and F1 opens the help again.
TEST(WindowResizeTest, TheStateOutlivesTheNotice) {
  PtyHarness pty(Options(kRows, kColumns));
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Send("12+");
  ASSERT_TRUE(pty.WaitUntilIdle());
  pty.Send(kF1);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("1 2 + <F1>")));
  pty.Resize(23, 64);
  ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(23, 64)));
  pty.Resize(24, 80);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("1 2 + <F1>")));
  pty.Resize(22, 90);
  ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(22, 90)));
  pty.Send("3");
  ASSERT_TRUE(pty.WaitUntilIdle());
  pty.WriteFromOutside("\x1b[1;1H\x1b[41mnoise\x1b[12;40Hmore noise\x1b[0m");
  pty.Resize(30, 100);
  // The help closed, and the 3 typed.
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("1 2 + <F1> x 3")));
  pty.Send(kF1);
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("1 2 + <F1> x 3 <F1>")));
  pty.Send("xq");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
}

// A key typed at the notice and a window grown to fit right after it reach
// the program together (it is held stopped meanwhile): the key still meets a
// help nobody saw, so it closes that help and acts, as one read before the
// resize does.
TEST(WindowResizeTest, AKeyKeepsItsMeaningThroughAResizeAfterIt) {
  PtyHarness pty(Options(kRows, kColumns));
  pty.Send(kF1);
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("<F1>")));
  pty.Resize(22, 90);
  ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(22, 90)));
  ASSERT_TRUE(pty.WaitUntilIdle());
  pty.Kill(SIGSTOP);
  ASSERT_TRUE(pty.WaitUntilStopped());
  pty.Send("3");
  pty.Resize(30, 100);
  pty.Kill(SIGCONT);
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("<F1> x 3")));
  pty.Send("Q");
  EXPECT_TRUE(EndsWith(pty, ExitStatus(0)));
}

}  // namespace
}  // namespace talven
