// The keys without the face: the tape they make is the face's, record for
// record, and a line of a pipe is read whole or not at all.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_state.h"
#include "calc/fault.h"
#include "console/line_backend.h"
#include "keys/plain_keys.h"
#include "tape/tape_file.h"
#include "tests/key_notation.h"
#include "tests/scratch_directory.h"
#include "tests/screen_harness.h"
#include "tests/tape_session.h"

namespace talven {
namespace {

// What the plain keys record for `keys`, up to a fault.
std::string PlainTape(const std::vector<std::string>& keys, bool* faulted = nullptr) {
  CalcState state;
  NoLineOutput none;
  std::string tape;
  PlainKeys plain(state, none, [&tape](std::string_view records) { tape += records; });
  try {
    for (const std::string& key : keys) {
      plain.Key(key);
      if (state.quitRequested) break;
    }
  } catch (const Fault&) {
    if (faulted != nullptr) *faulted = true;
  }
  return tape;
}

// What the face records in a tape file for the same keys, without its header.
std::string FaceTape(const std::vector<std::string>& keys) {
  testing::ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  TapeFile tape;
  std::string reason;
  EXPECT_TRUE(tape.Open(path, reason)) << reason;
  testing::ScreenHarness harness;
  harness.backend().TypeEach(keys);
  harness.SetTape(&tape);
  try {
    harness.Run();
  } catch (const testing::ScriptExhausted&) {
  }
  return testing::Body(testing::FileText(path));
}

TEST(PlainKeysTest, RecordEveryKindOfLineAsTheFaceDoes) {
  EXPECT_EQ(PlainTape(testing::ParseKeys(testing::kTapeSessionKeys)), testing::kTapeSessionLines);
  bool faulted = false;
  std::string faultLines(testing::kTapeFaultLines);
  faultLines.erase(faultLines.rfind('!'));  // the fault's line is the caller's
  EXPECT_EQ(PlainTape(testing::ParseKeys(testing::kTapeFaultKeys), &faulted), faultLines);
  EXPECT_TRUE(faulted);
}

TEST(PlainKeysTest, TapeAgreesWithTheFaceForKeysOfEveryKind) {
  // Help, pastes, long entries, both modes: the face's screen test keys.
  const auto every = testing::ParseKeys(testing::kEveryPartOfTheScreen);
  const std::string face = FaceTape(every);
  EXPECT_GT(face.size(), 1000u);
  EXPECT_EQ(PlainTape(every), face);
  // Pastes of every kind the grammar reads, and lines it does not.
  for (const char* text : {"12\n3x\n\n4*2\nff\n", "Coffee 3.50\nTea 2.20\n", "(25.00)\n100\n",
                           "25.00-\n-3\n", "3\t4.50\n7\n", "12+3*4=\n5", "1e999\n2\n"}) {
    SCOPED_TRACE(text);
    for (const char* before : {"", "5*", "2="}) {
      auto keys = testing::ParseKeys(before);
      for (const std::string& key : testing::PastedKeys(text)) keys.push_back(key);
      keys.push_back("=");
      EXPECT_EQ(PlainTape(keys), FaceTape(keys)) << before;
    }
  }
}

// The total a listener hears: no sign position, the mode's digits.
TEST(PlainKeysTest, TotalLineSaysTheTotalInTheModesForm) {
  EXPECT_EQ(PlainKeys::TotalLine(60, false), "Total 60");
  EXPECT_EQ(PlainKeys::TotalLine(-5, false), "Total -5");
  EXPECT_EQ(PlainKeys::TotalLine(60, true), "Total 3C");
  EXPECT_EQ(PlainKeys::TotalLine(-1, true), "Total FFFFFFFF");
  EXPECT_THROW(PlainKeys::TotalLine(1e10, true), Fault);
}

}  // namespace
}  // namespace talven
