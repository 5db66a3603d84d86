// The real program in a pseudo-terminal, fed the bytes each terminal family
// really sends for each key, and the end-to-end paths of numbers, the help
// and the fault screen.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/help_golden.h"
#include "tests/pty_harness.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

using std::chrono::milliseconds;

// Test names allow only letters, digits and underscores.
std::string NameOf(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    if (c == '-' || c == '.') c = '_';
  }
  return name;
}

// --- What the screen should show -------------------------------------------

// The entry and result lines: 22 columns, right-aligned, from column 42.
std::string Field(std::string_view text) {
  return std::string(22 - text.size(), ' ') + std::string(text);
}

// Byte offset of a 1-based cell in a UTF-8 row.
std::size_t OffsetOfCell(std::string_view row, int column) {
  std::size_t at = 0;
  for (int cell = 1; cell < column && at < row.size(); ++cell) {
    do {
      ++at;
    } while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
  }
  return at;
}

struct Change {
  int row;
  int column;
  std::string text;  // ASCII
};

// The face at start with some cells rewritten.
std::vector<std::string> FaceWith(const std::vector<Change>& changes = {}) {
  std::vector<std::string> rows = FaceRows();
  for (const Change& change : changes) {
    std::string& row = rows[change.row - 1];
    const std::size_t from = OffsetOfCell(row, change.column);
    const std::size_t to = OffsetOfCell(row, change.column + static_cast<int>(change.text.size()));
    row.replace(from, to - from, change.text);
  }
  return rows;
}

const Change kHexIndicator{1, 48, "  Hex  "};

std::vector<Change> Help() {
  std::vector<Change> changes;
  for (int row = 1; row <= 17; ++row) {
    std::string line(testing::kHelpLines[row - 1]);
    line.resize(37, ' ');
    changes.push_back({row, 1, line});
  }
  return changes;
}

