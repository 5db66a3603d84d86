#include "app/key_loop.h"

#include <algorithm>

#include "calc/entry_line.h"
#include "calc/operator_keys.h"
#include "view/display_field.h"
#include "view/face.h"
#include "view/tape_record.h"

namespace talven {
namespace {

// Keys compare as texts, byte by byte as unsigned codes, a proper prefix first.
// So a two-character key (code 0, then a scan code) falls in no range.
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

}  // namespace

void DispatchKey(CalcState& state, ConsoleSurface& console, std::string_view key, TapeFile* tape) {
  if (IsOneOf(key, {"\x1b", "q", "Q"})) {
    console.SetColours(7, 0);
    console.ClearScreen();
    state.quitRequested = true;
  } else if (IsOneOf(key, {"h", "H"})) {
    state.hexMode = !state.hexMode;
    ShowModeIndicator(console, state.hexMode);
    if (Recording(tape)) tape->Append(ModeRecord(state.hexMode));
  } else if (key == " ") {
    state.accumulator = 0;
    ShowAccumulator(state, console);
    if (Recording(tape)) tape->Append(ClearRecord(state.hexMode));
  } else if (InRange(key, "0", "9") || key == ".") {
    EntryKey(state, console, key);
  } else if (InRange(key, "a", "f") || InRange(key, "A", "F")) {
    if (state.hexMode) EntryKey(state, console, key);
  } else if (IsOneOf(key, {"+", "-", "/", "*", "^", "=", "\r"})) {
    OperatorKey(state, console, key, tape);
  } else if (key == "\b") {
    BackspaceKey(state, console);
  }
}

void KeyLoop(CalcState& state, ConsoleSurface& console, TapeFile* tape) {
  while (!state.quitRequested) {
    const std::string key = console.PollKey();
    if (key.empty()) {
      // Nothing waits: show the screen and sleep in the kernel until input arrives.
      console.WaitForInput();
      continue;
    }
    DispatchKey(state, console, key, tape);
  }
}

}  // namespace talven
