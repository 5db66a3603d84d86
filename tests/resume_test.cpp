// Taking a session up again, on the in-memory console: a session with a
// tape file ends (Q, killed, a fault), a run with --resume takes it up from
// the file, and its first screen and its state must be those the first
// session ended with; going on from there must give the same screen and the
// same lines as one session without a break.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "calc/key_rules.h"
#include "console/keys.h"
#include "tape/tape_file.h"
#include "tape/tape_replay.h"
#include "tests/key_notation.h"
#include "tests/scratch_directory.h"
#include "tests/screen_harness.h"
#include "tests/tape_session.h"

namespace talven::testing {
namespace {

using Keys = std::vector<std::string>;

::testing::AssertionResult SameState(const CalcState& a, const CalcState& b) {
  if (a.accumulator != b.accumulator || a.entryText != b.entryText ||
      a.pendingOperator != b.pendingOperator || a.hexMode != b.hexMode ||
      a.numberTyped != b.numberTyped || a.tapeLines != b.tapeLines) {
    return ::testing::AssertionFailure()
           << "total " << a.accumulator << " / " << b.accumulator << ", waiting "
           << static_cast<int>(a.pendingOperator) << " / " << static_cast<int>(b.pendingOperator)
           << ", hex " << a.hexMode << " / " << b.hexMode << ", typed " << a.numberTyped << " / "
           << b.numberTyped << ", entry |" << a.entryText << "| / |" << b.entryText << "|";
  }
  return ::testing::AssertionSuccess();
}

enum class End { kQuit, kKilled, kFault };

const char* Name(End end) {
  switch (end) {
    case End::kQuit:
      return "Q";
    case End::kKilled:
      return "killed";
    case End::kFault:
      return "fault";
  }
  return "?";
}

// One session in a tape file of its own, ended as asked.
class Session {
 public:
  Session() {
    std::string reason;
    EXPECT_TRUE(tape_.Open(path_, reason)) << reason;
  }

  // Runs `keys`, all at once (one frame, so one sync), then the ending.
  // Killed: the run is left where it waits, its file as it is, which is what
  // SIGKILL leaves.
  void Run(const Keys& keys, End end) {
    ScreenHarness screen;
    screen.SetTape(&tape_);
    screen.backend().TypeAtOnce(keys);
    if (end == End::kQuit) screen.backend().TypeEach({"q"});
    if (end == End::kFault) {
      // Right after the last key: an entry one key too long faults.
      screen.backend().TypeAtOnce(Keys(kMaxEntryLength + 1, "9"));
      screen.backend().TypeEach({"q"});
    }
    EXPECT_EQ(screen.Run(), end != End::kKilled) << screen.Dump();
  }

  const std::string& path() const { return path_; }

 private:
  ScratchDirectory directory_;
  std::string path_ = directory_ / "tape.txt";
  TapeFile tape_;
};

// Resumes from `path`, types `more`, and checks the first screen and state
// against `atEnd`, then the end against `unbroken`.
void ResumeAndCompare(const std::string& path, ScreenHarness& atEnd, const Keys& more,
                      ScreenHarness& unbroken) {
  TapeFile tape;
  std::string reason;
  ASSERT_TRUE(tape.Open(path, reason)) << reason;
  ResumeSession session;
  ASSERT_EQ(ReadResumeSession(tape, session), 0);
  ASSERT_EQ(session.problemLine, 0) << session.problem;
  ScreenHarness resumed;
  resumed.SetTape(&tape);
  resumed.SetResume(&session);
  resumed.backend().TypeAtOnce(more);
  EXPECT_FALSE(resumed.Run());
  ASSERT_FALSE(resumed.backend().frames().empty());
  // The first frame is the resumed screen, every cell and colour of it.
  EXPECT_TRUE(SameScreen(resumed.backend().frames().front(), atEnd.backend().presented()));
  EXPECT_TRUE(SameScreen(resumed.backend().presented(), unbroken.backend().presented()));
  EXPECT_TRUE(SameState(resumed.state(), unbroken.state()));
}

// The keys of the fuzzer's alphabet that the file can carry: everything but
// F1 (the help's colours are not in the file) and the quit keys.
class KeyPicker {
 public:
  explicit KeyPicker(unsigned seed) : random_(seed) {}

  std::string Any() {
    static const char* const kKeys[] = {
        "0", "1", "2", "3", "4", "5", "6",  "7",  "8", "9", ".", "a", "F",  "c",
        "+", "-", "*", "/", "^", "=", "\r", "\b", " ", "h", "H", "x", "\t",
    };
    // Digits twice as often, so that entries grow.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kKeys) + 9);
    const std::size_t at = pick(random_);
    if (at >= std::size(kKeys)) return std::string(1, static_cast<char>('0' + at % 10));
    if (at + 1 == std::size(kKeys)) return ExtendedKey(60);  // F2, ignored
    return kKeys[at];
  }
  std::string Operator() {
    static const char* const kOperators[] = {"+", "-", "*", "/", "^", "=", "\r"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kOperators) - 1);
    return kOperators[pick(random_)];
  }
  std::size_t Up(std::size_t most) {
    return std::uniform_int_distribution<std::size_t>(0, most)(random_);
  }

