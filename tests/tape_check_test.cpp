// Reading a tape file back: the lines, the checker's table of files, and the
// session a resumed run goes on from, worked out by the rules alone.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "calc/calc_state.h"
#include "tape/tape_reader.h"
#include "tape/tape_record.h"
#include "tape/tape_replay.h"
#include "tests/scratch_directory.h"

namespace talven {
using testing::ScratchDirectory;
namespace {

// A record in the file's columns, as the calculator writes it.
std::string Line(char mark, std::string_view figure) {
  return RecordLine(mark, figure);
}

const std::string kHeader = "# 2026-12-23T14:05:09+01:00 talven 1.0\n";
const std::string kResumed = "# 2026-12-24T09:00:00+01:00 talven 1.0 resumed\n";

struct LineCase {
  const char* text;
  bool tape;
  TapeLine::Kind kind;
  char mark;
  const char* figure;
};

TEST(TapeReaderTest, EachMarkAndWhatIsNotATapeLine) {
  using Kind = TapeLine::Kind;
  const LineCase cases[] = {
      {"+                     12", true, Kind::kEntry, '+', "12"},
      {"^                     .5", true, Kind::kEntry, '^', ".5"},
      {"=                     ff", true, Kind::kEntry, '=', "ff"},
      {"=                       ", true, Kind::kEntry, '=', ""},
      {"                        ", true, Kind::kEntry, ' ', ""},
      {"* 1234567890123456789012345", true, Kind::kEntry, '*', "1234567890123456789012345"},
      // What an editor leaves when it takes the blanks off the ends of lines.
      {"", true, Kind::kEntry, ' ', ""},
      {"+", true, Kind::kEntry, '+', ""},
      {"+ 12", true, Kind::kEntry, '+', "12"},  // not right-aligned
      {"T                     60", true, Kind::kTotal, 'T', "60"},
      {"T  2.469135780246914D+24", true, Kind::kTotal, 'T', "2.469135780246914D+24"},
      {"P                  Enter", true, Kind::kPending, 'P', "Enter"},
      {"C                      0", true, Kind::kClear, 'C', "0"},
      {"H                    Hex", true, Kind::kMode, 'H', "Hex"},
      {"!            OverFlow...", true, Kind::kFault, '!', "OverFlow..."},
      {"# 2026-12-23T14:05:09+01:00 talven 1.0", true, Kind::kHeader, '#', ""},
      {"# 2026-12-23T14:05:09-24:59 talven 1.1 resumed", true, Kind::kHeader, '#', ""},
      {"x                     12", false, Kind::kEntry, 0, ""},
      {"+                     1 2", false, Kind::kEntry, 0, ""},
      {"+                     12 ", false, Kind::kEntry, 0, ""},
      {"+                     1g", false, Kind::kEntry, 0, ""},  // no key types a g
      {"+12", false, Kind::kEntry, 0, ""},
      {"                      12", false, Kind::kEntry, 0, ""},  // nothing typed: no figure
      {"P                      x", false, Kind::kEntry, 0, ""},
      {"H                    hex", false, Kind::kEntry, 0, ""},
      {"# a note", false, Kind::kEntry, 0, ""},
      {"# 2026-12-23T14:05:09+01:00 talven 1.0 again", false, Kind::kEntry, 0, ""},
      // A header glued to a cut record.
      {"+  # 2026-12-23T14:05:09+01:00 talven 1.0", false, Kind::kEntry, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("|") + c.text + "|");
    const TapeLine line = ParseTapeLine(c.text);
    ASSERT_EQ(line.kind != Kind::kNotATapeLine, c.tape);
    if (!c.tape) {
      EXPECT_EQ(line.problem, "not a tape line");
      continue;
    }
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.mark, c.mark);
    if (c.kind != Kind::kHeader) {
      EXPECT_EQ(line.figure, c.figure);
    }
  }
  // The longest entry the keys can type, and a line longer than any.
  const std::string longest = "+ " + std::string(kMaxEntryLength, '9');
  EXPECT_NE(ParseTapeLine(longest).kind, Kind::kNotATapeLine);
  EXPECT_EQ(ParseTapeLine(longest + "9").kind, Kind::kNotATapeLine);
  EXPECT_EQ(ParseTapeLine("P                  Enter").key, '\r');
  EXPECT_TRUE(ParseTapeLine("H                    Hex").hexMode);
  EXPECT_FALSE(ParseTapeLine("H                Decimal").hexMode);
  EXPECT_TRUE(ParseTapeLine("# 2026-12-23T14:05:09+01:00 talven 1.0 resumed").resumed);
  EXPECT_FALSE(ParseTapeLine("# 2026-12-23T14:05:09+01:00 talven 1.0").resumed);
}

// What the reader gives of a text: each line's number and kind, in turn.
std::vector<std::pair<int, TapeLine::Kind>> LinesRead(TapeReader& reader) {
  std::vector<std::pair<int, TapeLine::Kind>> lines;
  while (reader.Next()) lines.emplace_back(reader.number(), reader.line().kind);
  return lines;
}

// Reading stops at a first line that is none of the file's, or at a line
// longer than any; another line that is not a tape line is given, and
// reading goes on.
TEST(TapeReaderTest, StopsWhereTheTextCannotBeATape) {
  using Kind = TapeLine::Kind;
  const std::string header = "# 2026-12-23T14:05:09+01:00 talven 1.0\n";
  const std::string tooLong = "+ " + std::string(kMaxEntryLength + 1, '9');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<int, Kind>> lines;
  };
  const Case cases[] = {
      {"a tape", header + "+ 1\nT 1", {{1, Kind::kHeader}, {2, Kind::kEntry}, {3, Kind::kTotal}}},
      {"no tape at all", "Hello\n+ 1\n", {{1, Kind::kNotATapeLine}}},
      {"a line that is not a tape line",
       header + "Hello\n+ 1\n",
       {{1, Kind::kHeader}, {2, Kind::kNotATapeLine}, {3, Kind::kEntry}}},
      {"a line longer than any",
       header + tooLong + "\n+ 1\n",
       {{1, Kind::kHeader}, {2, Kind::kNotATapeLine}}},
      {"one without end",
       header + tooLong + "9999",
       {{1, Kind::kHeader}, {2, Kind::kNotATapeLine}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TapeReader text(c.text);
    EXPECT_EQ(LinesRead(text), c.lines);
    // The same read from a file.
    ScratchDirectory directory;
    const std::string path = directory / "tape.txt";
    std::ofstream(path) << c.text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TapeReader file(fd);
    EXPECT_EQ(LinesRead(file), c.lines);
    EXPECT_EQ(file.error(), 0);
    close(fd);
  }
}

// Lines that cross the reads from a file come out whole, the longest too.
TEST(TapeReaderTest, LinesAcrossReadsComeOutWhole) {
  std::string text = "# 2026-12-23T14:05:09+01:00 talven 1.0\n";
  for (int i = 0; text.size() < 400000; ++i) {
    text += i % 1000 == 0 ? "+ " + std::string(kMaxEntryLength, '7') + "\n"
                          : RecordLine('+', std::to_string(i));
  }
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  std::ofstream(path) << text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  TapeReader file(fd);
  TapeReader held(text);
  while (held.Next()) {
    ASSERT_TRUE(file.Next()) << held.number();
    ASSERT_EQ(file.text(), held.text()) << held.number();
    ASSERT_EQ(file.line().figure, held.line().figure);
  }
  EXPECT_FALSE(file.Next());
  EXPECT_EQ(file.error(), 0);
  close(fd);
}

// The session of the README: 12+3*4= -10 Enter 7+1= Space H ff+1=.
const std::string kSession =
    kHeader + Line('+', "12") + Line('P', "+") + Line('+', "3") + Line('P', "*") + Line('*', "4") +
    Line('T', "60") + Line('P', "=") + Line(' ', "") + Line('P', "-") + Line('-', "10") +
    Line('T', "50") + Line('P', "Enter") + Line('=', "7") + Line('P', "+") + Line('+', "1") +
    Line('T', "8") + Line('P', "=") + Line('C', "0") + Line('H', "Hex") + Line('=', "ff") +
    Line('P', "+") + Line('+', "1") + Line('T', "100") + Line('P', "=");

// The same as the first version wrote it: no P lines.
const std::string kFirstVersion =
    kHeader + Line('+', "12") + Line('+', "3") + Line('*', "4") + Line('T', "60") + Line(' ', "") +
    Line('-', "10") + Line('T', "50") + Line('=', "7") + Line('+', "1") + Line('T', "8") +
    Line('C', "0") + Line('H', "Hex") + Line('=', "ff") + Line('+', "1") + Line('T', "100");

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct CheckCase {
  const char* name;
  std::string file;
  TapeCheck::Verdict verdict;
  std::string corrected;
  std::vector<std::pair<int, std::string>> messages;
};

TEST(TapeCheckTest, TableOfFiles) {
  using Verdict = TapeCheck::Verdict;
  const std::string editedEntry = Replaced(kSession, Line('+', "3"), Line('+', "4"));
  const std::string editedTotal = Replaced(kSession, Line('T', "60"), Line('T', "61"));
  const std::string removed = Replaced(kSession, Line('*', "4"), "");
  const std::string faulting = kHeader + Line('+', "999") + Line('P', "^") + Line('^', "999") +
                               Line('T', "1D+2997") + Line('P', "=") + Line('=', "5") +
                               Line('P', "+");
  const std::string second =
      kHeader + Line('+', "2") + Line('P', "+") + Line('+', "2") + Line('T', "5") + Line('P', "=");
  const CheckCase cases[] = {
      {"all totals right", kSession, Verdict::kAgrees, kSession, {}},
      {"a file of the first version", kFirstVersion, Verdict::kAgrees, kFirstVersion, {}},
      {"an entry edited",
       editedEntry,
       Verdict::kDiffers,
       Replaced(Replaced(editedEntry, Line('T', "60"), Line('T', "64")), Line('T', "50"),
                Line('T', "54")),
       {{7, "the total is 64, the tape says 60"}, {12, "the total is 54, the tape says 50"}}},
      {"a total edited",
       editedTotal,
       Verdict::kDiffers,
       kSession,
       {{7, "the total is 60, the tape says 61"}}},
      {"a line removed",
       removed,
       Verdict::kDiffers,
       Replaced(Replaced(removed, Line('T', "60"), Line('T', "15")), Line('T', "50"),
                Line('T', "5")),
       {{6, "the total is 15, the tape says 60"}, {11, "the total is 5, the tape says 50"}}},
      {"a line that is not a tape line",
       Replaced(kSession, Line('C', "0"), "Space\n"),
       Verdict::kNotATape,
       "",
       {{19, "not a tape line"}}},
      // The power faults; the calculator would have ended there, and the
      // next session is still checked.
      {"a faulting edit",
       faulting + second,
       Verdict::kDiffers,
       kHeader + Line('+', "999") + Line('P', "^") + Line('!', "OverFlow...") +
           Replaced(second, Line('T', "5"), Line('T', "4")),
       {{4, "OverFlow..."}, {13, "the total is 4, the tape says 5"}}},
      // Each session starts afresh; a resumed one goes on from the one before.
      {"several sessions",
       kSession + kHeader + Line('+', "5") + Line('P', "=") + kResumed + Line('*', "2") +
           Line('T', "10") + Line('P', "="),
       Verdict::kAgrees,
       kSession + kHeader + Line('+', "5") + Line('P', "=") + kResumed + Line('*', "2") +
           Line('T', "10") + Line('P', "="),
       {}},
      // What an editor may do: blanks gone from the ends of lines, a figure
      // not right-aligned; only the totals are written again, in their columns.
      {"edited by hand",
       kHeader + "+ 12\n+\nP =\n\nT 5\n",
       Verdict::kDiffers,
       kHeader + "+ 12\n+\nP =\n\n" + Line('T', "12"),
       {{6, "the total is 12, the tape says 5"}}},
      // A total that the hexadecimal display could not show faulted there.
      {"hexadecimal beyond 32 bits",
       kHeader + Line('H', "Hex") + Line('+', "FFFFFFFF") + Line('P', "*") + Line('*', "10000") +
           Line('P', "*") + Line('*', "10000") + Line('P', "="),
       Verdict::kDiffers,
       kHeader + Line('H', "Hex") + Line('+', "FFFFFFFF") + Line('P', "*") + Line('*', "10000") +
           Line('P', "*") + Line('!', "OverFlow..."),
       {{7, "OverFlow..."}}},
      {"an empty file", "", Verdict::kAgrees, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TapeCheck check = CheckTape(c.file);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.corrected, c.corrected);
    std::vector<std::pair<int, std::string>> messages;
    for (const auto& message : check.messages) messages.emplace_back(message.line, message.text);
    EXPECT_EQ(messages, c.messages);
  }
}

// The last line counts whether or not a line break ends it; the corrected
// tape ends every line with one.
TEST(TapeCheckTest, LastLineWithoutALineBreakCounts) {
  const std::string file = kHeader + Line('+', "2") + Line('T', "2").substr(0, 24);
  const TapeCheck check = CheckTape(file);
  EXPECT_EQ(check.verdict, TapeCheck::Verdict::kAgrees);
  EXPECT_EQ(check.corrected, kHeader + Line('+', "2") + Line('T', "2"));
}

// The state a resumed run starts from, as the rules work it out.
CalcState Resumed(const std::string& text) {
  const ResumeSession session = FindResumeSession(text);
  EXPECT_EQ(session.problemLine, 0) << session.problem;
  return session.end;
}

struct ResumeCase {
  const char* name;
  std::string file;
  double total;
  char pending;
  bool hexMode;
};

TEST(TapeResumeTest, StateAfterTheLastSession) {
  const ResumeCase cases[] = {
      {"the operator waiting after 12+3*",
       kHeader + Line('+', "12") + Line('P', "+") + Line('+', "3") + Line('P', "*"), 15, '*',
       false},
      {"= after a total", kHeader + Line('+', "3") + Line('T', "3") + Line('P', "="), 3, '=',
       false},
      {"Enter after a total", kHeader + Line('+', "3") + Line('T', "3") + Line('P', "Enter"), 3,
       '\r', false},
      {"the README's session", kSession, 256, '=', true},
      // Nothing says which key came last: the total stands as after "=".
      {"the first version, after an entry", kHeader + Line('+', "12") + Line('+', "3"), 15, '=',
       false},
      {"the first version, after a total", kFirstVersion, 256, '=', true},
      {"the last session only", kSession + kHeader + Line('+', "7") + Line('P', "-"), 7, '-',
       false},
      {"a resumed session goes on from the one before",
       kHeader + Line('+', "7") + Line('P', "-") + kResumed + Line('-', "2") + Line('P', "*"), 5,
       '*', false},
      // The line that faulted never reached the file: the state before it.
      {"a session that ended in a fault",
       kHeader + Line('+', "999") + Line('P', "^") + Line('!', "OverFlow..."), 999, '^', false},
      {"an empty file", "", 0, '+', false},
      {"a new session", kHeader, 0, '+', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CalcState state = Resumed(c.file);
    EXPECT_EQ(state.accumulator, c.total);
    EXPECT_EQ(state.pendingOperator, c.pending);
    EXPECT_EQ(state.hexMode, c.hexMode);
    EXPECT_FALSE(state.numberTyped);
    EXPECT_EQ(state.entryText, "");
  }
}

TEST(TapeResumeTest, OnlyTheLastSessionMustBeATape) {
  struct Case {
    const char* name;
    std::string file;
    int line;
    const char* problem;
  };
  const Case cases[] = {
      {"not a tape line in an earlier session", kHeader + "garbage\n" + kHeader + Line('+', "1"), 0,
       ""},
      {"not a tape line in the last", kHeader + Line('+', "1") + "garbage\n", 3, "not a tape line"},
      {"in a session that the last goes on from", kHeader + "garbage\n" + kResumed + Line('+', "1"),
       2, "not a tape line"},
      {"an entry edited to fault", kHeader + Line('+', "999") + Line('^', "999"), 3, "OverFlow..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ResumeSession session = FindResumeSession(c.file);
    EXPECT_EQ(session.problemLine, c.line);
    EXPECT_EQ(session.problem, c.problem);
  }
}

// Resuming reads the very file the tape appends to, when it is a regular
// one: a device holds nothing to go on from.
TEST(TapeResumeTest, ReadsTheTapesOwnFileAndNothingOfADevice) {
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  std::ofstream(path) << kHeader + Line('+', "7") + Line('P', "-");
  TapeFile tape;
  std::string reason;
  ASSERT_TRUE(tape.Open(path, reason)) << reason;
  ResumeSession session;
  ASSERT_EQ(ReadResumeSession(tape, session), 0);
  EXPECT_TRUE(session.goesOn);
  EXPECT_EQ(session.end.accumulator, 7);
  EXPECT_EQ(session.end.pendingOperator, '-');
  TapeFile device;
  ASSERT_TRUE(device.Open("/dev/null", reason)) << reason;
  ASSERT_EQ(ReadResumeSession(device, session), 0);
  EXPECT_FALSE(session.goesOn);
}

}  // namespace
}  // namespace talven
