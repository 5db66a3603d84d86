// The pieces of the paste grammar that read one figure: the characters it
// is made of, and a field read as one figure with its sign, its currency
// signs and its marks (calc/paste_line.h has the rules).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "calc/paste_line.h"

namespace talven::paste_grammar {

// A no-break, thin or figure space between two digits, or a plain space
// where the locale groups with one: a grouping mark, never a blank.
inline constexpr char32_t kGroupSpace = 0xE000;

inline bool IsDecimalDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

// Digits of other scripts: a figure a person sees, that the calculator
// cannot type. A field that holds one is not read, never passed over.
inline bool IsOtherDigit(char32_t c) {
  if (c < 0x0660) return false;
  return (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9) ||
         (c >= 0x0966 && c <= 0x096F) || (c >= 0x09E6 && c <= 0x09EF) ||
         (c >= 0xFF10 && c <= 0xFF19);
}

inline bool IsHexDigit(char32_t c) {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool IsMinus(char32_t c) {
  return c == '-' || c == 0x2212 || c == 0x2013 || c == 0x2012;
}

// The operator key a character stands for, or 0.
inline char OperatorOf(char32_t c) {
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

inline bool IsCurrencySign(char32_t c) {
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

struct Figure {
  bool negative = false;
  std::string digits;
};

enum class FigureError { kNone, kNoFigure, kTooLong };

// The figure a field's body (no sign, no currency) is, as typed digits.
FigureError ReadBody(std::u32string_view body, bool hexMode, const NumberMarks& marks,
                     std::string& digits);

// A whole field as one figure, with its sign and currency signs.
FigureError ReadFigure(std::u32string_view field, bool hexMode, const NumberMarks& marks,
                       Figure& figure);

}  // namespace talven::paste_grammar