 private:
  std::mt19937 random_;
};

enum class Last { kOperator, kSpace, kModeKey };

// Random keys, then an operator key, then keys that type nothing, the last
// of them of the kind asked: the file then holds all that the screen and the
// state show (a figure being typed is never on the tape).
Keys SessionKeys(KeyPicker& picker, Last last) {
  Keys keys;
  // Up to some 30 operator keys: a resumed session draws only the last
  // eleven entries, and works out those before by the rules alone.
  for (std::size_t n = 5 + picker.Up(120); n > 0; --n) keys.push_back(picker.Any());
  keys.push_back(picker.Operator());
  static const char* const kTypeNothing[] = {" ", "H", "h", "\b", "x"};
  for (std::size_t n = picker.Up(3); n > 0; --n) keys.push_back(kTypeNothing[picker.Up(4)]);
  if (last == Last::kSpace) keys.push_back(" ");
  if (last == Last::kModeKey) keys.push_back("H");
  return keys;
}

// A run that must not fault on its own: those that do are drawn again.
bool Faults(const Keys& keys) {
  ScreenHarness screen;
  screen.backend().TypeEach(keys);
  return screen.Run();
}

TEST(ResumeTest, RandomSessionsEndedEachWayResumeAsTheyStood) {
  constexpr int kRounds = 60;
  int compared = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const Last last : {Last::kOperator, Last::kSpace, Last::kModeKey}) {
      for (const End end : {End::kQuit, End::kKilled, End::kFault}) {
        KeyPicker picker(static_cast<unsigned>(round * 9 + static_cast<int>(last) * 3 +
                                               static_cast<int>(end) + 1));
        Keys keys = SessionKeys(picker, last);
        Keys more;
        for (std::size_t n = 3 + picker.Up(20); n > 0; --n) more.push_back(picker.Any());
        Keys whole = keys;
        whole.insert(whole.end(), more.begin(), more.end());
        if (Faults(keys) || Faults(whole)) continue;
        std::string shown;
        for (const auto& key : keys) shown += key == "\r" ? "<Enter>" : key == "\b" ? "<BS>" : key;
        SCOPED_TRACE(std::string(Name(end)) + " after |" + shown + "|");

        ScreenHarness atEnd;
        atEnd.backend().TypeEach(keys);
        ASSERT_FALSE(atEnd.Run());

        Session first;
        first.Run(keys, end);
        ScreenHarness unbroken;
        ScratchDirectory directory;
        TapeFile unbrokenTape;
        std::string reason;
        ASSERT_TRUE(unbrokenTape.Open(directory / "tape.txt", reason));
        unbroken.SetTape(&unbrokenTape);
        unbroken.backend().TypeAtOnce(whole);
        ASSERT_FALSE(unbroken.Run());

        // The state the first session ended in, and what the rules alone make of the file.
        CalcState worked = FindResumeSession(FileText(first.path())).end;
        worked.tapeLines = atEnd.state().tapeLines;
        EXPECT_TRUE(SameState(worked, atEnd.state()));

        ResumeAndCompare(first.path(), atEnd, more, unbroken);
        EXPECT_EQ(Body(FileText(first.path())), Body(FileText(directory / "tape.txt")));
        ++compared;
      }
    }
  }
  // Many random runs fault on their own (a power, a long hexadecimal
  // entry); enough do not.
  EXPECT_GT(compared, kRounds * 3);
}

// The cases a random run rarely meets, one by one.
TEST(ResumeTest, ChosenSessionsResumeAsTheyStood) {
  const char* const cases[] = {
      "12+3*",                             // the operator waiting
      "12+3=",                             // a total by =
      "12+3<Enter>",                       // a total by Enter: the same screen, another key waiting
      "Hff H+",                            // hex letters typed, read in decimal after an H
      "H ff+1=  H",                        // the total's hexadecimal form stays until the next key
      "5+3=<Space>",                       // Space after a total
      "1+2+3+4+5+6+7+8+9+10+11+12+13+",    // more lines than the tape shows
      "H 1+2+3+4+5+6+7+8+9+A+B+C+D+",      // and the last H above them
      "12345678901234567890123456789+2=",  // an entry longer than the display
      "7=5<BS>+",                          // an entry typed and taken back after a total
  };
  for (const char* keys : cases) {
    for (const End end : {End::kQuit, End::kKilled}) {
      SCOPED_TRACE(std::string(Name(end)) + " after " + keys);
      const Keys typed = ParseKeys(keys);
      const Keys more = ParseKeys("4=");
      Keys whole = typed;
      whole.insert(whole.end(), more.begin(), more.end());
      ScreenHarness atEnd;
      atEnd.backend().TypeEach(typed);
      ASSERT_FALSE(atEnd.Run());
      Session first;
      first.Run(typed, end);
      ScreenHarness unbroken;
      unbroken.backend().TypeEach(whole);
      ASSERT_FALSE(unbroken.Run());
      ResumeAndCompare(first.path(), atEnd, more, unbroken);
    }
  }
}

// A total the hexadecimal display cannot show faults after the key has
// changed the total: the file stops before that key, and so does the resume.
TEST(ResumeTest, FaultAfterTheTotalChangedResumesAsBeforeTheKey) {
  const Keys typed = ParseKeys("H FFFFFFFF*10000*");
  ScreenHarness atEnd;
  atEnd.backend().TypeEach(typed);
  ASSERT_FALSE(atEnd.Run());
  ScratchDirectory directory;
  const std::string path = directory / "tape.txt";
  {
    TapeFile tape;
    std::string reason;
    ASSERT_TRUE(tape.Open(path, reason)) << reason;
    ScreenHarness first;
    first.SetTape(&tape);
    first.backend().TypeEach(typed);
    first.backend().TypeEach(ParseKeys("10000*q"));
    ASSERT_TRUE(first.Run());
    EXPECT_NE(first.state().accumulator, atEnd.state().accumulator);  // changed, then faulted
  }
  const Keys more = ParseKeys("2=");
  Keys whole = typed;
  whole.insert(whole.end(), more.begin(), more.end());
  ScreenHarness unbroken;
  unbroken.backend().TypeEach(whole);
  ASSERT_FALSE(unbroken.Run());
  ResumeAndCompare(path, atEnd, more, unbroken);
}

}  // namespace
}  // namespace talven::testing
