// Pastes on the in-memory console, their bytes decoded as the terminal sends
// them: each pasted line does what typing its figures and operators does,
// on the screen and in the tape file, or it is not read and told; a paste is
// never a command and never a fault.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "tape/tape_file.h"
#include "tape/tape_replay.h"
#include "terminal/key_decoder.h"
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
  // The same, one word a line: the mark and the figure, "_" a blank mark.
  std::string Words() const {
    std::string words;
    const std::string lines = Lines();
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      const std::string line = lines.substr(at, end - at);
      at = end + 1;
      if (!words.empty()) words += ' ';
      words += line[0] == ' ' ? '_' : line[0];
      const std::size_t figure = line.find_first_not_of(' ', 1);
      if (figure != std::string::npos) words += line.substr(figure);
    }
    return words;
  }
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  TapeFile tape;
  ScreenHarness screen;
};

// The keys a terminal's bytes decode to: `text` pasted inside the markers.
std::vector<std::string> PasteBytes(std::string_view text) {
  KeyDecoder decoder;
  std::vector<std::string> keys;
  decoder.Feed(std::string(kPasteStartMarker) + std::string(text) + std::string(kPasteEndMarker),
               KeyDecoder::Clock::time_point{}, keys);
  return keys;
}

struct PasteCase {
  const char* name;
  const char* typedFirst;  // key notation, typed before the paste
  std::string_view pasted;
  const char* typedAfter;  // key notation, typed after it
  double total;
  const char* tape;  // the tape file's lines as words (TapedRun::Words)
  int notRead;       // the count the notice tells, 0 for none
  friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kLongFigure = "5\n1" + std::string(300, '0') + "\n7\n";
const std::string kHexDump = "1\n" + std::string(40000, 'f') + "\n1\n";

const PasteCase kPasteCases[] = {
    {"a column", "", "12\n3\n4\n", "=", 19, "+12 P+ +3 P+ +4 P+ + T19 P=", 0},
    {"words are labels", "", "Coffee 3.50\nTea 2.20\n", "=", 5.7, "+3.50 P+ +2.20 P+ + T5.7 P=", 0},
    {"a bank statement: a date is no figure", "", "2024-01-15\t-12.50\n2024-01-16\t100.00\n", "=",
     87.5, "P- -12.50 P+ +100.00 P+ + T87.5 P=", 0},
    {"brackets: one line, marked -", "", "(25.00)\n100\n", "=", 75,
     "P- -25.00 P+ +100 P+ + T75 P=", 0},
    {"a minus after it", "", "25.00-\n100\n", "=", 75, "P- -25.00 P+ +100 P+ + T75 P=", 0},
    {"an en dash and the minus sign", "", "\u201325\n\u22125\n100\n", "=", 70,
     "P- -25 P- -5 P+ +100 P+ + T70 P=", 0},
    {"currency signs", "", "$1,200\n\u20ac300\n", "=", 1500, "+1200 P+ +300 P+ + T1500 P=", 0},
    {"a calculation acts as typed", "", "12+3*4=", "=", 60, "+12 P+ +3 P* *4 T60 P= _ T60 P=", 0},
    {"an exponent", "", "1e3", "=", 1000, "+1000 T1000 P=", 0},
    {"two figures on a line are not read", "", "3\t4.50\n", "=", 0, "+ T0 P=", 1},
    {"a spreadsheet column with its heading", "", "Amount\n12.50\n7.25\n-3.00\n", "=", 16.75,
     "+12.50 P+ +7.25 P- -3.00 P+ + T16.75 P=", 0},
    {"a web table", "", "Product\tPrice\nWidget\t$4.99\nGadget\t$10.00\n", "=", 14.99,
     "+4.99 P+ +10.00 P+ + T14.99 P=", 0},
    {"a receipt", "", "SHOP 12/03/2024 14:32\nMilk 1.29\nBread 2.49\nCoupon -0.50\n", "=", 3.28,
     "+1.29 P+ +2.49 P- -0.50 P+ + T3.28 P=", 0},
    {"CR LF and CR line ends", "", "10\r\n20\r\n5\r", "=", 35, "+10 P+ +20 P+ +5 P+ + T35 P=", 0},
    {"blank lines between", "", "5\n\n\n7\n\n", "=", 12, "+5 P+ +7 P+ + T12 P=", 0},
    {"control strings inside are swallowed whole", "",
     "1\x1b]2;title7\x07\n\x1b[11~2\n\x1b[200~3\n\x1bP1$r0m\x1b\\4\n", "=", 10,
     "+1 P+ +2 P+ +3 P+ +4 P+ + T10 P=", 0},
    {"nothing pasted is a command", "", "q Q h H \x1b\b\x7f= Qty 2\n", "", 0, "", 1},
    {"hexadecimal", "H", "ff\n-1\n7f\n", "=", 381, "HHex +ff P- -1 P+ +7f P+ + T17D P=", 0},
    {"in hexadecimal a decimal figure is not read", "H", "1.50\n2\n", "=", 2,
     "HHex +2 P+ + T2 P=", 1},
    {"after a total a negative figure starts afresh", "2+3=", "(1)\n4\n", "=", 3,
     "+2 P+ +3 T5 P= C0 P- -1 P+ +4 P+ + T3 P=", 0},
    {"after a total a positive one too", "2+3=", "4\n", "=", 4, "+2 P+ +3 T5 P= =4 P+ + T4 P=", 0},
    {"a negative figure after - adds", "10-", "(3)\n", "=", 13, "+10 P- P+ +3 P+ + T13 P=", 0},
    {"after *, a figure multiplies", "5*", "3\n", "=", 15, "+5 P* *3 P+ + T15 P=", 0},
    {"after *, a negative figure is not read", "5*", "(3)\n2\n", "=", 10,
     "+5 P* *2 P+ + T10 P=", 1},
    {"a figure being typed is never joined", "5", "3\n4\n", "=", 5, "+5 T5 P=", 2},
    {"a fault stops the paste", "", "5\n999^999=\n7\n", "=", 5, "+5 P+ + T5 P=", 2},
    {"a line longer than any entry stops it, and no fault", "H", kHexDump, "=", 1,
     "HHex +1 P+ + T1 P=", 2},
    {"a figure too long stops it", "", kLongFigure, "=", 5, "+5 P+ + T5 P=", 2},
};

class PasteTest : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteTest, GivesItsTotalAndTapeLines) {
  const PasteCase& c = GetParam();
  TapedRun run;
  run.screen.backend().TypeEach(ParseKeys(c.typedFirst));
  run.screen.backend().TypeAtOnce(PasteBytes(c.pasted));
  run.screen.backend().TypeEach(ParseKeys(c.typedAfter));
  ASSERT_FALSE(run.screen.Run()) << "a paste ended the program\n" << run.screen.Dump();
  EXPECT_DOUBLE_EQ(run.screen.state().accumulator, c.total) << run.screen.Dump();
  EXPECT_EQ(run.Words(), c.tape);
  // The file works out again to the same totals, as a typed one does.
  EXPECT_EQ(CheckTape(FileText(run.path)).verdict, TapeCheck::Verdict::kAgrees);
  const std::string told = run.screen.Text(1, 1, 24);
  if (c.notRead == 0 || c.typedAfter[0] != '\0') {
    EXPECT_EQ(told, std::string(24, ' ')) << "no notice, or gone with the next key";
  } else {
    EXPECT_EQ(told, "Pasted lines not read: " + std::to_string(c.notRead));
  }
}

