// A bracketed paste on the in-memory console, as the key decoder hands it
// over: each pasted character does what the same key typed would, on the
// screen and in the tape file, or nothing; a paste is never a command.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tape/tape_file.h"
#include "tests/key_notation.h"
#include "tests/scratch_directory.h"
#include "tests/screen_harness.h"

namespace talven::testing {
namespace {

// A run of the calculator that records to a tape file of its own.
struct TapedRun {
  TapedRun() {
    std::string reason;
    EXPECT_TRUE(tape.Open(path, reason)) << reason;
    screen.SetTape(&tape);
  }
  // The file without its header line, which holds the time.
  std::string Lines() const {
    const std::string text = FileText(path);
    return text.substr(text.find('\n') + 1);
  }
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  TapeFile tape;
  ScreenHarness screen;
};

struct PasteCase {
  const char* name;
  const char* typedFirst;  // key notation, typed before the paste
  const char* pasted;      // "\n" a line break
  const char* sameAs;      // key notation: the keys that must have the same effect
  friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

const PasteCase kPasteCases[] = {
    {"a column is added up", "", "12\n3\n4\n", "12+3+4+"},
    {"the last figure waits on the entry line", "", "12\n3\n4", "12+3+4"},
    {"blanks and commas are nothing", "", "  1,234.50 \n\t 6\n", "1234.50+6+"},
    {"a line without a figure adds nothing", "", "\n5\n\n\nTotal:\n7\n", "5+7+"},
    {"operators act", "", "-6\n3*4\n2^3=\n", "-6+3*4+2^3="},
    {"commands do nothing", "", "q Q h H \x1b\b\x7f\r= Qty 2\n", "=2+"},
    {"a-f are no figures in decimal", "", "1a2b3c4d5e6f\n", "123456+"},
    {"a-f and A-F are figures in hexadecimal", "H", "ff\nA0\n1c q\n", "H ff+A0+1c+"},
    {"a figure being typed goes on", "5", "3\n4\n", "53+4+"},
    {"after a total", "2+3=", "4\n", "2+3=4+"},
};

class PasteTest : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteTest, DoesWhatTheSameKeysTypedDo) {
  const PasteCase& c = GetParam();
  TapedRun typed;
  typed.screen.backend().TypeEach(ParseKeys(c.sameAs));
  ASSERT_FALSE(typed.screen.Run());

  TapedRun pasted;
  pasted.screen.backend().TypeEach(ParseKeys(c.typedFirst));
  pasted.screen.backend().TypeAtOnce(PastedKeys(c.pasted));
  ASSERT_FALSE(pasted.screen.Run()) << "a paste ended the program\n" << pasted.screen.Dump();

  EXPECT_EQ(pasted.screen.console().model(), typed.screen.console().model())
      << "pasted:\n"
      << pasted.screen.Dump() << "typed:\n"
      << typed.screen.Dump();
  EXPECT_EQ(pasted.screen.state().accumulator, typed.screen.state().accumulator);
  EXPECT_EQ(pasted.screen.state().entryText, typed.screen.state().entryText);
  EXPECT_EQ(pasted.screen.state().hexMode, typed.screen.state().hexMode);
  EXPECT_EQ(pasted.Lines(), typed.Lines());
}

INSTANTIATE_TEST_SUITE_P(Pastes, PasteTest, ::testing::ValuesIn(kPasteCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (ch == ' ' || ch == '-') ch = '_';
  }
  return name;
});

// The whole paste is drawn once, when it has been taken: one frame for it.
TEST(PasteScreenTest, IsShownOnceWhenTaken) {
  ScreenHarness screen;
  screen.backend().TypeAtOnce(PastedKeys("12\n3\n4\n5\n6\n7\n"));
  ASSERT_FALSE(screen.Run());
  EXPECT_EQ(screen.backend().frames().size(), 2u) << "the face, then the paste";
  EXPECT_EQ(screen.state().accumulator, 37);
}

// The help open when a paste comes: the paste closes it as a key would, and
// then all of it is taken, its first character too.
TEST(PasteScreenTest, PasteClosesTheHelpAndIsTakenWhole) {
  ScreenHarness pasted;
  pasted.backend().TypeEach(ParseKeys("<F1>"));
  pasted.backend().TypeAtOnce(PastedKeys("12\n3\n"));
  ASSERT_FALSE(pasted.Run());
  const ScreenHarness typed("<F1> x 12+3+");
  EXPECT_EQ(pasted.console().model(), typed.console().model()) << "pasted:\n"
                                                               << pasted.Dump() << "typed:\n"
                                                               << typed.Dump();
  EXPECT_EQ(pasted.state().accumulator, 15);
}

// On the fault screen a paste is a key like any other: it ends the wait.
TEST(PasteScreenTest, PasteEndsTheFaultScreen) {
  ScreenHarness screen;
  screen.backend().TypeEach(ParseKeys("999^999="));
  screen.backend().TypeAtOnce(PastedKeys("q"));
  EXPECT_TRUE(screen.Run());
  EXPECT_FALSE(screen.state().quitRequested) << "ended by the fault screen, not by a quit";
}

}  // namespace
}  // namespace talven::testing
