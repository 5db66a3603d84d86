/*
 * Sorts each key into a row of the key table and carries out what entry, clear, mode and operator
 * keys do to the state. Typed characters gather in entryText until an operator key parses them.
 * That key applies the operator stored by the one before it and then stores itself, so an
 * operation runs one key late and strictly left to right: 2 + 3 * 4 = gives 20, not 14.
 */
#include "calc/key_rules.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "calc/arithmetic.h"
#include "calc/fault.h"
#include "calc/parse_entry.h"

namespace talven {
namespace {

// Both bounds count as inside, and longer texts compare like words in a dictionary: "5x" lies
// between "0" and "9", "9x" does not. An empty key sorts below any bound used here.
bool InRange(std::string_view key, std::string_view low, std::string_view high) {
  const auto less = [](std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  return !less(key, low) && !less(high, key);
}

bool IsOneOf(std::string_view key, std::initializer_list<std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The rows below for a key of one character, as nearly every key is, by
// the character alone: the key table is asked once for every key typed,
// pasted or piped.
KeyRow MatchOne(unsigned char key, bool hexMode) {
  switch (key) {
    case '\x1b':
    case 'q':
    case 'Q':
      return KeyRow::kQuit;
    case 'h':
    case 'H':
      return KeyRow::kMode;
    case ' ':
      return KeyRow::kClear;
    case '.':
      return KeyRow::kEntry;
    case '+':
    case '-':
    case '/':
    case '*':
    case '^':
    case '=':
    case '\r':
      return KeyRow::kOperator;
    case '\b':
      return KeyRow::kBackspace;
  }
  if (key >= '0' && key <= '9') return KeyRow::kEntry;
  if ((key >= 'a' && key <= 'f') || (key >= 'A' && key <= 'F')) {
    return hexMode ? KeyRow::kEntry : KeyRow::kIgnored;
  }
  return KeyRow::kIgnored;
}

}  // namespace

KeyRow MatchKey(std::string_view key, bool hexMode) {
  if (key.size() == 1) return MatchOne(static_cast<unsigned char>(key[0]), hexMode);
  if (IsOneOf(key, {"\x1b", "q", "Q"})) return KeyRow::kQuit;
  if (IsOneOf(key, {"h", "H"})) return KeyRow::kMode;
  if (key == " ") return KeyRow::kClear;
  if (InRange(key, "0", "9") || key == ".") return KeyRow::kEntry;
  if (InRange(key, "a", "f") || InRange(key, "A", "F")) {
    return hexMode ? KeyRow::kEntry : KeyRow::kIgnored;
  }
  if (IsOneOf(key, {"+", "-", "/", "*", "^", "=", "\r"})) return KeyRow::kOperator;
  if (key == "\b") return KeyRow::kBackspace;
  return KeyRow::kIgnored;
}

// The length is checked before anything changes, so an entry of 32767 characters stays as it is
// when one more key faults. numberTyped is set last: a failed append does not count as typing.
void AppendToEntry(CalcState& state, std::string_view key) {
  if (state.entryText.size() + key.size() > kMaxEntryLength) {
    throw Fault(FaultKind::kInvalidArgument);
  }
  try {
    state.entryText += key;
  } catch (const std::bad_alloc&) {
    throw Fault(FaultKind::kOutOfRoom);
  }
  state.numberTyped = true;
}

// numberTyped stays set even when the last character goes. The empty entry then reads as 0, and
// after a total the next operator key makes that 0 the new total.
bool TakeBackFromEntry(CalcState& state) {
  if (state.entryText.empty()) return false;
  state.entryText.pop_back();
  return true;
}

void ClearTotal(CalcState& state) {
  state.accumulator = 0;
}

// The entry stays as text and is read only at the operator key, so 10 typed in decimal mode counts
// as 16 if the mode changes before then.
void SwitchMode(CalcState& state) {
  state.hexMode = !state.hexMode;
}

double ApplyPending(char applied, double total, double operand, bool numberTyped) {
  switch (applied) {
    case '+':
      total = AddValues(total, operand);
      break;
    case '-':
      total = SubtractValues(total, operand);
      break;
    case '*':
      total = MultiplyValues(total, operand);
      break;
    case '^':
      total = RaiseToPower(total, operand);
      break;
    case '/':
      // A zero divisor of either sign is replaced.
      total = DivideValues(total, operand == 0 ? DivideByZeroSubstitute : operand);
      break;
    default:  // "=" and Enter do no arithmetic
      break;
  }
  // With a total of 12 after "=", typing 5 makes the total 5; with nothing typed the operand is 0
  // and the 12 must stay.
  if (numberTyped && IsTotalKey(applied)) total = operand;
  return total;
}

OperatorStep ApplyOperator(CalcState& state, char key) {
  const double operand = ParseEntry(state.entryText, state.hexMode);
  const double total =
      ApplyPending(state.pendingOperator, state.accumulator, operand, state.numberTyped);
  // Nothing above changed the state: a fault leaves it as it was.
  OperatorStep step{state.pendingOperator, state.numberTyped, std::move(state.entryText),
                    IsTotalKey(key)};
  state.entryText.clear();
  state.accumulator = total;
  state.pendingOperator = key;
  state.numberTyped = false;
  return step;
}

}  // namespace talven
