// The calculator's rules without a screen: the key table, and what a run of
// keys does to the state and which operator steps it makes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calc/fault.h"
#include "calc/key_rules.h"
#include "console/keys.h"
#include "tests/key_notation.h"

namespace talven::testing {
namespace {

TEST(KeyRulesTest, EachKeyFallsInItsRowOfTheTable) {
  struct Case {
    std::string key;
    bool hexMode;
    KeyRow row;
  };
  const Case cases[] = {
      {"\x1b", false, KeyRow::kQuit},
      {"q", false, KeyRow::kQuit},
      {"Q", true, KeyRow::kQuit},
      {"h", false, KeyRow::kMode},
      {"H", true, KeyRow::kMode},
      {" ", false, KeyRow::kClear},
      {"0", false, KeyRow::kEntry},
      {"9", false, KeyRow::kEntry},
      {".", false, KeyRow::kEntry},
      {"a", false, KeyRow::kIgnored},
      {"a", true, KeyRow::kEntry},
      {"F", true, KeyRow::kEntry},
      {"g", true, KeyRow::kIgnored},
      {"+", false, KeyRow::kOperator},
      {"^", false, KeyRow::kOperator},
      {"=", false, KeyRow::kOperator},
      {"\r", false, KeyRow::kOperator},
      {"\b", false, KeyRow::kBackspace},
      {"\x03", false, KeyRow::kIgnored},
      {",", false, KeyRow::kIgnored},
      {{'\0', '5'}, false, KeyRow::kIgnored},  // an extended key is no digit
      // Nor is pasted text any key: only the paste grammar reads it.
      {PastedText("5", true), false, KeyRow::kIgnored},
      {PastedText("q\n", false), false, KeyRow::kIgnored},
      {PastedText("a", true), true, KeyRow::kIgnored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.key) + (c.hexMode ? " in hex" : ""));
    EXPECT_EQ(MatchKey(c.key, c.hexMode), c.row);
  }
}

// Runs keys through the rules as the key loop would, and notes each
// operator step as "<applied><entry>", with "T" after a total.
struct RulesRun {
  CalcState state;
  std::vector<std::string> steps;
};

RulesRun RunRules(std::string_view notation) {
  RulesRun run;
  for (const std::string& key : ParseKeys(notation)) {
    switch (MatchKey(key, run.state.hexMode)) {
      case KeyRow::kEntry:
        AppendToEntry(run.state, key);
        break;
      case KeyRow::kBackspace:
        TakeBackFromEntry(run.state);
        break;
      case KeyRow::kClear:
        ClearTotal(run.state);
        break;
      case KeyRow::kMode:
        SwitchMode(run.state);
        break;
      case KeyRow::kOperator: {
        const OperatorStep step = ApplyOperator(run.state, key[0]);
        std::string text = std::string(1, step.applied) + step.entryText;
        if (!step.numberTyped) text += "(none)";
        if (step.total) text += " T";
        run.steps.push_back(text);
        break;
      }
      default:
        break;
    }
  }
  return run;
}

TEST(KeyRulesTest, OperatorStepsAndTheStateTheyLeave) {
  struct Case {
    const char* keys;
    double total;
    char pending;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"12+3*4=", 60, '=', {"+12", "+3", "*4 T"}},
      {"2+3=7+1=", 8, '=', {"+2", "+3 T", "=7", "+1 T"}},  // a number after a total starts anew
      {"2+3=*4=", 20, '=', {"+2", "+3 T", "=(none)", "*4 T"}},  // an operator goes on from it
      {"8/0=", 8e99, '=', {"+8", "/0 T"}},                      // a zero divisor is 1e-99
      {"5<BS>7+", 7, '+', {"+7"}},
      {"9+<Space>1+", 1, '+', {"+9", "+1"}},
      {"Hff+1<Enter>", 256, '\r', {"+ff", "+1 T"}},
      {"H1.5D2H+", 150, '+', {"+1.5D2"}},  // read in the mode of the operator key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const RulesRun run = RunRules(c.keys);
    EXPECT_EQ(run.state.accumulator, c.total);
    EXPECT_EQ(run.state.pendingOperator, c.pending);
    EXPECT_TRUE(run.state.entryText.empty());
    EXPECT_FALSE(run.state.numberTyped);
    EXPECT_EQ(run.steps, c.steps);
  }
}

TEST(KeyRulesTest, AFaultLeavesTheStateAsItWas) {
  for (const char* keys : {"999^999", "0-2^.5", "H123456789", "H1D999H"}) {
    SCOPED_TRACE(keys);
    RulesRun run = RunRules(keys);
    const CalcState before = run.state;
    EXPECT_THROW(ApplyOperator(run.state, '+'), Fault);
    EXPECT_EQ(run.state.accumulator, before.accumulator);
    EXPECT_EQ(run.state.entryText, before.entryText);
    EXPECT_EQ(run.state.pendingOperator, before.pendingOperator);
    EXPECT_EQ(run.state.numberTyped, before.numberTyped);
  }
}

}  // namespace
}  // namespace talven::testing
