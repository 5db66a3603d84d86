#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "tests/face_golden.h"
#include "tests/help_golden.h"
#include "tests/key_notation.h"
#include "tests/screen_harness.h"

namespace talven::testing {
namespace {

using namespace std::string_literals;

// The first help line is 18 characters long, so columns 1 to 18 of row 1 must hold it exactly.
bool HelpShown(const ScreenHarness& screen) {
  return screen.Text(1, 1, 18) == kHelpLines[0];
}

// Looks at the characters only, so a blank in whatever colour passes; tests that care about the
// colour ask for it separately.
bool HelpAreaBlank(const ScreenHarness& screen) {
  for (int row = 1; row <= 20; ++row) {
    if (screen.Text(row, 1, 37) != std::string(37, ' ')) return false;
  }
  return true;
}

TEST(HelpOverlayTest, ShowsTheKeysLeftOfTheFace) {
  const std::pair<const char*, const char*> cases[] = {
      {"<F1>", ""}, {"<Shift-F1>", ""}, {"<Ctrl-F1>", ""}, {"<Alt-F1>", ""}, {"12+3<F1>", "12+3"}};
  for (const auto& [keys, withoutHelp] : cases) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(keys);
    ScreenHarness baseline(withoutHelp);
    ASSERT_FALSE(screen.ended());
    for (int row = 1; row <= 20; ++row) {
      // There are 17 help lines but 20 rows to cover. Rows 18 to 20 are expected as spaces, and
      // shorter lines are padded to 37, so anything left of the screen beneath would fail the
      // comparison.
      std::string expected(row <= 17 ? kHelpLines[row - 1] : "");
      expected.resize(37, ' ');
      EXPECT_EQ(screen.Text(row, 1, 37), expected) << "row " << row;
      EXPECT_EQ(screen.Colours(row, 1, 37), "7/0x37") << "row " << row;
    }
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(screen.Text(row, 38, 80), baseline.Text(row, 38, 80)) << "row " << row;
      EXPECT_EQ(screen.Colours(row, 38, 80), baseline.Colours(row, 38, 80)) << "row " << row;
    }
  }
}

TEST(HelpOverlayTest, TheClosingKeyIsSwallowed) {
  // Outside the help each of these keys has a visible effect: a digit enters, Q and Esc quit, +
  // runs an operator and H switches the mode. The checks below look for each of those effects.
  for (const char* keys : {"<F1>5", "<F1>Q", "<F1><Esc>", "<F1>+", "<F1>H"}) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(keys);
    EXPECT_FALSE(screen.ended());
    EXPECT_TRUE(HelpAreaBlank(screen));
    EXPECT_TRUE(screen.state().entryText.empty());
    EXPECT_FALSE(screen.state().hexMode);
    EXPECT_EQ(screen.Text(17, 41, 41), " ") << "no operator key ran";
  }
}

TEST(HelpOverlayTest, LaterWritesComeOutYellowOnBlueUntilH) {
  ScreenHarness screen("<F1>x5");
  EXPECT_EQ(screen.Text(18, 62, 63), " 5");
  EXPECT_EQ(screen.Colours(18, 42, 63), "14/1x22");
  EXPECT_EQ(screen.Colours(1, 1, 37), "7/0x37") << "blanked in light grey on black";

  // H brings back 10 on 1 for the writes after it: the 6 that + moves up to row 17, with its mark
  // in column 41, and the total in row 20.
  ScreenHarness afterH("<F1>x5H6+");
  EXPECT_EQ(afterH.Colours(17, 41, 63), "10/1x23");
  EXPECT_EQ(afterH.Colours(20, 42, 63), "10/1x22");
}

TEST(HelpOverlayTest, PressesWhileShownGiveExactlyOneReopening) {
  // The first F1 opens the help; the two pressed while it is up do not close it but together ask
  // for one more showing. So 5 closes the first help, 6 closes the second, and 7 is the first key
  // to reach the entry.
  ScreenHarness reopened("<F1><F1><F1>5");
  EXPECT_TRUE(HelpShown(reopened)) << "shown again after the first closes";

  ScreenHarness closed("<F1><F1><F1>56");
  EXPECT_TRUE(HelpAreaBlank(closed));
  EXPECT_TRUE(closed.state().entryText.empty());

  ScreenHarness typed("<F1><F1><F1>567");
  EXPECT_EQ(typed.state().entryText, "7");
}

// Keys that arrive with F1 in one read (tmux sends them so, and so does a
// slow link) are taken in the order they were pressed: those before F1 are
// handled before the help opens, and the first one after it closes it.
TEST(HelpOverlayTest, KeysTypedBeforeF1AreHandledBeforeTheHelpOpens) {
  ScreenHarness screen;
  screen.backend().TypeAtOnce(ParseKeys("12+<F1>"));
  screen.Run();
  EXPECT_EQ(screen.Text(1, 1, 18), "   Valid keys are:") << "the help is open\n" << screen.Dump();
  EXPECT_EQ(screen.state().accumulator, 12);
  EXPECT_EQ(screen.state().pendingOperator, '+');

  ScreenHarness closed;
  closed.backend().TypeAtOnce(ParseKeys("12+<F1>3="));
  closed.Run();
  EXPECT_TRUE(HelpAreaBlank(closed));
  EXPECT_EQ(closed.state().accumulator, 12) << "the 3 closed the help, the = totalled";
  EXPECT_EQ(closed.console().model(), ScreenHarness("12+<F1>3=").console().model())
      << "the same as typed one by one";
}

