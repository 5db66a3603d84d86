#include "calc/paste_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "calc/parse_entry.h"
#include "calc/pasted_figure.h"
#include "calc/utf8.h"

namespace talven {
namespace {

using namespace paste_grammar;

bool IsNoBreakSpace(char32_t c) {
  return c == 0x00A0 || c == 0x2007 || c == 0x2009 || c == 0x202F;
}

bool IsBlank(char32_t c) {
  if (c < 0x80) return c <= 0x20 || c == 0x7F;
  return c == 0x7F || c == 0x85 || IsNoBreakSpace(c) || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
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