// The help in its area, whatever the face shows beside it.
::testing::AssertionResult ShowsHelp(PtyHarness& pty) {
  const std::vector<Change> help = Help();
  const auto shown = [&] {
    return std::all_of(help.begin(), help.end(), [&](const Change& line) {
      return pty.Text(line.row, line.column, 37) == line.text;
    });
  };
  if (pty.WaitFor(shown)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no help shown\n" << pty.Screen();
}

// "14/1": a cell's colours in PC numbering.
std::string ColoursAt(const PtyHarness& pty, int row, int column) {
  const CellColours colours = pty.Colours(row, column);
  return std::to_string(colours.PcForeground()) + "/" + std::to_string(colours.PcBackground());
}

// --- The key matrix ----------------------------------------------------------

enum class Effect {
  kQuits,    // ends with status 0 and gives the terminal back
  kEntry,    // the entry line then shows `shows`
  kResult,   // the result line then shows `shows`
  kIgnored,  // changes nothing, in hexadecimal mode where stray letters would be digits
  kHelp,     // opens the help; `shows` is the key that closes it, and is swallowed
};

struct KeyCase {
  const char* name;
  std::string_view bytes;  // in one write
  Effect effect;
  std::string_view before = {};  // typed first, and on the entry line before `bytes`
  std::string_view shows = {};
};

const std::vector<KeyCase> kEveryTerminal = {
    {"Esc", "\x1b", Effect::kQuits},  // alone: Esc once nothing follows it
    {"BackspaceDel", "\x7f", Effect::kEntry, "12", "1"},
    {"BackspaceCtrlH", "\b", Effect::kEntry, "12", "1"},
    {"EnterCr", "\r", Effect::kResult, "7", " 7"},
    {"EnterLf", "\n", Effect::kResult, "7", " 7"},
    {"KeypadEnter", "\x1bOM", Effect::kResult, "7", " 7"},
    {"KeypadDigitsApplication",
     "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy\x1bOn", Effect::kEntry, "",
     "0123456789."},
    {"KeypadDigitsNumeric", "0123456789.", Effect::kEntry, "", "0123456789."},
    {"PlainSessionCr", "12+3*4\r", Effect::kResult, "", " 60"},
    // tmux sends keypad Enter as LF.
    {"PlainSessionLf", "8-2/3\n", Effect::kResult, "", " 2"},
    {"AltQ", "\x1bq", Effect::kIgnored},
    {"AltShiftQ", "\x1bQ", Effect::kIgnored},
    {"AltH", "\x1bh", Effect::kIgnored},
    {"ArrowsNormal", "\x1b[A\x1b[B\x1b[C\x1b[D", Effect::kIgnored},
    {"ArrowsApplication", "\x1bOA\x1bOB\x1bOC\x1bOD", Effect::kIgnored},
};

// Keypad operators in application mode, VT100 layout: + k, - m, * j, / o.
const std::vector<KeyCase> kVt100Keypad = {
    {"KeypadAddMultiply", "\x1bOq\x1bOr\x1bOk\x1bOs\x1bOj\x1bOt\x1bOM", Effect::kResult, "", " 60"},
    {"KeypadSubtractDivide", "\x1bOx\x1bOm\x1bOr\x1bOo\x1bOs\x1bOM", Effect::kResult, "", " 2"},
};

// The Linux console and PuTTY put the PC keypad on the VT100 keys: + is the
// comma key (l), and / * - are PF2-PF4 (Q R S), xterm's F2-F4.
const std::vector<KeyCase> kPcKeypad = {
    {"KeypadAddMultiply", "\x1bOq\x1bOr\x1bOl\x1bOs\x1bOR\x1bOt\x1bOM", Effect::kResult, "", " 60"},
    {"KeypadSubtractDivide", "\x1bOx\x1bOS\x1bOr\x1bOQ\x1bOs\x1bOM", Effect::kResult, "", " 2"},
};

// xterm, VTE, tmux, and screen passing on what the outer terminal sends.
const std::vector<KeyCase> kXtermKeys = {
    // xterm's default Alt sets the eighth bit, which a UTF-8 xterm sends as "ñ".
    {"AltQEightBit", "\xc3\xb1", Effect::kIgnored},
    {"F2", "\x1bOQ", Effect::kIgnored},
    {"F1", "\x1bOP", Effect::kHelp, "", "q"},
    {"ShiftF1", "\x1b[1;2P", Effect::kHelp, "", "5"},
    {"CtrlF1", "\x1b[1;5P", Effect::kHelp, "", "5"},
    {"AltF1", "\x1b[1;3P", Effect::kHelp, "", "5"},
    {"CtrlShiftF1", "\x1b[1;6P", Effect::kHelp, "", "5"},
    {"AltShiftF1", "\x1b[1;4P", Effect::kHelp, "", "5"},
    {"CtrlAltF1", "\x1b[1;7P", Effect::kHelp, "", "5"},
    {"CtrlAltShiftF1", "\x1b[1;8P", Effect::kHelp, "", "5"},
};

// Terminals that run with TERM=xterm-256color but keep F1's ESC O form with a
// modifier: Konsole puts it right after ESC O, old VTE after a 1.
const std::vector<KeyCase> kSs3ModifiedF1 = {
    {"KonsoleShiftF1", "\x1bO2P", Effect::kHelp, "", "5"},
    {"KonsoleCtrlF1", "\x1bO5P", Effect::kHelp, "", "5"},
    {"KonsoleAltF1", "\x1bO3P", Effect::kHelp, "", "5"},
    {"KonsoleCtrlShiftF1", "\x1bO6P", Effect::kHelp, "", "q"},
    {"OldVteShiftF1", "\x1bO1;2P", Effect::kHelp, "", "5"},
};

const std::vector<KeyCase> kRxvtKeys = {
    {"F2", "\x1b[12~", Effect::kIgnored},
    {"ShiftArrows", "\x1b[a\x1b[b\x1b[c\x1b[d", Effect::kIgnored},
    {"CtrlArrows", "\x1bOa\x1bOb\x1bOc\x1bOd", Effect::kIgnored},
    {"F1", "\x1b[11~", Effect::kHelp, "", "q"},
    {"CtrlF1", "\x1b[11^", Effect::kHelp, "", "5"},
    // Ctrl+Shift+F1: the same bytes as Ctrl+F11, taken as F1.
    {"CtrlShiftF1", "\x1b[23^", Effect::kHelp, "", "5"},
    // Alt as an ESC prefix on the whole sequence.
    {"AltF1", "\x1b\x1b[11~", Effect::kHelp, "", "5"},
};

const std::vector<KeyCase> kLinuxKeys = {
    {"F2", "\x1b[[B", Effect::kIgnored},
    {"F1", "\x1b[[A", Effect::kHelp, "", "q"},
    // Shift+F1 under the usual kbd keymaps: F13.
    {"ShiftF1", "\x1b[25~", Effect::kHelp, "", "5"},
};

const std::vector<KeyCase> kPuttyKeys = {
    {"F2", "\x1b[12~", Effect::kIgnored},
    {"F1", "\x1b[11~", Effect::kHelp, "", "q"},
    {"AltF1", "\x1b\x1b[11~", Effect::kHelp, "", "5"},
};

struct TermKeyCase {
  std::string term;
  KeyCase key;
  friend void PrintTo(const TermKeyCase& c, std::ostream* os) {
    *os << c.term << " " << c.key.name;
  }
};

std::vector<TermKeyCase> KeyMatrix() {
  const std::pair<const char*, std::vector<const std::vector<KeyCase>*>> terminals[] = {
      {"xterm-256color", {&kVt100Keypad, &kXtermKeys, &kSs3ModifiedF1}},
      {"xterm", {&kVt100Keypad, &kXtermKeys}},
      {"screen-256color", {&kVt100Keypad, &kXtermKeys}},
      {"tmux-256color", {&kVt100Keypad, &kXtermKeys}},
      {"rxvt-unicode-256color", {&kVt100Keypad, &kRxvtKeys}},
      {"linux", {&kPcKeypad, &kLinuxKeys}},
      {"putty", {&kPcKeypad, &kPuttyKeys}},
  };
  std::vector<TermKeyCase> cases;
  for (const auto& [term, families] : terminals) {
    for (const KeyCase& key : kEveryTerminal) cases.push_back({term, key});
    for (const auto* family : families) {
      for (const KeyCase& key : *family) cases.push_back({term, key});
    }
  }
  return cases;
}

class TerminalKeyTest : public ::testing::TestWithParam<TermKeyCase> {};

TEST_P(TerminalKeyTest, HasItsEffect) {
  const std::string& term = GetParam().term;
  const KeyCase& key = GetParam().key;
  ASSERT_TRUE(TerminfoInstalled(term)) << "no terminfo entry for " << term;
  PtyHarness pty(TestOptions(term));
  ASSERT_TRUE(pty.WaitForRows(1, FaceWith()));
  if (!key.before.empty()) {
    pty.Send(key.before);
    ASSERT_TRUE(pty.WaitForText(18, 42, Field(key.before)));
  }
  switch (key.effect) {
    case Effect::kQuits:
      ASSERT_TRUE(QuitsCleanly(pty, key.bytes));
      break;
    case Effect::kEntry:
      pty.Send(key.bytes);
      EXPECT_TRUE(pty.WaitForText(18, 42, Field(key.shows)));
      break;
    case Effect::kResult:
      pty.Send(key.bytes);
      EXPECT_TRUE(pty.WaitForText(20, 42, Field(key.shows)));
      break;
    case Effect::kIgnored:
      // Then H and 1: a quit, a mode flip or a stray character would all
      // leave another picture than Decimal with 1 typed.
      pty.Send("h");
      ASSERT_TRUE(pty.WaitForRows(1, FaceWith({kHexIndicator})));
      pty.Send(key.bytes);
      pty.Send("h1");
      EXPECT_TRUE(pty.WaitForRows(1, FaceWith({{18, 42, Field("1")}})));
      break;
    case Effect::kHelp:
      pty.Send(key.bytes);
      ASSERT_TRUE(ShowsHelp(pty));
      // The closing key is swallowed: neither typed nor quitting.
      pty.Send(key.shows);
      pty.Send("7");
      ASSERT_TRUE(pty.WaitForRows(1, FaceWith({{18, 42, Field("7")}})));
      EXPECT_EQ(ColoursAt(pty, 18, 63), "14/1") << "written after the help: yellow on blue";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeyTest, ::testing::ValuesIn(KeyMatrix()),
                         [](const auto& info) {
                           return NameOf(info.param.term) + "_" + info.param.key.name;
                         });

// --- Esc timing ----------------------------------------------------------------

// Ten times the program's own Esc delay, for a busy machine, and half
// ncurses' default of a second, which would make Esc feel broken.
constexpr milliseconds kPrompt{500};

TEST(EscapeTimingTest, LoneEscQuitsPromptly) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(pty.WaitForRows(1, FaceWith()));
  pty.Send("\x1b");
  const auto status = pty.WaitForExit(kPrompt);
  ASSERT_TRUE(status.has_value()) << "still running " << kPrompt.count() << " ms after Esc";
  EXPECT_EQ(*status, ExitStatus(0)) << DescribeStatus(*status);
  EXPECT_TRUE(LeftTerminalAsFound(pty));
}

struct SplitCase {
  const char* name;
  std::string_view first;
  std::string_view second;  // 15 ms later
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitSequenceTest : public ::testing::TestWithParam<SplitCase> {};

// A slow link may cut a sequence between writes; a short gap must not turn
// its ESC into the Esc key.
TEST_P(SplitSequenceTest, ArrivesAsOneKey) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(pty.WaitForRows(1, FaceWith()));
  pty.Send(GetParam().first);
  pty.Pause(milliseconds(15));
  pty.Send(GetParam().second);
  ASSERT_TRUE(ShowsHelp(pty));
  pty.Send("57");
  EXPECT_TRUE(pty.WaitForRows(1, FaceWith({{18, 42, Field("7")}})));
}

INSTANTIATE_TEST_SUITE_P(Keys, SplitSequenceTest,
                         ::testing::Values(SplitCase{"AfterEsc", "\x1b", "OP"},
                                           SplitCase{"InsideParameters", "\x1b[1", ";5P"},
                                           SplitCase{"AfterAltPrefix", "\x1b\x1b", "[11~"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Numbers ---------------------------------------------------------------------

struct NumberCase {
  const char* name;
  std::string_view keys;
  std::vector<Change> shown;  // on the face, which is otherwise as at start
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, ShowsOnTheFace) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(pty.WaitForRows(1, FaceWith()));
  pty.Send(GetParam().keys);
  EXPECT_TRUE(pty.WaitForRows(1, FaceWith(GetParam().shown)));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NumberTest,
    ::testing::Values(
        NumberCase{"EntryWithPoint", "12.5", {{18, 42, Field("12.5")}}},
        NumberCase{
            "TotalWithPoint", "12.5+", {{17, 41, "+" + Field("12.5")}, {20, 42, Field(" 12.5")}}},
        NumberCase{"HexTotal",
                   "Hff+",
                   {kHexIndicator, {17, 41, "+" + Field("ff")}, {20, 42, Field("FF")}}},
        NumberCase{"NegativeTotal",
                   "5-8=",
                   {{16, 41, "+" + Field("5")}, {17, 41, "-" + Field("8")}, {20, 42, Field("-3")}}},
        // "*" applies the pending "=": its tape line is blank, "=" included.
        NumberCase{"TapeAfterTotal",
                   "12+3=*",
                   {{15, 41, "+" + Field("12")},
                    {16, 41, "+" + Field("3")},
                    {17, 41, std::string(23, ' ')},
                    {20, 42, Field(" 15")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The fault screen ------------------------------------------------------------

constexpr std::string_view kFaultMessage = "OverFlow...  Press Enter to quit.";

class FaultTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultTest, ShowsTheMessageOverTheFaceAndEndsOnAnyKeyButF1) {
  ASSERT_TRUE(TerminfoInstalled(GetParam())) << "no terminfo entry for " << GetParam();
  PtyHarness pty(TestOptions(GetParam()));
  ASSERT_TRUE(pty.WaitForRows(1, FaceWith()));
  pty.Send("999^999=");
  // The fault comes inside "=": the second 999 stays on the entry line.
  const std::vector<std::string> expected = FaceWith({{1, 1, std::string(kFaultMessage)},
                                                      {17, 41, "+" + Field("999")},
                                                      {18, 42, Field("999")},
                                                      {20, 42, Field(" 999")}});
  ASSERT_TRUE(pty.WaitForRows(1, expected));
  for (int column = 1; column <= static_cast<int>(kFaultMessage.size()); ++column) {
    ASSERT_EQ(ColoursAt(pty, 1, column), "15/4") << "column " << column << ": white on red";
  }
  EXPECT_EQ(ColoursAt(pty, 1, 34), "7/0");

  // F1 neither opens the help nor ends the wait. Nothing shows either way, so
  // wait until the program has dealt with it and sleeps again.
  pty.Send("\x1bOP");
  ASSERT_TRUE(pty.WaitUntilIdle()) << "not back to waiting after F1\n" << pty.Screen();
  EXPECT_TRUE(pty.WaitForRows(1, expected, milliseconds(0)));

  ASSERT_TRUE(QuitsCleanly(pty, "x"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, FaultTest, ::testing::Values("xterm-256color", "linux"),
                         [](const auto& info) { return NameOf(info.param); });

// --- Colours after the help ------------------------------------------------------

class HelpColoursTest : public ::testing::TestWithParam<const char*> {};

// The help leaves yellow on blue set; H sets light green on blue again.
TEST_P(HelpColoursTest, EntryIsYellowAfterTheHelpAndGreenAfterH) {
  ASSERT_TRUE(TerminfoInstalled(GetParam())) << "no terminfo entry for " << GetParam();
  PtyHarness pty(TestOptions(GetParam()));
  ASSERT_TRUE(pty.WaitForRows(1, FaceWith()));
  pty.Send("1");
  ASSERT_TRUE(pty.WaitForText(18, 42, Field("1")));
  EXPECT_EQ(ColoursAt(pty, 18, 63), "10/1");
  pty.Send("\x1bOP");
  ASSERT_TRUE(ShowsHelp(pty));
  pty.Send("52");
  ASSERT_TRUE(pty.WaitForRows(1, FaceWith({{18, 42, Field("12")}})));
  EXPECT_EQ(ColoursAt(pty, 18, 62), "14/1");
  EXPECT_EQ(ColoursAt(pty, 18, 63), "14/1");
  pty.Send("h3");
  ASSERT_TRUE(pty.WaitForText(18, 42, Field("123")));
  EXPECT_EQ(ColoursAt(pty, 18, 61), "10/1");
  EXPECT_EQ(ColoursAt(pty, 18, 63), "10/1");
}

INSTANTIATE_TEST_SUITE_P(Terminals, HelpColoursTest, ::testing::Values("xterm-256color", "xterm"),
                         [](const auto& info) { return NameOf(info.param); });

// Keys read together with F1 (tmux sends a burst so, and so does a slow
// link) are handled before the help opens, in the order they were typed;
// the first key after F1 closes it.
TEST(HelpOrderTest, KeysReadWithF1AreHandledBeforeTheHelpOpens) {
  PtyHarness pty(TestOptions("tmux-256color"));
  ASSERT_TRUE(EventuallyShows(pty, ModelAfter("")));
  pty.Send("12+\x1bOP");
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("12+<F1>")));
  pty.Send("x3=");
  EXPECT_TRUE(EventuallyShows(pty, ModelAfter("12+<F1>x3=")));
}

// --- Resizing --------------------------------------------------------------------

// Keys typed while the terminal is too small still count, and growing back
// draws the whole face from what the calculator holds.
TEST(ResizeKeysTest, KeysTypedWhileTooSmallShowOnceTheFaceIsBack) {
  PtyHarness pty(TestOptions("xterm-256color"));
  ASSERT_TRUE(pty.WaitForRows(1, FaceWith()));
  pty.Resize(23, 64);
  ASSERT_TRUE(pty.WaitForRows(1, SizeNoticeRows(23, 64)));
  pty.Send("12+");
  ASSERT_TRUE(pty.WaitUntilIdle());
  EXPECT_TRUE(pty.WaitForRows(1, SizeNoticeRows(23, 64), milliseconds(0)));
  pty.Resize(25, 80);
  EXPECT_TRUE(pty.WaitForRows(1, FaceWith({{17, 41, "+" + Field("12")}, {20, 42, Field(" 12")}})));
}

// --- Without a UTF-8 locale --------------------------------------------------------

std::vector<std::string> AsLineDrawing(std::vector<std::string> rows) {
  for (std::string& row : rows) row = talven::AsLineDrawing(row);
  return rows;
}

class PlainLocaleKeysTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlainLocaleKeysTest, NumbersAndHelpStayAlignedAndAscii) {
  PtyHarness pty(TestOptions(GetParam(), "C"));
  ASSERT_TRUE(pty.WaitForRows(1, AsLineDrawing(FaceWith())));
  std::vector<Change> shown = {
      {17, 41, "+" + Field("12")}, {18, 42, Field("3.5")}, {20, 42, Field(" 12")}};
  pty.Send("12+3.5");
  ASSERT_TRUE(pty.WaitForRows(1, AsLineDrawing(FaceWith(shown))));
  const std::vector<Change> help = Help();
  shown.insert(shown.end(), help.begin(), help.end());
  pty.Send("\x1bOP");
  ASSERT_TRUE(pty.WaitForRows(1, AsLineDrawing(FaceWith(shown))));
  const std::string& output = pty.Output();
  const auto high = std::find_if(output.begin(), output.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  EXPECT_EQ(high, output.end()) << "byte " << (high - output.begin()) << " of " << output.size();
}

INSTANTIATE_TEST_SUITE_P(Terminals, PlainLocaleKeysTest,
                         ::testing::Values("xterm-256color", "linux"),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace talven
