#include "calc/paste_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "calc/parse_entry.h"
#include "calc/utf8.h"

namespace talven {
namespace {

// A no-break, thin or figure space between two digits, or a plain space
// where the locale groups with one: a grouping mark, never a blank.
constexpr char32_t kGroupSpace = 0xE000;

// Exponents beyond this make a figure far longer than the entry reads.
constexpr long kMostExponent = 400;

bool IsDecimalDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

// Digits of other scripts: a figure a person sees, that the calculator
// cannot type. A field that holds one is not read, never passed over.
bool IsOtherDigit(char32_t c) {
  if (c < 0x0660) return false;
  return (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9) ||
         (c >= 0x0966 && c <= 0x096F) || (c >= 0x09E6 && c <= 0x09EF) ||
         (c >= 0xFF10 && c <= 0xFF19);
}

bool IsHexDigit(char32_t c) {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsNoBreakSpace(char32_t c) {
  return c == 0x00A0 || c == 0x2007 || c == 0x2009 || c == 0x202F;
}

bool IsBlank(char32_t c) {
  if (c < 0x80) return c <= 0x20 || c == 0x7F;
  return c == 0x7F || c == 0x85 || IsNoBreakSpace(c) || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

bool IsMinus(char32_t c) {
  return c == '-' || c == 0x2212 || c == 0x2013 || c == 0x2012;
}

// The operator key a character stands for, or 0.
char OperatorOf(char32_t c) {
  if (c >= '0' && c <= 'z') return c == '=' || c == '^' ? static_cast<char>(c) : 0;
  if (IsMinus(c)) return '-';
  switch (c) {
    case '+':
    case '*':
    case '/':
    case '^':
    case '=':
      return static_cast<char>(c);
    case 0x00D7:  // multiplication sign
      return '*';
    case 0x00F7:  // division sign
      return '/';
    default:
      return 0;
  }
}

bool IsCurrencySign(char32_t c) {
  switch (c) {
    case '$':
    case 0x00A2:  // cent
    case 0x00A3:  // pound
    case 0x00A5:  // yen
    case 0x20AC:  // euro
    case 0x20B9:  // rupee
    case 0x20BD:  // rouble
    case 0x20A9:  // won
    case 0x20AA:  // shekel
    case 0x20BA:  // lira
    case 0x20B1:  // peso
    case 0x20B4:  // hryvnia
    case 0x0E3F:  // baht
      return true;
    default:
      return false;
  }
}

// Splits the line at blanks; a group space stays inside its field, marked
// in `line` itself so that the fields can be views of it.
std::vector<std::u32string_view> Fields(std::u32string& line, const NumberMarks& marks) {
  std::vector<std::u32string_view> fields;
  fields.reserve(8);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size()) {
      char32_t& c = line[i];
      if (!IsBlank(c)) continue;
      const bool mayGroup = IsNoBreakSpace(c) || (c == ' ' && marks.spaceGroups);
      if (mayGroup && i > 0 && i + 1 < line.size() && IsDecimalDigit(line[i - 1]) &&
          IsDecimalDigit(line[i + 1])) {
        c = kGroupSpace;
        continue;
      }
    }
    if (i > start) fields.push_back(std::u32string_view(line).substr(start, i - start));
    start = i + 1;
  }
  return fields;
}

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

struct Figure {
  bool negative = false;
  std::string digits;
};

enum class FigureError { kNone, kNoFigure, kTooLong };

// The figure a field's body (no sign, no currency) is, as typed digits.
FigureError ReadBody(std::u32string_view body, bool hexMode, const NumberMarks& marks,
                     std::string& digits) {
  if (body.empty()) return FigureError::kNoFigure;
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
  return digits.size() > kEntryReadLimit ? FigureError::kTooLong : FigureError::kNone;
}

// Up to three capital letters and a currency sign (US$, A$), or the sign alone.
std::size_t CurrencyAt(std::u32string_view text, std::size_t at) {
  std::size_t letters = 0;
  while (letters < 3 && at + letters < text.size() && text[at + letters] >= 'A' &&
         text[at + letters] <= 'Z') {
    ++letters;
  }
  if (at + letters < text.size() && IsCurrencySign(text[at + letters])) return letters + 1;
  return 0;
}

// A whole field as one figure, with its sign and currency signs.
FigureError ReadFigure(std::u32string_view field, bool hexMode, const NumberMarks& marks,
                       Figure& figure) {
  bool negative = false;
  bool signed_ = false;
  if (field.size() >= 2 && field.front() == '(' && field.back() == ')') {
    negative = signed_ = true;
    field = field.substr(1, field.size() - 2);
  }
  bool currency = false;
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

bool IsDateOrTime(std::u32string_view field) {
  // The lengths of the digit runs; a date or a time has three at the most.
  struct Parts {
    std::array<std::size_t, 3> lengths{};
    std::size_t count = 0;
    std::size_t size() const { return count; }
    std::size_t operator[](std::size_t i) const { return lengths[i]; }
  } parts;
  char32_t separator = 0;
  std::size_t length = 0;
  for (const char32_t c : field) {
    if (IsDecimalDigit(c)) {
      ++length;
      continue;
    }
    if (c != '-' && c != '/' && c != '.' && c != ':') return false;
    if (separator != 0 && c != separator) return false;
    if (parts.count == 2) return false;
    separator = c;
    parts.lengths[parts.count++] = length;
    length = 0;
  }
  parts.lengths[parts.count++] = length;
  if (separator == ':') {
    return (parts.size() == 2 || parts.size() == 3) && parts[0] >= 1 && parts[0] <= 2 &&
           parts[1] == 2 && (parts.size() == 2 || parts[2] == 2);
  }
  if (parts.size() != 3) return false;
  const bool yearFirst =
      parts[0] == 4 && parts[1] >= 1 && parts[1] <= 2 && parts[2] >= 1 && parts[2] <= 2;
  const bool yearLast = parts[0] >= 1 && parts[0] <= 2 && parts[1] >= 1 && parts[1] <= 2 &&
                        (parts[2] == 2 || parts[2] == 4);
  return yearFirst || yearLast;
}

struct Token {
  char op = 0;  // 0 for a figure
  Figure figure;
};

// A calculation written without blanks: figures and operators, at least one
// operator not a minus, only the first figure signed.
FigureError ReadCalculation(std::u32string_view field, const NumberMarks& marks, bool hexMode,
                            std::vector<Token>& tokens) {
  std::vector<Token> found;
  bool plainOperator = false;
  std::size_t start = 0;
  bool leadingSign = false;
  if (!field.empty() && IsMinus(field[0])) {
    leadingSign = true;
    start = 1;
  }
  for (std::size_t i = start; i <= field.size(); ++i) {
    const char op = i < field.size() ? OperatorOf(field[i]) : 0;
    if (i < field.size() && op == 0) continue;
    const std::u32string_view operand = field.substr(start, i - start);
    if (operand.empty()) {
      // Only the last operator may stand with no figure after it.
      if (i != field.size() || found.empty() || found.back().op == 0) {
        return FigureError::kNoFigure;
      }
    } else {
      if (operand.size() > 1 && operand[0] == '0' && IsDecimalDigit(operand[1])) {
        return FigureError::kNoFigure;  // 2024-01, 555-0100: no figure starts so
      }
      Token figure;
      const FigureError error = ReadBody(operand, hexMode, marks, figure.figure.digits);
      if (error != FigureError::kNone) return error;
      figure.figure.negative = found.empty() && leadingSign;
      found.push_back(std::move(figure));
    }
    if (op != 0) {
      if (op != '-') plainOperator = true;
      Token t;
      t.op = op;
      found.push_back(t);
    }
    start = i + 1;
  }
  if (!plainOperator || found.size() < 2) return FigureError::kNoFigure;
  for (Token& t : found) tokens.push_back(std::move(t));
  return FigureError::kNone;
}

PastedLine NotRead(std::string_view reason) {
  PastedLine line;
  line.kind = PastedLine::Kind::kNotRead;
  line.reason = reason;
  return line;
}

std::string_view ReasonOf(FigureError error) {
  return error == FigureError::kTooLong ? not_read::kTooLong : not_read::kNoFigure;
}

// The common case, a bare figure of ASCII digits and at most one decimal
// mark that cannot be a grouping one, read without taking the line apart: it
// gives what the whole grammar gives for it.
bool ReadBareFigure(std::string_view text, bool hexMode, const NumberMarks& marks,
                    PastedLine& line) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (text.size() > kEntryReadLimit) return false;
  std::size_t point = std::string_view::npos;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (hexMode ? IsHexDigit(static_cast<unsigned char>(c))
                : IsDecimalDigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (!hexMode && (c == '.' || c == ',') && point == std::string_view::npos) {
      point = i;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  if (point != std::string_view::npos) {
    // One mark with three digits after it and one to three before may group.
    const std::size_t after = text.size() - point - 1;
    const bool mayGroup = after == 3 && point >= 1 && point <= 3 && text[0] != '0';
    if (mayGroup && text[point] != marks.decimal) return false;
  }
  line.kind = PastedLine::Kind::kKeys;
  line.keys.assign(text);
  if (point != std::string_view::npos) line.keys[point] = '.';
  return true;
}

// What one field adds to the tokens. A reason when it makes the line one
// that is not read.
std::string_view TakeField(std::u32string_view field, bool hexMode, const NumberMarks& marks,
                           std::vector<Token>& tokens) {
  bool allOperators = true;
  bool digits = false;
  for (const char32_t c : field) {
    allOperators = allOperators && OperatorOf(c) != 0;
    digits = digits || IsDecimalDigit(c) || IsOtherDigit(c);
    if (digits && !allOperators) break;
  }
  // A word: nothing in it can be a figure (in hexadecimal mode, letters can).
  if (!digits && !allOperators && !hexMode) return {};
  if (allOperators) {
    for (const char32_t c : field) {
      Token t;
      t.op = OperatorOf(c);
      tokens.push_back(t);
    }
    return {};
  }
  // No figure has a date's shape, and dates are many in a statement.
  if (digits && IsDateOrTime(field)) return {};
  Token figure;
  const FigureError error = ReadFigure(field, hexMode, marks, figure.figure);
  if (error == FigureError::kNone) {
    tokens.push_back(std::move(figure));
    return {};
  }
  if (error == FigureError::kTooLong) return not_read::kTooLong;
  if (!digits) {
    // A label, unless hexadecimal letters make a calculation (ff+a).
    std::vector<Token> letters;
    if (hexMode && ReadCalculation(field, marks, hexMode, letters) == FigureError::kNone) {
      for (Token& t : letters) tokens.push_back(std::move(t));
    }
    return {};
  }
  const FigureError calculation = ReadCalculation(field, marks, hexMode, tokens);
  if (calculation != FigureError::kNone) return ReasonOf(calculation);
  return {};
}

bool IsAsciiBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

// The fields of an ASCII line taken straight from its bytes, its words
// passed over there: the same as DecodeUtf8 and Fields give, for the
// common line of labels and one figure, at a fraction of the cost. Not
// where a plain space may group digits.
std::string_view TakeAsciiFields(std::string_view text, bool hexMode, const NumberMarks& marks,
                                 std::vector<Token>& tokens) {
  std::array<char32_t, 64> wide;
  for (std::size_t at = 0; at < text.size();) {
    if (IsAsciiBlank(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    bool digits = false;
    bool allOperators = true;
    for (; end < text.size() && !IsAsciiBlank(text[end]); ++end) {
      digits = digits || IsDecimalDigit(static_cast<unsigned char>(text[end]));
      allOperators = allOperators && OperatorOf(static_cast<unsigned char>(text[end])) != 0;
    }
    const std::string_view field = text.substr(at, end - at);
    at = end;
    if (!digits && !allOperators && !hexMode) continue;
    std::u32string longer;
    std::u32string_view characters;
    if (field.size() <= wide.size()) {
      std::copy(field.begin(), field.end(), wide.begin());
      characters = std::u32string_view(wide.data(), field.size());
    } else {
      longer.assign(field.begin(), field.end());
      characters = longer;
    }
    const std::string_view reason = TakeField(characters, hexMode, marks, tokens);
    if (!reason.empty()) return reason;
  }
  return {};
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

PastedLine ReadPastedLine(std::string_view text, bool hexMode, const NumberMarks& marks) {
  {
    PastedLine bare;
    if (ReadBareFigure(text, hexMode, marks, bare)) return bare;
  }
  std::vector<Token> tokens;
  tokens.reserve(4);
  if (!marks.spaceGroups && IsAscii(text)) {
    const std::string_view reason = TakeAsciiFields(text, hexMode, marks, tokens);
    if (!reason.empty()) return NotRead(reason);
  } else {
    std::u32string characters = DecodeUtf8(text);
    for (const std::u32string_view field : Fields(characters, marks)) {
      const std::string_view reason = TakeField(field, hexMode, marks, tokens);
      if (!reason.empty()) return NotRead(reason);
    }
  }
  if (tokens.empty()) return {};
  PastedLine line;
  line.kind = PastedLine::Kind::kKeys;
  line.negative = tokens[0].op == 0 && tokens[0].figure.negative;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const bool figureBefore = i > 0 && tokens[i - 1].op == 0;
    if (t.op != 0) {
      if (!figureBefore) return NotRead(not_read::kLoneOperator);
      line.keys.push_back(t.op);
      continue;
    }
    if (figureBefore) return NotRead(not_read::kTwoFigures);
    if (i > 0 && t.figure.negative) return NotRead(not_read::kSignInside);
    line.keys += t.figure.digits;
  }
  return line;
}

}  // namespace talven
