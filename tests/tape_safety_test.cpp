// The tape file as people handle files, end to end: replaced by an editor
// that saves by renaming, removed while the calculator runs, a write that
// fails shown on the screen at once.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/pty_harness.h"
#include "tests/scratch_directory.h"
#include "tests/terminal_expectations.h"

namespace talven {
namespace {

using testing::FileText;
using testing::ScratchDirectory;

PtyOptions WithTape(const std::string& path) {
  PtyOptions options = TestOptions();
  options.arguments = {"--tape=" + path};
  return options;
}

// The notice's two rows, each the 37 columns left of the face.
std::string NoticeRow(std::string text) {
  text.resize(37, ' ');
  return text;
}

::testing::AssertionResult ShowsNotice(PtyHarness& pty, const std::string& first,
                                       const std::string& second) {
  if (auto shown = pty.WaitForText(22, 1, NoticeRow(first)); !shown) return shown;
  if (auto shown = pty.WaitForText(23, 1, NoticeRow(second)); !shown) return shown;
  for (int column : {1, 37}) {
    const CellColours colours = pty.Colours(22, column);
    if (colours.PcForeground() != 12 || colours.PcBackground() != 0) {
      return ::testing::AssertionFailure() << "not light red on black at column " << column;
    }
  }
  return ::testing::AssertionSuccess();
}

enum class Taken { kRenamedOver, kRemoved };

class TakenTapeTest : public ::testing::TestWithParam<Taken> {};

// The lines after the path stopped naming our file would go nowhere anyone
// looks: nothing more is written, the screen says so at the next key, and
// the end tells it as a failed write.
TEST_P(TakenTapeTest, NothingMoreIsWrittenAndTheScreenSaysSoAtOnce) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyHarness pty(WithTape(path));
  ASSERT_TRUE(pty.WaitForText(1, 48, "Decimal"));
  pty.Send("12+");
  ASSERT_TRUE(pty.WaitForText(20, 62, "12"));
  ASSERT_TRUE(pty.WaitUntilIdle());
  const std::string before = FileText(path);  // the header, the entry and its waiting key
  const std::string edited = before + "+                      5\n";
  std::string reason;
  if (GetParam() == Taken::kRenamedOver) {
    // What an editor that saves by renaming does.
    std::ofstream(directory / "tape.txt~") << edited;
    ASSERT_EQ(std::rename((directory / "tape.txt~").c_str(), path.c_str()), 0);
    reason = "replaced by another file";
  } else {
    ASSERT_EQ(unlink(path.c_str()), 0);
    reason = "removed or renamed";
  }
  pty.Send("3=");
  ASSERT_TRUE(pty.WaitForText(20, 62, "15"));
  EXPECT_TRUE(ShowsNotice(pty, "The tape file stopped saving after", "line 3 of this session."));
  pty.Send("4+q");
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
  EXPECT_TRUE(LeftTerminalAsFound(pty));
  EXPECT_TRUE(pty.Output().ends_with("talven: tape file '" + path + "': " + reason +
                                     "; the tape after line 3 was not saved\r\n"))
      << pty.Output();
  if (GetParam() == Taken::kRenamedOver) {
    EXPECT_EQ(FileText(path), edited);
  } else {
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, TakenTapeTest,
                         ::testing::Values(Taken::kRenamedOver, Taken::kRemoved),
                         [](const auto& info) {
                           return std::string(info.param == Taken::kRemoved ? "Removed"
                                                                            : "RenamedOver");
                         });

// Under `ulimit -f`, the frame of the key whose lines did not fit says so.
TEST(TapeNoticeTest, FileSizeLimitIsShownAtTheKeyThatHitIt) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  PtyOptions options = WithTape(path);
  options.fileSizeLimit = 100;  // the header and one key's lines
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitForText(1, 48, "Decimal"));
  pty.Send("1+");
  ASSERT_TRUE(pty.WaitForText(20, 63, "1"));
  ASSERT_TRUE(pty.WaitUntilIdle());
  EXPECT_EQ(pty.Text(22, 1, 37), NoticeRow(""));
  pty.Send("2+");
  ASSERT_TRUE(pty.WaitForText(20, 63, "3"));
  EXPECT_TRUE(ShowsNotice(pty, "The tape file stopped saving after", "line 3 of this session."));
  // Until the end: the help comes and goes above it, Ctrl+L paints it again.
  pty.Send("\033OP");
  ASSERT_TRUE(pty.WaitForText(1, 4, "Valid keys are:"));
  pty.Send("x\f");
  ASSERT_TRUE(pty.WaitForText(1, 1, "      "));
  ASSERT_TRUE(pty.WaitUntilIdle());
  EXPECT_TRUE(ShowsNotice(pty, "The tape file stopped saving after", "line 3 of this session."));
  pty.Send("q");
  ASSERT_TRUE(EndsWith(pty, ExitStatus(1)));
}

}  // namespace
}  // namespace talven
