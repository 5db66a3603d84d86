#include "calc/paste_rule.h"

#include <string_view>

#include "calc/key_rules.h"

namespace talven {

std::optional<char> PastedKeyAction(char pasted, bool hexMode, bool figureWaiting) {
  if (pasted == kPasteLineBreak) {
    if (figureWaiting) return '+';
    return std::nullopt;
  }
  if (MatchKey(std::string_view(&pasted, 1), hexMode) == KeyRow::kEntry) return pasted;
  // The operator keys without Enter: what a paste ends a line with is a line
  // break, which adds, not a total.
  constexpr std::string_view kOperators = "+-*/^=";
  if (pasted != '\0' && kOperators.find(pasted) != std::string_view::npos) return pasted;
  return std::nullopt;
}

}  // namespace talven
