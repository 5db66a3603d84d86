// What one line of pasted or piped text does: the grammar of figures as
// people copy them from spreadsheets, bank statements, invoices and web
// pages. Pure: a line in, its reading out; no screen, no state.
//
// A line is split into fields at blanks (spaces, tabs, other control
// characters, and the Unicode spaces). Each field is one of:
//   - a label: words, currency codes, anything without a figure's digits;
//     passed over;
//   - a date (2024-01-15, 15.01.2024, 1/15/24) or a time (12:30, 12:30:45);
//     passed over: a date is not a figure;
//   - an operator: + - * / ^ = (and the minus sign, the en dash, x and
//     division signs as their characters);
//   - a figure: digits with the marks people write, a currency sign before
//     or after ($1,200 300€ US$5), and a sign: -25, +25, the minus sign or an
//     en dash before it, a - after it (25.00-), or brackets around it
//     ((25.00)); in decimal mode an exponent (1e3, 1.5E-3);
//   - a calculation typed without blanks (12+3*4=, 3/4): figures joined by
//     operators, at least one of them not "-" (555-1234 and 2024-01 are not
//     calculations, and not figures either).
// In hexadecimal mode a field is a figure only when all of it, its sign
// aside, is hexadecimal digits; there are no marks and no exponents.
//
// The line then does one of three things:
//   - nothing: no figure (a blank line, a heading, labels and dates alone);
//   - keys: one figure, read as the calculator would read it typed
//     ("1,234.50" gives "1234.50", "1e3" gives "1000"), with its sign; or
//     figures joined by operators, typed as they stand (12+3*4= gives
//     "12+3*4="), the first figure alone allowed a sign;
//   - not read, with a short reason: two figures with nothing to join them
//     (3<tab>4.50, "Invoice 1042 $99.00"), a field with digits that is no
//     figure (A12, 1,23,4, 5%, 15,- for a price without cents, digits of
//     other scripts), a sign or operator that joins nothing, a negative
//     figure inside a calculation, or a figure longer than the entry reads
//     (kEntryReadLimit characters as typed).
//
// Grouping and the decimal mark: a form valid in one convention only is
// read in that one (1,234.50 and 1.234,50 are both 1234.5; 12,5 is 12.5; two
// or more of one mark, 1.234.567, group); a form valid in both, one mark
// with three digits after it (1,234 or 12.500), is read with the decimal
// mark of `marks`. Apostrophes (1'234.50) and no-break or thin spaces
// between digit groups always group; a plain space groups only where the
// locale's own grouping mark is a space. A group after the first has three
// digits, the first one to three and no leading zero.
//
// Being pure, it serves lines piped in as well as pasted ones; what a paste
// does with a reading (the operator key that completes each figure, a fault
// foreseen) is keys/paste_keys.h.
#pragma once

#include <string>
#include <string_view>

namespace talven {

// The user's way of writing figures, as the locale gives it.
struct NumberMarks {
  char decimal = '.';        // '.' or ','
  bool spaceGroups = false;  // the locale groups digits with a space
  // Not read yet: the environment's, read at the first paste (a start
  // without one need not load the locale).
  bool fromEnvironment = false;
};

// The marks of the numeric locale named `name` ("" for the one the
// environment names: LC_ALL, LC_NUMERIC, LANG), without changing the
// process's own: the tape file and every message keep the point. A locale
// that cannot be loaded gives the point.
NumberMarks NumberMarksOf(const char* name);

struct PastedLine {
  enum class Kind { kNothing, kKeys, kNotRead };
  Kind kind = Kind::kNothing;
  // kKeys: the figure characters and operators to type, the first figure
  // without its sign ("1234.50", "12+3*4="); its sign in `negative`.
  std::string keys;
  bool negative = false;
  // kNotRead: why, in a few words.
  std::string_view reason;
};

// Reasons a line is not read.
namespace not_read {
inline constexpr std::string_view kTwoFigures = "two figures with nothing to join them";
inline constexpr std::string_view kNoFigure = "a figure that cannot be read one way";
inline constexpr std::string_view kLoneOperator = "a sign or operator that joins nothing";
inline constexpr std::string_view kSignInside = "a negative figure inside a calculation";
inline constexpr std::string_view kTooLong = "a figure too long for the entry";
}  // namespace not_read

// The reading of `line` (UTF-8 text without its line break) in the mode
// `hexMode` names.
PastedLine ReadPastedLine(std::string_view line, bool hexMode, const NumberMarks& marks);

}  // namespace talven
