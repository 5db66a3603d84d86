/*
 * Turns one pasted field into the characters to type for it, or into an error when it cannot be
 * read as a figure. ReadFigure peels brackets, sign and currency off the ends and hands the rest
 * to ReadBody, which the reading of calculations also calls directly for each operand. ReadBody
 * tries a short path for digits with an unambiguous mark, then cuts off an exponent and lets
 * ReadMantissa decide which marks group and which one is the decimal mark. No state is kept
 * between calls, and the result stays text, with '.' as its only mark.
 */
#include "calc/pasted_figure.h"

#include <algorithm>
#include <array>
#include <optional>

#include "calc/parse_entry.h"

namespace talven::paste_grammar {
namespace {

// Exponents beyond this make a figure far longer than the entry reads.
constexpr long kMostExponent = 400;

// Narrows by a plain cast, so callers must already have checked that the text is ASCII: digits,
// hexadecimal letters, or a '.' or ','.
std::string Ascii(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

// Digit groups split at `mark`: the first one to three digits without a
// leading zero, every other exactly three. Appends the digits to `out`.
bool Grouped(std::u32string_view text, char32_t mark, std::string& out) {
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    // With no mark left, find gives npos and min turns it into the end of the text. A trailing
    // mark therefore leaves an empty last group, which fails the three-digit test.
    const std::size_t end = std::min(text.find(mark, start), text.size());
    const std::u32string_view group = text.substr(start, end - start);
    for (const char32_t c : group) {
      if (!IsDecimalDigit(c)) return false;
    }
    if (first ? (group.empty() || group.size() > 3 || (group[0] == '0' && end < text.size()))
              : group.size() != 3) {
      return false;
    }
    for (const char32_t c : group) out.push_back(static_cast<char>(c));
    first = false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

bool AllDigits(std::u32string_view text) {
  for (const char32_t c : text) {
    if (!IsDecimalDigit(c)) return false;
  }
  return true;
}

struct Mantissa {
  std::string whole;     // digits before the decimal mark
  std::string fraction;  // digits after it
  bool point = false;    // a decimal mark was written
  // A mark was taken as a grouping one; ReadBody refuses such a mantissa when an exponent follows
  // it.
  bool grouped = false;
};

bool IsGroupMark(char32_t c) {
  return c == '.' || c == ',' || c == '\'' || c == 0x2019 || c == kGroupSpace;
}

// Digits with grouping and decimal marks, by the rules in the header.
std::optional<Mantissa> ReadMantissa(std::u32string_view text, const NumberMarks& marks) {
  Mantissa m;
  // The kinds of mark written, in order; a third kind is never a figure.
  std::array<char32_t, 3> kindList{};
  std::size_t kindCount = 0;
  std::size_t markCount = 0;
  for (const char32_t c : text) {
    if (IsDecimalDigit(c)) continue;
    if (!IsGroupMark(c)) return std::nullopt;
    ++markCount;
    if (std::find(kindList.begin(), kindList.begin() + kindCount, c) ==
        kindList.begin() + kindCount) {
      if (kindCount == kindList.size()) return std::nullopt;
      kindList[kindCount++] = c;
    }
  }
  const std::u32string_view kinds(kindList.data(), kindCount);
  if (kinds.empty()) {
    if (text.empty()) return std::nullopt;
    m.whole = Ascii(text);
    return m;
  }
  const auto splitAtPoint = [&](std::size_t at, char32_t group) -> bool {
    const std::u32string_view before = text.substr(0, at);
    const std::u32string_view after = text.substr(at + 1);
    // Digits may be missing on one side of the mark (.5 or 5.) but not on both.
    if (!AllDigits(after) || (before.empty() && after.empty())) return false;
    if (group == 0) {
      if (!AllDigits(before)) return false;
      m.whole = Ascii(before);
    } else if (!Grouped(before, group, m.whole)) {
      return false;
    } else {
      m.grouped = true;
    }
    m.point = true;
    m.fraction = Ascii(after);
    return true;
  };
  if (kinds.size() == 1) {
    const char32_t mark = kinds[0];
    const bool canBePoint = (mark == '.' || mark == ',') && markCount == 1;
    if (!canBePoint) {
      if (!Grouped(text, mark, m.whole)) return std::nullopt;
      m.grouped = true;
      return m;
    }
    const std::size_t at = text.find(mark);
    // Grouped appends as it goes and can fail halfway (12,5 leaves 12 behind), so this trial must
    // not write to m.whole.
    std::string grouped;
    const bool canGroup = Grouped(text, mark, grouped);
    // Valid both ways: the locale's decimal mark decides.
    if (canGroup && mark != static_cast<char32_t>(marks.decimal)) {
      m.whole = std::move(grouped);
      m.grouped = true;
      return m;
    }
    if (!splitAtPoint(at, 0)) return std::nullopt;
    return m;
  }
  if (kinds.size() != 2) return std::nullopt;
  // Two marks: the last one, written once, is the decimal mark.
  const std::size_t at = text.find_last_not_of(U"0123456789");
  const char32_t point = text[at];
  if (point != '.' && point != ',') return std::nullopt;
  if (text.find(point) != at) return std::nullopt;
  const char32_t group = kinds[0] == point ? kinds[1] : kinds[0];
  if (!splitAtPoint(at, group)) return std::nullopt;
  return m;
}

}  // namespace

FigureError ReadBody(std::u32string_view body, bool hexMode, const NumberMarks& marks,
                     std::string& digits) {
  if (body.empty()) return FigureError::kNoFigure;
  // Must return before the search for an exponent, because e is a digit in this mode: 1e3 stays
  // 1e3.
  if (hexMode) {
    for (const char32_t c : body) {
      if (!IsHexDigit(c)) return FigureError::kNoFigure;
    }
    digits = Ascii(body);
    return digits.size() > kEntryReadLimit ? FigureError::kTooLong : FigureError::kNone;
  }
  // Most figures: digits and a decimal mark that cannot be a grouping one.
  std::size_t mark = std::u32string_view::npos;
  bool plain = true;
  for (std::size_t i = 0; plain && i < body.size(); ++i) {
    if (IsDecimalDigit(body[i])) continue;
    plain = (body[i] == '.' || body[i] == ',') && mark == std::u32string_view::npos;
    mark = i;
  }
  if (plain && body.size() > (mark == std::u32string_view::npos ? 0 : 1)) {
    // 1,234 could be grouped. With ',' as the decimal mark it becomes 1.234 here; with '.' it goes
    // on to ReadMantissa and becomes 1234. The leading zero of 0,125 rules grouping out, so it is
    // 0.125 under either mark.
    const bool mayGroup = mark != std::u32string_view::npos && body.size() - mark - 1 == 3 &&
                          mark >= 1 && mark <= 3 && body[0] != '0';
    if (!mayGroup || body[mark] == static_cast<char32_t>(marks.decimal)) {
      digits = Ascii(body);
      if (mark != std::u32string_view::npos) digits[mark] = '.';
      return digits.size() > kEntryReadLimit ? FigureError::kTooLong : FigureError::kNone;
    }
  }
  long exponent = 0;
  bool hasExponent = false;
  const std::size_t e = body.find_first_of(U"eE");
  std::u32string_view mantissaText = body;
  if (e != std::u32string_view::npos) {
    std::u32string_view rest = body.substr(e + 1);
    bool negativeExponent = false;
    if (!rest.empty() && (rest[0] == '+' || IsMinus(rest[0]))) {
      negativeExponent = IsMinus(rest[0]);
      rest.remove_prefix(1);
    }
    if (rest.empty() || !AllDigits(rest)) return FigureError::kNoFigure;
    for (const char32_t c : rest) {
      // Held at one past the limit, so a long run of digits cannot overflow and still fails the
      // range test below.
      exponent = std::min(exponent * 10 + static_cast<long>(c - U'0'), kMostExponent + 1);
    }
    if (negativeExponent) exponent = -exponent;
    hasExponent = true;
    mantissaText = body.substr(0, e);
  }
  const std::optional<Mantissa> m = ReadMantissa(mantissaText, marks);
  if (!m || (hasExponent && m->grouped)) return FigureError::kNoFigure;
  if (!hasExponent) {
    digits = m->whole;
    if (m->point) digits.append(".").append(m->fraction);
  } else {
    if (exponent > kMostExponent || exponent < -kMostExponent) return FigureError::kTooLong;
    // Moves the decimal mark: what typing the figure without an exponent gives.
    std::string all = m->whole + m->fraction;
    // The number of digits in `all` that stand before the decimal mark. For 1.5E-3 that is 1 - 3 =
    // -2: three zeros go in front of 15, point becomes 1, and the result is 0.0015. For 1e3 it is
    // 4: three zeros go behind, giving 1000 with no mark.
    long point = static_cast<long>(m->whole.size()) + exponent;
    if (point <= 0) {
      all.insert(0, static_cast<std::size_t>(1 - point), '0');
      point = 1;
    }
    if (static_cast<std::size_t>(point) >= all.size()) {
      all.append(static_cast<std::size_t>(point) - all.size(), '0');
      digits = std::move(all);
    } else {
      digits = all.substr(0, static_cast<std::size_t>(point)) + "." +
               all.substr(static_cast<std::size_t>(point));
    }
  }
  // Measured with the exponent written out and the grouping marks gone: 1e254 makes 255 characters
  // and passes, 1e255 does not.
  return digits.size() > kEntryReadLimit ? FigureError::kTooLong : FigureError::kNone;
}

namespace {

// Up to three capital letters and a currency sign (US$, A$), or the sign alone.
std::size_t CurrencyAt(std::u32string_view text, std::size_t at) {
  std::size_t letters = 0;
  while (letters < 3 && at + letters < text.size() && text[at + letters] >= 'A' &&
         text[at + letters] <= 'Z') {
    ++letters;
  }
  // Without a currency sign after them the letters are left alone, so hexadecimal AB loses
  // nothing.
  if (at + letters < text.size() && IsCurrencySign(text[at + letters])) return letters + 1;
  return 0;
}

}  // namespace

FigureError ReadFigure(std::u32string_view field, bool hexMode, const NumberMarks& marks,
                       Figure& figure) {
  bool negative = false;
  bool signed_ = false;
  // Brackets count as the sign, so another one inside, as in (-5), is not stripped and makes
  // ReadBody refuse the field.
  if (field.size() >= 2 && field.front() == '(' && field.back() == ')') {
    negative = signed_ = true;
    field = field.substr(1, field.size() - 2);
  }
  bool currency = false;
  // Takes a sign and a currency in either order: -$5 and $-5 both leave 5. The loop after this one
  // shares the two flags, so a field gets one of each in total, and $5€ keeps its euro sign and is
  // refused.
  for (bool more = true; more && !field.empty();) {
    more = false;
    if (!signed_ && (IsMinus(field[0]) || field[0] == '+')) {
      negative = IsMinus(field[0]);
      signed_ = more = true;
      field.remove_prefix(1);
    } else if (const std::size_t length = currency ? 0 : CurrencyAt(field, 0)) {
      currency = more = true;
      field.remove_prefix(length);
    }
  }
  for (bool more = true; more && !field.empty();) {
    more = false;
    if (!signed_ && IsMinus(field.back())) {
      // 15,- and 15.- are prices written without cents, not negatives.
      if (field.size() >= 2 && (field[field.size() - 2] == ',' || field[field.size() - 2] == '.')) {
        return FigureError::kNoFigure;
      }
      negative = signed_ = more = true;
      field.remove_suffix(1);
    } else if (!currency && IsCurrencySign(field.back())) {
      currency = more = true;
      field.remove_suffix(1);
    }
  }
  figure.negative = negative;
  return ReadBody(field, hexMode, marks, figure.digits);
}

}  // namespace talven::paste_grammar
