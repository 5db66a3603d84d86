/*
 * Builds key lists for tests from readable text. ParseKeys walks its notation once, taking named
 * keys from a fixed table and other characters as they stand, while PastedKeys turns a whole text
 * into one pasted key.
 */
#include "tests/key_notation.h"

#include <map>
#include <stdexcept>

#include "console/keys.h"

namespace talven::testing {

std::vector<std::string> ParseKeys(std::string_view notation) {
  static const std::map<std::string, std::string, std::less<>> kNamed = {
      {"Esc", "\x1b"},
      {"Enter", "\r"},
      {"Space", " "},
      {"BS", "\b"},
      {"Tab", "\t"},
      {"Ctrl-C", "\x03"},
      {"Ctrl-Z", "\x1a"},
      {"F1", ExtendedKey(scan::kF1)},
      {"Shift-F1", ExtendedKey(scan::kShiftF1)},
      {"Ctrl-F1", ExtendedKey(scan::kCtrlF1)},
      {"Alt-F1", ExtendedKey(scan::kAltF1)},
      {"F2", ExtendedKey(60)},
      {"F12", ExtendedKey(134)},
      {"Up", ExtendedKey(72)},
      {"Down", ExtendedKey(80)},
      {"Left", ExtendedKey(75)},
      {"Right", ExtendedKey(77)},
      {"Home", ExtendedKey(71)},
      {"Del", ExtendedKey(83)},
      {"Alt-q", ExtendedKey(16)},
      {"Alt-h", ExtendedKey(35)},
      {"Ctrl-2", ExtendedKey(3)},
  };
  std::vector<std::string> keys;
  std::size_t i = 0;
  while (i < notation.size()) {
    if (notation[i] == ' ') {
      // A space only separates tokens; the space key itself has to be written <Space>.
      ++i;
    } else if (notation[i] == '<') {
      const std::size_t end = notation.find('>', i);
      const auto name = notation.substr(i + 1, end - i - 1);
      const auto found = kNamed.find(name);
      // Both checks are needed: for "<F1" without its bracket, substr runs to the end and yields
      // F1, which is in the table, so only the npos test rejects it.
      if (end == std::string_view::npos || found == kNamed.end()) {
        throw std::invalid_argument("unknown key <" + std::string(name) + ">");
      }
      keys.push_back(found->second);
      i = end + 1;
    } else {
      keys.emplace_back(1, notation[i++]);
    }
  }
  return keys;
}

std::vector<std::string> PastedKeys(std::string_view text) {
  std::string lines(text);
  for (char& c : lines) {
    if (c == '\n') c = kPastedLineBreak;
  }
  return {PastedText(lines, true)};
}

}  // namespace talven::testing
