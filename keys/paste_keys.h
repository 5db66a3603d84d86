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

// What a paste's lines do, wherever they are shown: the face's key handlers
// take them here, the plain mode's and the pipe's their own way, so that a
// paste gives every view the same keys and the same tape.
class PasteTaker {
 public:
  virtual ~PasteTaker() = default;
  // An operator key pressed.
  virtual void Operator(char key) = 0;
  // Figure characters typed on the entry.
  virtual void Entry(std::string_view figure) = 0;
  // Space: the total set to 0.
  virtual void Clear() = 0;
  // The waiting operator has just been turned to `key`, with no key and no
  // tape line of its own; the tape file says which one waits now.
  virtual void Waiting(char key) = 0;
  // Line `number` of the paste, `line`, is not read, for `reason`;
  // `afterStop`: a line before it stopped the paste.
  virtual void NotRead(int /*number*/, std::string_view /*line*/, std::string_view /*reason*/,
                       bool /*afterStop*/) {}
};

// Takes `text`, a part of a paste (whole lines, and after the last line
// break, in the part that `ends` it, what came after), through `taker`.
// When it ends the paste, returns true with what the paste leaves to tell
// in `done`; `state.paste` is then ready for the next.
bool TakePaste(CalcState& state, std::string_view text, bool ends, PasteTaker& taker,
               PasteProgress& done);

}  // namespace talven