TEST(HelpOverlayTest, F1DuringTheFaultScreenIsIgnored) {
  ScreenHarness screen("999^999=<F1><F1>");
  EXPECT_FALSE(screen.ended()) << "F1 does not end the wait";
  EXPECT_EQ(screen.Text(1, 1, 33), "OverFlow...  Press Enter to quit.");
  EXPECT_NE(screen.Text(3, 1, 25), "Q or ESC    - Quit TALVEN");

  ScreenHarness ended("999^999=<F1>x");
  EXPECT_TRUE(ended.ended());
}

// An F1 (and a key to close the help) arriving during any console operation,
// across the start-up and an operator key, leaves the same screen and state as
// a run without it; only what is written after the help comes out in 14 on 1.
// The first two reads come before the trap is on, when F1 is an ignored key.
TEST(HelpOverlayTest, InterruptionAtAnyStepChangesNothingButColours) {
  const char* const sequences[] = {"12+", "7*3=", "H1f+"};
  for (const char* keys : sequences) {
    ScreenHarness baseline(keys);
    const int reads = baseline.backend().reads();
    // The baseline's read count gives the places to interrupt: a fresh harness gets its F1 at read
    // 1, the next at read 2, and so on to the last.
    for (int n = 1; n <= reads; ++n) {
      SCOPED_TRACE(std::string(keys) + " F1 at read " + std::to_string(n));
      ScreenHarness screen;
      // An extended key is a NUL and its code, and ';' is 59, the code of F1. Without the s suffix
      // the literal would end at its NUL and the key would be empty.
      screen.backend().DeliverAtRead(n, "\0;"s);
      screen.backend().DeliverAtRead(n, "x");
      screen.backend().TypeEach(ParseKeys(keys));
      screen.Run();
      EXPECT_EQ(screen.state().accumulator, baseline.state().accumulator);
      EXPECT_EQ(screen.state().pendingOperator, baseline.state().pendingOperator);
      EXPECT_EQ(screen.state().entryText, baseline.state().entryText);
      EXPECT_EQ(screen.state().hexMode, baseline.state().hexMode);
      EXPECT_EQ(screen.state().tapeLines, baseline.state().tapeLines);
      for (int row = 1; row <= 25; ++row) {
        ASSERT_EQ(screen.Row(row), baseline.Row(row)) << "row " << row << "\n" << screen.Dump();
        for (int column = 1; column <= 80; ++column) {
          const Cell& got = screen.console().model()[CellIndex(row, column)];
          const Cell& want = baseline.console().model()[CellIndex(row, column)];
          // Written after the help, in the colours it leaves (a clear included).
          const bool recoloured =
              got.code == want.code && got.foreground == 14 && got.background == 1;
          // A cell that should be 10 on 1 may come out as 14 on 1 with the same character; another
          // character or another colour fails.
          ASSERT_TRUE(got == want || recoloured) << "row " << row << " column " << column;
        }
      }
    }
  }
}

// The in-memory console in a window that may be too small to show it: the
// i-th key typed arrives while the screen is seen or not, as `seen` says.
// With `growsAfterEachKey` the window grows to fit just after each key, and
// the program learns of it in the read that brings the key, as a terminal's
// resize is handled after the keys read with it.
class WindowBackend : public MemoryBackend {
 public:
  WindowBackend(std::vector<bool> seen, bool growsAfterEachKey)
      : seen_(std::move(seen)), growsAfterEachKey_(growsAfterEachKey) {}
  bool ScreenVisible() const override { return visible_; }
  void ReadKeys(std::deque<std::string>& keys) override {
    const std::size_t before = keys.size();
    MemoryBackend::ReadKeys(keys);
    if (growsAfterEachKey_ && keys.size() > before) visible_ = true;
  }
  void WaitForInput() override {
    MemoryBackend::WaitForInput();
    // Each wait hands over the next key.
    const auto key = static_cast<std::size_t>(waits()) - 1;
    visible_ = key < seen_.size() ? seen_[key] : true;
  }

 private:
  std::vector<bool> seen_;
  bool growsAfterEachKey_;
  bool visible_ = true;
};

// F1 unseen opens nothing; a key typed unseen at an open help closes it and
// is the calculator's, also when the window grew to fit right after it. Each
// run ends like the one typed in a window seen.
TEST(HelpOverlayTest, NoHelpWhileTheScreenCannotBeSeen) {
  struct Case {
    const char* keys;
    std::vector<bool> seen;  // for each key
    const char* asIfSeen;
  };
  const Case cases[] = {
      {"1<F1>2", {true, false, true}, "12"}, {"1<F1>2", {true, false, false}, "12"},
      {"<F1>5", {true, false}, "<F1>x5"},    {"<F1>56", {true, false, true}, "<F1>x56"},
      {"<F1>Q", {true, false}, "<F1>xQ"},    {"<F1>5", {true, true}, "<F1>5"},
  };
  for (const bool grows : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.keys) + (grows ? ", the window growing after each key" : ""));
      WindowBackend backend(c.seen, grows);
      backend.TypeEach(ParseKeys(c.keys));
      ConsoleSurface console(backend, RaiseInvalidArgument);
      CalcState state;
      bool ended = true;
      try {
        RunCalculator(state, console);
      } catch (const ScriptExhausted&) {
        ended = false;
      }
      ScreenHarness expected(c.asIfSeen);
      EXPECT_EQ(ended, expected.ended());
      EXPECT_EQ(state.entryText, expected.state().entryText);
      EXPECT_EQ(console.model(), expected.console().model());
    }
  }
}

}  // namespace
}  // namespace talven::testing
