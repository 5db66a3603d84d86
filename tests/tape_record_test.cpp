/*
 * Compares the text of tape lines with literals, all in memory and without opening a tape file.
 * Two tables pair inputs or finished records with the line expected, and a loop under SCOPED_TRACE
 * names the row that differs. The operator test instead carries one CalcState through two
 * ApplyOperator calls and passes each step to OperatorRecords, so there the order of calls
 * matters. Blanks and line breaks are part of the literals: a change to padding, marks or number
 * format has to be made in them too.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "calc/fault.h"
#include "tape/tape_record.h"

namespace talven {
namespace {

// The record is made while the table is being built, before the loop runs. A record function that
// throws therefore ends the test without a trace naming its row.
struct RecordCase {
  const char* name;
  std::string record;
  const char* expected;
};

// Column 1 the mark, column 2 blank, the figure right-aligned to column 24.
TEST(TapeRecordTest, MarkThenFigureRightAligned) {
  // A figure is padded to 22 characters after the mark and its blank: "12" gets 20 blanks, and 26
  // characters get none and are not cut. After "=" or Enter the flag decides, not the text: true
  // with empty text keeps the "=" mark, false leaves the line blank. Hex totals print as 32 bits,
  // so 281 gives 119 and -1 gives FFFFFFFF.
  const RecordCase cases[] = {
      {"added", EntryRecord('+', true, "12"), "+                     12\n"},
      {"subtracted", EntryRecord('-', true, "4"), "-                      4\n"},
      {"multiplied", EntryRecord('*', true, "5"), "*                      5\n"},
      {"divided", EntryRecord('/', true, "2"), "/                      2\n"},
      {"raised", EntryRecord('^', true, ".5"), "^                     .5\n"},
      {"nothing typed", EntryRecord('*', false, ""), "*                       \n"},
      {"typed as is", EntryRecord('+', true, "1.2.3"), "+                  1.2.3\n"},
      {"hex letters in their case", EntryRecord('+', true, "fF"), "+                     fF\n"},
      // No arithmetic after a total: a number typed starts afresh, "=" ...
      {"after =, typed", EntryRecord('=', true, "7"), "=                      7\n"},
      {"after Enter, typed", EntryRecord('\r', true, "7"), "=                      7\n"},
      {"after =, typed and taken back", EntryRecord('=', true, ""), "=                       \n"},
      // ... and nothing typed leaves the total: a blank line, as on screen.
      {"after =, nothing typed", EntryRecord('=', false, ""), "                        \n"},
      {"after Enter, nothing typed", EntryRecord('\r', false, ""), "                        \n"},
      {"22 characters fill the field", EntryRecord('+', true, "1234567890123456789012"),
       "+ 1234567890123456789012\n"},
      {"a longer entry runs on, all of it", EntryRecord('+', true, "12345678901234567890123456"),
       "+ 12345678901234567890123456\n"},
      {"total", TotalRecord(60, false), "T                     60\n"},
      {"negative total", TotalRecord(-0.5, false), "T                    -.5\n"},
      {"negative zero", TotalRecord(-0.0, false), "T                      0\n"},
      {"exponent form", TotalRecord(1e16, false), "T                  1D+16\n"},
      {"22 characters fill the field", TotalRecord(1.2345678901234567e-99, false),
       "T  1.234567890123457D-99\n"},
      {"hex total", TotalRecord(281, true), "T                    119\n"},
      {"hex total, negative", TotalRecord(-1, true), "T               FFFFFFFF\n"},
      {"hex total rounds as shown", TotalRecord(2.5, true), "T                      2\n"},
      {"cleared", ClearRecord(false), "C                      0\n"},
      {"cleared in hex", ClearRecord(true), "C                      0\n"},
      {"to hex", ModeRecord(true), "H                    Hex\n"},
      {"to decimal", ModeRecord(false), "H                Decimal\n"},
      {"fault", FaultRecord(), "!            OverFlow...\n"},
      {"waiting +", PendingRecord('+'), "P                      +\n"},
      {"waiting ^", PendingRecord('^'), "P                      ^\n"},
      {"waiting =", PendingRecord('='), "P                      =\n"},
      {"waiting Enter", PendingRecord('\r'), "P                  Enter\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.record, c.expected);
  }
}

// An operator key's lines go together: the entry, after a total key the
// total, and always the key that now waits.
TEST(TapeRecordTest, OperatorKeyWritesItsEntryTheTotalAndTheKeyThatWaits) {
  // A new state has "+" waiting, which is why the first entry is marked "+" although the key
  // pressed is "*".
  CalcState state;
  state.entryText = "12";
  state.numberTyped = true;
  const OperatorStep plus = ApplyOperator(state, '*');
  // Takes the state as ApplyOperator left it, since the P line names the new key. "*" is no total
  // key, so no T line comes between.
  EXPECT_EQ(OperatorRecords(plus, state),
            "+                     12\n"
            "P                      *\n");
  state.entryText = "5";
  state.numberTyped = true;
  // Continues from the same state: the waiting "*" marks the 5, and 12 * 5 gives the total 60.
  const OperatorStep enter = ApplyOperator(state, '\r');
  EXPECT_EQ(OperatorRecords(enter, state),
            "*                      5\n"
            "T                     60\n"
            "P                  Enter\n");
}

// Enter is the key whose figure is a word, "Enter", not the character itself.
TEST(TapeRecordTest, WaitingKeysAndTheirFiguresGoBothWays) {
  for (char key : {'+', '-', '*', '/', '^', '=', '\r'}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(PendingKey(PendingFigure(key)), key);
  }
  // Text that is no waiting key's figure gives 0, the empty string included; case counts, so
  // "enter" is not Enter.
  EXPECT_EQ(PendingKey("x"), 0);
  EXPECT_EQ(PendingKey(""), 0);
  EXPECT_EQ(PendingKey("enter"), 0);
}

TEST(TapeRecordTest, HexTotalOutsideThe32BitRangeFaultsAsTheDisplayDoes) {
  // 1e10 is above 4294967295, the largest value 32 bits hold. The Fault comes out of TotalRecord
  // itself, so the caller gets no line to write.
  EXPECT_THROW(TotalRecord(1e10, true), Fault);
}

// Seconds east of UTC, negative to the west: -12600 is written -03:30.
struct HeaderCase {
  long offsetSeconds;
  const char* expected;
};

TEST(TapeRecordTest, HeaderHasTheLocalTimeWithItsOffsetAndTheVersion) {
  const HeaderCase cases[] = {
      {0, "# 2026-03-09T07:05:03+00:00 talven " TALVEN_VERSION "\n"},
      {3600, "# 2026-03-09T07:05:03+01:00 talven " TALVEN_VERSION "\n"},
      {-(3 * 3600 + 30 * 60), "# 2026-03-09T07:05:03-03:30 talven " TALVEN_VERSION "\n"},
      {5 * 3600 + 45 * 60, "# 2026-03-09T07:05:03+05:45 talven " TALVEN_VERSION "\n"},
      // A time zone may lie more than a day from UTC, as TZ=XXX+24:59 does.
      {-(24 * 3600 + 59 * 60), "# 2026-03-09T07:05:03-24:59 talven " TALVEN_VERSION "\n"},
      {24 * 3600, "# 2026-03-09T07:05:03+24:00 talven " TALVEN_VERSION "\n"},
      // Seconds of an offset are dropped, as date's %:z drops them.
      {-(3600 + 30), "# 2026-03-09T07:05:03-01:00 talven " TALVEN_VERSION "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offsetSeconds);
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 7;
    local.tm_min = 5;
    local.tm_sec = 3;
    // The offset is only printed, never added to the clock, so 07:05:03 stays the same in every
    // row.
    local.tm_gmtoff = c.offsetSeconds;
    EXPECT_EQ(HeaderRecord(local), c.expected);
  }
}

TEST(TapeRecordTest, ResumedHeaderSaysSo) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  // The day counts from 1 and must be set; the month counts from 0, so the zero left there is
  // January.
  local.tm_mday = 1;
  EXPECT_EQ(HeaderRecord(local, true),
            "# 2026-01-01T00:00:00+00:00 talven " TALVEN_VERSION " resumed\n");
}

}  // namespace
}  // namespace talven
