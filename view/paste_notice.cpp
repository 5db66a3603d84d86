#include "view/paste_notice.h"

#include <cstdint>
#include <string>

#include "calc/utf8.h"
#include "console/cp437.h"
#include "view/colours.h"
#include "view/layout.h"

namespace talven {
namespace {

// Rows of the quoted line at most; a longer one ends in "...".
constexpr int kQuoteRows = 12;

const std::string kBlank(layout::kHelpColumns, ' ');

// The CP437 code that shows `c`, or 0 where there is none.
std::uint8_t Cp437Of(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  for (int code = 0x80; code <= 0xFF; ++code) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(code)) == c) {
      return static_cast<std::uint8_t>(code);
    }
  }
  return 0;
}

// The line as the screen can show it, in quotes: a tab as \t, a quote or a
// backslash after a backslash, a character CP437 lacks as "?".
std::string QuotedForScreen(std::string_view line) {
  std::string out = "\"";
  for (const char32_t c : DecodeUtf8(line)) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else {
      const std::uint8_t code = Cp437Of(c);
      out.push_back(code == 0 ? '?' : static_cast<char>(code));
    }
  }
  return out + "\"";
}

class Passing {
 public:
  explicit Passing(ConsoleSurface& console)
      : console_(console),
        row_(console.CursorRow()),
        column_(console.CursorColumn()),
        foreground_(console.foreground()),
        background_(console.background()) {
    UseColours(console, kPlainColours);  // the key list's
  }
  ~Passing() {
    console_.SetColours(foreground_, background_);
    console_.SetCursor(row_, column_);
  }
  Passing(const Passing&) = delete;
  Passing& operator=(const Passing&) = delete;

 private:
  ConsoleSurface& console_;
  int row_, column_, foreground_, background_;
};

void Blank(ConsoleSurface& console) {
  console.SetCursor(1, 1);
  for (int i = 0; i < layout::kHelpRows; ++i) console.WriteLine(kBlank);
}

void WriteRow(ConsoleSurface& console, int row, std::string_view text) {
  console.SetCursor(row, 1);
  console.WriteText(text.substr(0, layout::kHelpColumns));
}

}  // namespace

void ShowPasteNotice(ConsoleSurface& console, int count, int number, std::string_view line,
                     std::string_view reason) {
  const Passing passing(console);
  Blank(console);
  WriteRow(console, 1, "Pasted lines not read: " + std::to_string(count));
  WriteRow(console, 3, "The first, line " + std::to_string(number) + " of the paste:");
  std::string quoted = QuotedForScreen(line);
  const std::size_t room = static_cast<std::size_t>(layout::kHelpColumns) * kQuoteRows;
  if (quoted.size() > room) quoted = quoted.substr(0, room - 3) + "...";
  int row = 4;
  for (std::size_t at = 0; at < quoted.size(); at += layout::kHelpColumns) {
    WriteRow(console, row++, std::string_view(quoted).substr(at, layout::kHelpColumns));
  }
  WriteRow(console, row + 1, reason);
}

void BlankPasteNotice(ConsoleSurface& console) {
  const Passing passing(console);
  Blank(console);
}

}  // namespace talven
