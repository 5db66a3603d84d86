// A paste on the screen and the tape file. Each pasted line is read by the
// paste grammar (calc/paste_line.h) and does what typing its figures and
// operators does, and never more: a paste is data, not commands.
//
// The operator that waits. A pasted figure goes on the entry; the key that
// completes it is pressed when the next line shows which one it needs: "+"
// before a positive figure, "-" before a negative one, "+" when the paste
// ends after a line break. So a column pasted in the middle of a calculation
// gives exactly the tape lines that typing "12-3+" gives for 12 and (3), each
// figure one line with its own mark. The paste's first figure:
//   - after "+" or "-" (at the start, say): a negative figure turns the
//     waiting operator to the other one, with no tape line of its own (the
//     file's "P" line says which waits now): (3) after "+" subtracts 3,
//     after "-" adds it;
//   - after "*", "/" or "^": a positive figure is typed; a negative one is
//     not read, for no key can type it;
//   - after a total: a positive figure starts a new calculation, as typed; a
//     negative one does so by Space (the total set to 0) and a "-".
// A figure after the paste's last line break stays on the entry line,
// unfinished, as typed: the next key the user presses completes it.
//
// A line that is not read is passed over and counted. A line that cannot be
// read without harm (a figure longer than the entry reads, an operation that
// would fault, a figure that would join one being typed) stops the paste: it
// and every line after it are not read, and the total stays as the lines
// before left it. Each operation is first worked out on a copy of the
// state, so a paste never brings up the fault screen. When the paste ends,
// the lines not read are told left of the face until the next key.
#pragma once

#include <string_view>

#include "calc/calc_state.h"
#include "console/console_surface.h"
#include "tape/tape_file.h"

namespace talven {

// Reasons the paste adds to those of the grammar.
namespace not_read {
inline constexpr std::string_view kLineTooLong = "a line too long to read";
inline constexpr std::string_view kWouldFault = "its operation would be a fault";
inline constexpr std::string_view kNegativeAfter = "a negative figure after * / or ^";
inline constexpr std::string_view kEntryTyped = "a figure being typed on the entry";
}  // namespace not_read

// Takes one pasted key (console/keys.h): a part of a paste.
void PasteKeys(CalcState& state, ConsoleSurface& console, std::string_view pastedKey,
               TapeFile* tape);

}  // namespace talven
