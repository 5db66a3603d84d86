/*
 * Types key sequences into the calculator through a screen harness and checks what the operator
 * keys do to the total, the tape mark and the pending state. RunKeys replays a sequence and reads
 * the frame drawn after each operator key, so the table test compares the intermediate totals as
 * well as the last one. The other two tests look at the calculator's state once the whole sequence
 * has been taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/key_notation.h"
#include "tests/screen_harness.h"

namespace talven::testing {
namespace {

// Exactly 33 characters long, to match the columns 1 to 33 that RunKeys compares with it.
const std::string kFaultMessage = "OverFlow...  Press Enter to quit.";

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? ""
                                    : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsOperator(const std::string& key) {
  return key.size() == 1 && std::string("+-*/^=\r").find(key[0]) != std::string::npos;
}

// The result line and the mark of the newest tape line after each operator
// key; "fault" once the fault screen is up.
struct Observed {
  std::vector<std::string> totals;
  std::vector<std::string> marks;
};

Observed RunKeys(const std::string& notation) {
  const std::vector<std::string> keys = ParseKeys(notation);
  ScreenHarness screen(notation);
  Observed seen;
  const auto& frames = screen.backend().frames();  // frame i: after the i-th key
  // Key i is answered by frame i + 1, because frame 0 shows the screen before any key. The second
  // bound ends the loop when the run stopped drawing before the keys ran out.
  for (std::size_t i = 0; i < keys.size() && i + 1 < frames.size(); ++i) {
    if (!IsOperator(keys[i])) continue;
    const ScreenModel& frame = frames[i + 1];
    // A fault adds an entry to totals but none to marks, so marks is then one shorter.
    if (ModelText(frame, 1, 1, 33) == kFaultMessage) {
      seen.totals.push_back("fault");
      break;
    }
    seen.totals.push_back(Trim(ModelText(frame, 20, 42, 63)));
    seen.marks.push_back(ModelText(frame, 17, 41, 41));
  }
  return seen;
}

struct SequenceCase {
  const char* keys;
  std::vector<std::string> totals;
  std::vector<std::string> marks;  // empty: not checked
};

TEST(OperatorKeysTest, WorkedKeySequences) {
  // An operator key applies the operator already waiting, then waits itself: in 12+3*4= the * key
  // does 12+3 and the = key does 15*4, with no precedence. After = a typed number replaces the
  // total, and with nothing typed the total stays. An entry typed and then erased still counts as
  // typed, so 2+3=4<BS>+ gives 0. Dividing by zero gives 5D+99 for 5, 0 for 0, and a fault for
  // 1D+300.
  const SequenceCase cases[] = {
      {"12+3*4=", {"12", "15", "60"}, {"+", "+", "*"}},
      {"12+3*4=-10<Enter>", {"12", "15", "60", "60", "50"}, {"+", "+", "*", " ", "-"}},
      {"12+3*4=-10<Enter>7+1=", {"12", "15", "60", "60", "50", "7", "8"}, {}},
      {"2+3===", {"2", "5", "5", "5"}, {"+", "+", " ", " "}},
      {"6**2=", {"6", "0", "0"}, {"+", "*", "*"}},
      {"6++2=", {"6", "6", "8"}, {}},
      {"6^^2=", {"6", "1", "1"}, {"+", "^", "^"}},
      {"6//2=", {"6", "6D+99", "3D+99"}, {"+", "/", "/"}},
      {"5/0=", {"5", "5D+99"}, {}},
      {"0/0=", {"0", "0"}, {}},
      {"2+3=4<BS>+", {"2", "5", "0"}, {}},
      {"9^.5=", {"9", "3"}, {}},
      {"5-8=^3=", {"5", "-3", "-3", "-27"}, {}},
      {"5-8=^.5=", {"5", "-3", "-3", "fault"}, {}},
      {"999^999=", {"999", "fault"}, {}},
      {"10^300/0=", {"10", "1D+300", "fault"}, {}},
      {"10H+", {"10"}, {}},  // 10 read as hexadecimal: 16, shown in hexadecimal
      {"10H+H+", {"10", "16"}, {}},
      // An operator key with nothing typed uses 0.
      {"=", {"0"}, {"+"}},
      {"7=", {"7"}, {}},
      {"-5=", {"0", "-5"}, {}},
      {"2+3=4=", {"2", "5", "4"}, {}},
      {"5+3<Space>=", {"5", "3"}, {}},  // Space clears only the total
      {"2+3=<Space>4+", {"2", "5", "4"}, {}},
      {"12*", {"12"}, {"+"}},                       // the mark is the operator applied, not the key
      {"HFFFF+H*0=", {"FFFFFFFF", "-1", "0"}, {}},  // -1 times 0 is negative zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const Observed seen = RunKeys(c.keys);
    EXPECT_EQ(seen.totals, c.totals);
    if (!c.marks.empty()) {
      EXPECT_EQ(seen.marks, c.marks);
    }
  }
}

TEST(OperatorKeysTest, PendingIsTheLastKeyAndTheEntryIsGone) {
  ScreenHarness screen("12+3/");
  EXPECT_EQ(screen.state().pendingOperator, '/');
  EXPECT_TRUE(screen.state().entryText.empty());
  EXPECT_FALSE(screen.state().numberTyped);
  EXPECT_EQ(screen.state().accumulator, 15);
}

TEST(OperatorKeysTest, EntryIsReadInTheModeInForceAtTheOperatorKey) {
  // H pressed after the digits changes how they are read: 12.5H+ takes 12 as hexadecimal, which is
  // 18, and drops the fraction, while H1E3H+ is typed in hexadecimal mode but read as the decimal
  // 1E3.
  const std::pair<const char*, double> cases[] = {
      {"12.5H+", 18}, {"10H+", 16},  {"H1E3H+", 1000},   {"HA5H+", 0},       {"H2BH+", 2},
      {"Hff+", 255},  {"HFF+", 255}, {"H8000+", -32768}, {"H10000+", 65536},
  };
  for (const auto& [keys, total] : cases) {
    SCOPED_TRACE(keys);
    ScreenHarness screen(keys);
    EXPECT_EQ(screen.state().accumulator, total);
  }
}

}  // namespace
}  // namespace talven::testing