INSTANTIATE_TEST_SUITE_P(Pastes, PasteTest, ::testing::ValuesIn(kPasteCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// A negative figure pasted first turns the waiting operator, with no tape
// line; the file says so, and a session resumed from it waits for the same.
TEST(PasteTapeTest, AResumedSessionWaitsForTheOperatorThePasteLeft) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  {
    TapeFile tape;
    std::string reason;
    ASSERT_TRUE(tape.Open(path, reason)) << reason;
    ScreenHarness screen;
    screen.SetTape(&tape);
    screen.backend().TypeAtOnce(PasteBytes("(3)"));
    ASSERT_FALSE(screen.Run());
    ASSERT_EQ(screen.state().pendingOperator, '-');
  }
  TapeFile tape;
  std::string reason;
  ASSERT_TRUE(tape.Open(path, reason)) << reason;
  ResumeSession session;
  ASSERT_EQ(ReadResumeSession(tape, session), 0);
  ASSERT_EQ(session.problemLine, 0) << session.problem;
  ScreenHarness resumed;
  resumed.SetResume(&session);
  resumed.backend().TypeEach(ParseKeys("4="));
  ASSERT_FALSE(resumed.Run());
  EXPECT_EQ(resumed.state().accumulator, -4);
}

// The figures of a paste give the screen that typing them gives, tape and all.
TEST(PasteScreenTest, ColumnShowsAsTyped) {
  ScreenHarness pasted;
  pasted.backend().TypeAtOnce(PasteBytes("12\n3\n4"));
  ASSERT_FALSE(pasted.Run());
  const ScreenHarness typed("12+3+4");
  EXPECT_EQ(pasted.console().model(), typed.console().model()) << "pasted:\n"
                                                               << pasted.Dump() << "typed:\n"
                                                               << typed.Dump();
}

// The whole paste is drawn once, when it has been taken: one frame for it.
TEST(PasteScreenTest, IsShownOnceWhenTaken) {
  ScreenHarness screen;
  screen.backend().TypeAtOnce(PastedKeys("12\n3\n4\n5\n6\n7\n"));
  ASSERT_FALSE(screen.Run());
  EXPECT_EQ(screen.backend().frames().size(), 2u) << "the face, then the paste";
  EXPECT_EQ(screen.state().accumulator, 37);
}

// Lines not read are told left of the face, in the help's colours, until the
// next key, which then does what it does; nothing of them is on the tape.
TEST(PasteNoticeTest, TellsHowManyAndTheFirstUntilTheNextKey) {
  ScreenHarness screen;
  screen.backend().TypeAtOnce(PastedKeys("7\nInvoice 1042  $99.00\n3\t4.50\n"));
  ASSERT_FALSE(screen.Run());
  EXPECT_EQ(screen.Text(1, 1, 37), "Pasted lines not read: 2             ");
  EXPECT_EQ(screen.Text(3, 1, 31), "The first, line 2 of the paste:");
  EXPECT_EQ(screen.Text(4, 1, 22), "\"Invoice 1042  $99.00\"");
  EXPECT_EQ(screen.Text(6, 1, 37), "two figures with nothing to join them");
  EXPECT_EQ(screen.Colours(1, 1, 37), "7/0x37");
  EXPECT_EQ(screen.Colours(20, 42, 63), "10/1x22") << "the total keeps its colours";
  EXPECT_EQ(screen.state().accumulator, 7);

  ScreenHarness next;
  next.backend().TypeAtOnce(PastedKeys("7\nInvoice 1042  $99.00\n3\t4.50\n"));
  next.backend().TypeEach(ParseKeys("="));
  ASSERT_FALSE(next.Run());
  for (int row = 1; row <= 20; ++row) {
    EXPECT_EQ(next.Text(row, 1, 37), std::string(37, ' ')) << "row " << row;
  }
  EXPECT_EQ(next.console().model(), ScreenHarness("7+=").console().model());
}

// A long line is quoted over several rows, a tab as \t, and cut short.
TEST(PasteNoticeTest, QuotesALongLineWithinItsArea) {
  ScreenHarness screen;
  screen.backend().TypeAtOnce(PastedKeys("1\t2 " + std::string(600, 'x') + " 3\n"));
  ASSERT_FALSE(screen.Run());
  EXPECT_EQ(screen.Text(4, 1, 7), "\"1\\t2 x");
  EXPECT_EQ(screen.Text(15, 35, 37), "...");
  EXPECT_EQ(screen.Text(17, 1, 37), "two figures with nothing to join them");
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(screen.Text(row, 38, 39), "  ") << "row " << row;
}

// The help's closing blanks the notice as it blanks its own lines.
TEST(PasteNoticeTest, HelpClosingBlanksIt) {
  ScreenHarness screen;
  screen.backend().TypeAtOnce(PastedKeys("3\t4\n"));
  screen.backend().TypeEach(ParseKeys("<F1> x"));
  ASSERT_FALSE(screen.Run());
  for (int row = 1; row <= 20; ++row) {
    EXPECT_EQ(screen.Text(row, 1, 37), std::string(37, ' ')) << "row " << row;
  }
}

// The help open when a paste comes: the paste closes it as a key would, and
// then all of it is taken.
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
