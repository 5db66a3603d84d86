/*
 * Turns a line into calculator keys by passing each character, and then the line break, through
 * the paste rule.
 */
#include "calc/line_keys.h"

#include <optional>

#include "calc/key_rules.h"
#include "calc/paste_rule.h"

namespace talven {

LineKeys KeysOfLine(std::string_view line, bool hexMode, bool figureWaiting, bool lineBreak) {
  LineKeys read;
  if (line.size() > kLongestLine) {
    read.notRead = "longer than " + std::to_string(kLongestLine) + " characters";
    return read;
  }
  auto take = [&](char pasted) {
    const std::optional<char> acts = PastedKeyAction(pasted, hexMode, figureWaiting);
    if (!acts) return;
    read.keys += *acts;
    // A character that does not act leaves this as it was; an operator key ends the waiting figure
    // for what follows.
    figureWaiting = MatchKey(std::string_view(&*acts, 1), hexMode) == KeyRow::kEntry;
  };
  for (char pasted : line) take(pasted);
  if (lineBreak) take(kPasteLineBreak);
  return read;
}

}  // namespace talven
