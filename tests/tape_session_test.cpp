#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run.h"
#include "calc/fault.h"

#include "tape/tape_file.h"
#include "tests/key_notation.h"
#include "tests/scratch_directory.h"
#include "tests/screen_harness.h"
#include "tests/tape_session.h"

namespace talven::testing {
namespace {

// A tape file open in a directory of the test's own.
struct OpenTape {
  OpenTape() {
    std::string reason;
    EXPECT_TRUE(tape.Open(path, reason)) << reason;
  }
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  TapeFile tape;
};

TEST(TapeSessionTest, WritesEveryLineOfTheSessionAndTheFaultLast) {
  OpenTape file;
  ScreenHarness screen;
  screen.SetTape(&file.tape);
  screen.backend().TypeEach(ParseKeys(std::string(kTapeSessionKeys) + std::string(kTapeFaultKeys)));
  // Through the fault screen, whose key is already waiting.
  screen.backend().TypeEach({"q"});
  ASSERT_TRUE(screen.Run()) << screen.Dump();
  EXPECT_TRUE(IsTapeSession(FileText(file.path),
                            std::string(kTapeSessionLines) + std::string(kTapeFaultLines)));
  EXPECT_EQ(file.tape.failure(), 0);
}

// The file is written beside the screen: every frame the same as without it.
TEST(TapeSessionTest, ScreenIsTheSameWithAndWithoutTheTapeFile) {
  const auto keys =
      ParseKeys(std::string(kTapeSessionKeys) + "<F1>x" + std::string(kTapeFaultKeys) + "q");
  ScreenHarness plain;
  plain.backend().TypeEach(keys);
  ASSERT_TRUE(plain.Run());

  OpenTape file;
  ScreenHarness taped;
  taped.SetTape(&file.tape);
  taped.backend().TypeEach(keys);
  ASSERT_TRUE(taped.Run());

  ASSERT_EQ(taped.backend().frames().size(), plain.backend().frames().size());
  for (std::size_t i = 0; i < plain.backend().frames().size(); ++i) {
    EXPECT_EQ(taped.backend().frames()[i], plain.backend().frames()[i]) << "frame " << i;
  }
  EXPECT_EQ(taped.backend().presented(), plain.backend().presented());
}

// Each line reaches the file when it reaches the tape, not at the end.
TEST(TapeSessionTest, EachLineIsInTheFileAsSoonAsItsKeyIsDone) {
  OpenTape file;
  ScreenHarness screen;
  screen.SetTape(&file.tape);
  screen.backend().TypeEach(ParseKeys("12+3="));
  EXPECT_FALSE(screen.Run());  // left waiting for the next key
  EXPECT_TRUE(IsTapeSession(FileText(file.path),
                            "+                     12\n"
                            "P                      +\n"
                            "+                      3\n"
                            "T                     15\n"
                            "P                      =\n"));
}

// Group commit: at every frame shown, every line in the file is durable,
// though the lines are synced only once a frame.
class SyncWatchingBackend : public MemoryBackend {
 public:
  SyncWatchingBackend(const TapeFile& tape, const std::string& path) : tape_(tape), path_(path) {}
  void Present(const ScreenModel& model) override {
    const std::string file = FileText(path_);
    const long lines = std::count(file.begin(), file.end(), '\n');
    if (tape_.linesSaved() != lines) late_.push_back(presents());
    MemoryBackend::Present(model);
  }
  // The frames (numbered from 0) shown with lines not yet durable.
  const std::vector<int>& late() const { return late_; }

 private:
  const TapeFile& tape_;
  std::string path_;
  std::vector<int> late_;
};

TEST(TapeSessionTest, EveryFrameIsShownOnlyOnceTheLinesBehindItAreDurable) {
  OpenTape file;
  SyncWatchingBackend backend(file.tape, file.path);
  ConsoleSurface console(backend, RaiseInvalidArgument);
  // Typed one at a time, then a paste behind one frame, then the fault
  // screen and its end.
  backend.TypeEach(ParseKeys("12+3= H"));
  backend.TypeAtOnce(ParseKeys("1+2+3+4+5*6<Space>H"));
  backend.TypeEach(ParseKeys(std::string(kTapeFaultKeys) + "q"));
  CalcState state;
  RunCalculator(state, console, &file.tape);
  EXPECT_EQ(backend.late(), std::vector<int>{});
  EXPECT_GE(backend.presents(), 9);
  EXPECT_EQ(file.tape.failure(), 0);
  const std::string text = FileText(file.path);
  EXPECT_EQ(file.tape.linesSaved(), std::count(text.begin(), text.end(), '\n'));
}

}  // namespace
}  // namespace talven::testing
