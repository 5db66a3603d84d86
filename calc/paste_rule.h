// What a pasted character does. A paste is data, not commands: a column of
// figures copied from a file, a spreadsheet or a web page is added up, and
// nothing in it can quit, clear the total, switch the mode or open the help.
#pragma once

#include <optional>

namespace talven {

// The character that stands for a line break in a paste (CR, LF or CR LF).
inline constexpr char kPasteLineBreak = '\n';

// The key that the pasted character `pasted` acts as, or none: the entry
// keys of the mode `hexMode` names and the operators + - * / ^ = act as
// typed; a line break acts as "+" when a figure waits on the entry
// (`figureWaiting`: typed since the line began or since its last operator),
// and as nothing on a line without one; everything else does nothing.
std::optional<char> PastedKeyAction(char pasted, bool hexMode, bool figureWaiting);

}  // namespace talven
