// What each key does to the calculator's state, and nothing else: no screen,
// no file. The key handlers above put the outcome on the screen and the tape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "calc/calc_state.h"

namespace talven {

// The rows of the key table, tried from the top; a key that matches none is ignored.
enum class KeyRow {
  kQuit,       // Esc, q, Q
  kMode,       // h, H
  kClear,      // Space
  kEntry,      // a digit, the point, and in hexadecimal mode a-f and A-F
  kOperator,   // + - / * ^ = and Enter
  kBackspace,  // Backspace
  kIgnored,
};

// The row that `key` (a key text as the key poll returns it) falls in, in
// the mode `hexMode` names. Keys compare as texts, byte by byte as unsigned
// codes; a two-character key (an extended or a pasted one) starts with a code
// below "0" and so falls in no range.
KeyRow MatchKey(std::string_view key, bool hexMode);

// "=" and Enter total: a number typed after them starts a new calculation.
inline bool IsTotalKey(char key) {
  return key == '=' || key == '\r';
}

// The longest entry; the key that would make it longer faults instead.
inline constexpr std::size_t kMaxEntryLength = 32767;

// Appends a digit, a point or a hex letter to the entry.
void AppendToEntry(CalcState& state, std::string_view key);

// Takes the last character off the entry; false when it was empty already.
bool TakeBackFromEntry(CalcState& state);

// The total set to 0.
void ClearTotal(CalcState& state);

// Decimal to hexadecimal and back.
void SwitchMode(CalcState& state);

// What an operator key did: what the screen marks on the entry line and the
// tape file records.
struct OperatorStep {
  char applied = '+';        // the operator applied to the entry
  bool numberTyped = false;  // whether anything was typed for the entry
  std::string entryText;     // the entry exactly as typed
  bool total = false;        // the key was "=" or Enter
};

// The operator key `key`: reads the entry in the mode in force, applies the
// pending operator to the total with it, and makes `key` the pending
// operator. A fault (an overflow, an impossible power) leaves the state as it was.
OperatorStep ApplyOperator(CalcState& state, char key);

// The arithmetic of one operator on the total: `applied` with `operand` (a
// zero divisor replaced by DivideByZeroSubstitute), then the rule that a
// number typed after a total starts a new calculation.
double ApplyPending(char applied, double total, double operand, bool numberTyped);

}  // namespace talven
