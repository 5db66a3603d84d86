/*
 * Turns screen models into readable text and colour runs for comparisons and failure messages, and
 * builds a model back from such a picture. Cells hold code page 437 bytes, so text is converted to
 * UTF-8 on the way out and back to one byte per cell on the way in. Rows and columns count from 1,
 * and CellIndex maps them to the model's array.
 */
#include "tests/screen_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "console/cp437.h"

namespace talven::testing {

std::string Edged(std::string_view text) {
  std::string edged = "|";
  edged.append(text);
  edged += '|';
  return edged;
}

std::string ModelCodes(const ScreenModel& model, int row, int first, int last) {
  std::string cp437;
  for (int column = first; column <= last; ++column) {
    cp437 += static_cast<char>(model[CellIndex(row, column)].code);
  }
  return cp437;
}

std::string ModelText(const ScreenModel& model, int row, int first, int last) {
  return Cp437ToUtf8(ModelCodes(model, row, first, last));
}

std::string ModelColours(const ScreenModel& model, int row, int first, int last) {
  std::string runs;
  int count = 0;
  const Cell* previous = nullptr;
  // Writes out the run that `previous` stands for; before the first cell there is none. Seven
  // cells of 14 on 1 give "14/1x7".
  const auto flush = [&] {
    if (previous == nullptr) return;
    if (!runs.empty()) runs += ' ';
    runs += std::to_string(previous->foreground) + "/" + std::to_string(previous->background) +
            "x" + std::to_string(count);
  };
  for (int column = first; column <= last; ++column) {
    const Cell& cell = model[CellIndex(row, column)];
    if (previous != nullptr && cell.foreground == previous->foreground &&
        cell.background == previous->background) {
      ++count;
      continue;
    }
    flush();
    previous = &cell;
    count = 1;
  }
  // The loop writes a run only when the next one starts, so the last is still due.
  flush();
  return runs;
}

std::string DumpModel(const ScreenModel& model) {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (row < 10) text += ' ';
    text.append(std::to_string(row)).append(" ").append(Edged(ModelText(model, row, 1, kColumns)));
    text.append("  ").append(ModelColours(model, row, 1, kColumns)).append("\n");
  }
  return text;
}

std::string ScreenDifference(const ScreenModel& got, const ScreenModel& expected) {
  if (got == expected) return {};
  std::string rows;
  for (int row = 1; row <= kRows; ++row) {
    const Cell* a = &got[CellIndex(row, 1)];
    const Cell* b = &expected[CellIndex(row, 1)];
    // Compares whole cells, so a row whose text agrees but whose colours differ is listed too.
    if (std::equal(a, a + kColumns, b)) continue;
    rows += std::to_string(row) + " got      " + Edged(ModelText(got, row, 1, kColumns)) + "  " +
            ModelColours(got, row, 1, kColumns) + "\n";
    rows += std::to_string(row) + " expected " + Edged(ModelText(expected, row, 1, kColumns)) +
            "  " + ModelColours(expected, row, 1, kColumns) + "\n";
  }
  return rows;
}

std::string Utf8ToCp437(std::string_view text) {
  static const std::array<std::pair<char32_t, std::uint8_t>, 256> kReverse = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> table{};
    for (int i = 0; i < 256; ++i) {
      table[i] = {Cp437ToUnicode(static_cast<std::uint8_t>(i)), static_cast<std::uint8_t>(i)};
    }
    return table;
  }();
  std::string out;
  // Decodes one character per turn. For "é", bytes C3 A9, the lead gives 3 and the next byte adds
  // six bits: 3 << 6 | 0x29 = 0xE9. The bound on `i + k` keeps a sequence cut off at the end from
  // reading past the text.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
      c = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      c = lead & 0x1F;
    }
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
      continue;
    }
    // Stays '?' for a character the code page lacks, so each decoded character still fills exactly
    // one cell.
    char byte = '?';
    for (const auto& [unicode, code] : kReverse) {
      if (unicode == c) {
        byte = static_cast<char>(code);
        break;
      }
    }
    out += byte;
  }
  return out;
}

// Expects each row's text to fill kColumns cells and its colour runs to reach the last column. On
// false the model is left partly filled, up to the row that failed.
bool ModelOfPicture(const std::array<GoldenRow, kRows>& picture, ScreenModel& model) {
  model = ScreenModel{};
  for (int row = 1; row <= kRows; ++row) {
    const std::string text = Utf8ToCp437(picture[row - 1].text);
    if (text.size() != static_cast<std::size_t>(kColumns)) return false;
    std::string_view runs = picture[row - 1].colours;
    int column = 1;
    while (!runs.empty()) {
      const std::size_t space = runs.find(' ');
      int foreground = 0, background = 0, count = 0;
      // %d reads decimal only, so in "7/0x39" it stops at the x and yields 7, 0 and 39; %i would
      // take 0x39 as one hexadecimal number. The copy into a string gives sscanf the terminating
      // null that a view lacks.
      std::sscanf(std::string(runs.substr(0, space)).c_str(), "%d/%dx%d", &foreground, &background,
                  &count);
      for (int i = 0; i < count && column <= kColumns; ++i, ++column) {
        model[CellIndex(row, column)] =
            Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(column - 1)]),
                 static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background)};
      }
      runs = space == std::string_view::npos ? std::string_view{} : runs.substr(space + 1);
    }
    // Runs that cover too few cells leave `column` short of this, as does one that does not parse,
    // since its count stays 0.
    if (column != kColumns + 1) return false;
  }
  return true;
}

}  // namespace talven::testing
