// One session that puts every kind of line in the tape file, and the file it
// writes: for the screen test and the end-to-end test alike.
#pragma once

#include <regex>
#include <string>
#include <string_view>

#include "view/layout.h"

namespace talven::testing {

// A record in the file's columns, as the calculator writes it: the mark, a
// blank, and the figure right-aligned in the display field's width (a longer
// one runs on), with its line break.
inline std::string RecordLine(char mark, std::string_view figure) {
  constexpr std::size_t kFigureWidth = layout::kFieldWidth;
  std::string line{mark, ' '};
  if (figure.size() < kFigureWidth) line.append(kFigureWidth - figure.size(), ' ');
  return line.append(figure) + "\n";
}

// The file's lines without the headers and fault lines that end and begin
// sessions: what one session without a break would have written.
inline std::string Body(const std::string& file) {
  std::string body;
  for (std::size_t start = 0, end; (end = file.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = file.substr(start, end - start + 1);
    if (!line.starts_with("#") && !line.starts_with("!")) body += line;
  }
  return body;
}

// Every operator, "=" and Enter, a line after a total with nothing typed,
// Space, H with hexadecimal entries, an entry longer than the display, and
// an entry typed and taken back after a total. Only one-character keys, so
// that a terminal can type them as they stand.
inline constexpr std::string_view kTapeSessionKeys =
    "12+3-4*5/2^2=  -6<Enter>  <Space>  H ff+1A<Enter>  H 1234567890123456789012345*2=  5<BS>+";

// The file after the header line: below each operator key's lines, the key
// that then waits.
inline constexpr std::string_view kTapeSessionLines =
    "+                     12\n"
    "P                      +\n"
    "+                      3\n"
    "P                      -\n"
    "-                      4\n"
    "P                      *\n"
    "*                      5\n"
    "P                      /\n"
    "/                      2\n"
    "P                      ^\n"
    "^                      2\n"
    "T                 756.25\n"
    "P                      =\n"
    "                        \n"
    "P                      -\n"
    "-                      6\n"
    "T                 750.25\n"
    "P                  Enter\n"
    "C                      0\n"
    "H                    Hex\n"
    "=                     ff\n"
    "P                      +\n"
    "+                     1A\n"
    "T                    119\n"
    "P                  Enter\n"
    "H                Decimal\n"
    "= 1234567890123456789012345\n"
    "P                      *\n"
    "*                      2\n"
    "T  2.469135780246914D+24\n"
    "P                      =\n"
    "=                       \n"
    "P                      +\n";

// Then a power too large for a double: the entry reaches the tape, the power
// never does, and the fault's line ends the file.
inline constexpr std::string_view kTapeFaultKeys = "999^999=";
inline constexpr std::string_view kTapeFaultLines =
    "+                    999\n"
    "P                      ^\n"
    "!            OverFlow...\n";

// Whether `file` is one session's header followed by exactly `lines`.
inline ::testing::AssertionResult IsTapeSession(const std::string& file, std::string_view lines) {
  static const std::regex kHeader(
      R"(# \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d talven )" TALVEN_VERSION);
  const std::size_t end = file.find('\n');
  if (end == std::string::npos || !std::regex_match(file.substr(0, end), kHeader)) {
    return ::testing::AssertionFailure() << "no header line:\n" << file;
  }
  if (file.substr(end + 1) != lines) {
    return ::testing::AssertionFailure() << "the file after its header:\n"
                                         << file.substr(end + 1) << "expected:\n"
                                         << lines;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace talven::testing
