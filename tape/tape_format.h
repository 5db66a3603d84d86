// The tape file's format: its columns, its marks and the words of its
// figures, in one table that the writer (tape_record) and the reader
// (tape_reader) both go by. One record a line, in the fixed columns of a
// printing calculator's paper tape:
//
//   column 1      a mark: what the line records
//   column 2      a blank
//   columns 3-24  the figure, right-aligned; a longer figure starts in
//                 column 3 and runs on past column 24
//
// Marks: "+" "-" "*" "/" "^" an entry with the operator applied to it; "="
// an entry typed after a total, which starts a new calculation; a blank mark
// (and no figure) a line made after a total with nothing typed; "T" a total,
// after "=" or Enter; "P" the operator key just pressed, which now waits for
// the next entry, its figure "+" "-" "*" "/" "^" "=" or "Enter" (after every
// operator key, below its entry and total: the one line that says which key
// waits when the session ends, and whether a total was "=" or Enter; alone
// where a paste turned the waiting operator for a negative figure); "C"
// the total set to 0 by Space; "H" a switch of mode, its figure "Hex" or
// "Decimal"; "!" a fault, the last line of a session; "#" the header that
// begins a session, ending in " resumed" when the session goes on from the
// one before it. Every line of the first version keeps its mark, its columns
// and its meaning; others parse this format: keep it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "calc/key_rules.h"
#include "view/face.h"
#include "view/layout.h"

namespace talven::tape_format {

// What a line records, by its mark; or that it is none of the file's lines.
enum class Kind { kHeader, kEntry, kTotal, kPending, kClear, kMode, kFault, kNotATapeLine };

inline constexpr char kHeaderMark = '#';
inline constexpr char kTotalMark = 'T';
inline constexpr char kPendingMark = 'P';
inline constexpr char kClearMark = 'C';
inline constexpr char kModeMark = 'H';
inline constexpr char kFaultMark = '!';
// The entry lines after a total: a number typed, which starts afresh, and nothing typed.
inline constexpr char kTypedAfterTotalMark = '=';
inline constexpr char kNothingAfterTotalMark = ' ';

struct MarkRow {
  char mark;
  Kind kind;
};

// Every mark a line may begin with.
inline constexpr MarkRow kMarks[] = {
    {'+', Kind::kEntry},
    {'-', Kind::kEntry},
    {'*', Kind::kEntry},
    {'/', Kind::kEntry},
    {'^', Kind::kEntry},
    {kTypedAfterTotalMark, Kind::kEntry},
    {kNothingAfterTotalMark, Kind::kEntry},
    {kTotalMark, Kind::kTotal},
    {kPendingMark, Kind::kPending},
    {kClearMark, Kind::kClear},
    {kModeMark, Kind::kMode},
    {kFaultMark, Kind::kFault},
    {kHeaderMark, Kind::kHeader},
};

// What a line that begins with `mark` records; nothing for no mark of the file.
constexpr std::optional<Kind> KindOfMark(char mark) {
  for (const MarkRow& row : kMarks) {
    if (row.mark == mark) return row.kind;
  }
  return std::nullopt;
}

// The figure starts after the mark and a blank (0-based), and stands
// right-aligned in a field as wide as the display's.
inline constexpr std::size_t kFigureStart = 2;
inline constexpr std::size_t kFigureWidth = layout::kFieldWidth;

// No line the calculator writes is longer: the line of the longest entry.
// A header is shorter by far.
inline constexpr std::size_t kLongestLine = kFigureStart + kMaxEntryLength;

// The header: "# STAMP talven VERSION", and the word after it for a session
// that goes on.
inline constexpr std::string_view kProgramWord = "talven";
inline constexpr std::string_view kResumedWord = "resumed";

// The figures of the "P" lines: the key that waits.
struct PendingRow {
  char key;
  std::string_view figure;
};
inline constexpr PendingRow kPendingFigures[] = {
    {'+', "+"}, {'-', "-"}, {'*', "*"}, {'/', "/"}, {'^', "^"}, {'=', "="}, {'\r', "Enter"},
};

// The figures of the "H" lines: the mode indicator's words.
inline constexpr std::string_view kHexFigure = kHexWord;
inline constexpr std::string_view kDecimalFigure = kDecimalWord;

}  // namespace talven::tape_format
