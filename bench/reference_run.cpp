/*
 * Makes repeatable key sequences and plays them through the screen harness, either key by key,
 * keeping every frame, or at once, keeping the last. MakePaste runs a CalcState beside the keys it
 * writes: the state decides which key may come next and at the end gives the expected display.
 * MakeFigureColumn makes plain lines of figures, which ColumnKeys turns into keys. The seeds are
 * fixed, so a given count yields the same keys on the same standard library.
 */
#include "bench/reference_run.h"

#include <cmath>
#include <random>

#include "calc/calc_state.h"
#include "calc/key_rules.h"
#include "console/keys.h"
#include "tests/screen_harness.h"
#include "view/display_field.h"
#include "view/number_format.h"

namespace talven::bench {

std::vector<ScreenModel> ScreensTypedOneByOne(const std::vector<std::string>& keys) {
  testing::ScreenHarness screen;
  screen.backend().TypeEach(keys);
  screen.Run();
  return screen.backend().frames();
}

ScreenModel ScreenAfterPaste(const std::vector<std::string>& keys) {
  testing::ScreenHarness screen;
  screen.backend().TypeAtOnce(keys);
  screen.Run();
  return screen.backend().frames().back();
}

// Returns exactly `count` keys, which must be at least 1 for the closing "=". `total` receives the
// display field's text, not a bare number.
std::vector<std::string> MakePaste(std::size_t count, std::string& total) {
  std::mt19937 random(20240611);
  auto pick = [&random](std::initializer_list<const char*> choices) {
    std::uniform_int_distribution<std::size_t> index(0, choices.size() - 1);
    return std::string(choices.begin()[index(random)]);
  };
  // With maxDigits 4 the longest text is six characters, such as 1234.5; the operator, a one-digit
  // divisor and "+" make up the nine keys a round may take.
  auto number = [&random](int maxDigits) {
    std::uniform_int_distribution<int> digits(1, maxDigits);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text;
    for (int i = digits(random); i > 0; --i) text += static_cast<char>('0' + digit(random));
    if (digit(random) < 3) text += std::string(".") + static_cast<char>('0' + digit(random));
    return text;
  };

  // The calculator's own rules, without the screen.
  CalcState state;
  // Does not record keys: whatever is applied here must also go into `keys`, or the expected total
  // no longer belongs to the paste.
  auto apply = [&state](const std::string& entry, char key) {
    for (const char c : entry) AppendToEntry(state, std::string_view(&c, 1));
    ApplyOperator(state, key);
  };

  std::vector<std::string> keys;
  auto type = [&keys](const std::string& text) {
    for (char c : text) keys.emplace_back(1, c);
  };
  std::uniform_int_distribution<int> percent(0, 99);
  // At most nine keys a round, so the rounds stop short of the count.
  while (keys.size() + 16 < count) {
    // A number typed after "=" would start a new calculation: after "=" the
    // next operator comes at once, so that every key stays in the total.
    std::string entry;
    const char pending = state.pendingOperator;
    // number() can yield 0, which must not become a divisor; these short factors also hold growth
    // to at most sevenfold a step.
    if (pending == '*' || pending == '/') {
      entry = pick({"2", "3", "1.5", "0.5", "1.25", "7"});
    } else if (pending != '=') {
      entry = number(4);
    }
    // Taken before this round's entry is applied, so both tests against 1e5 below agree and the
    // "/" is followed by its divisor in the same round.
    const double magnitude = std::fabs(state.accumulator);
    const int roll = percent(random);
    char key = '=';
    if (magnitude > 1e5) {
      key = '/';
    } else if (roll < 35) {
      key = '+';
    } else if (roll < 70) {
      key = '-';
    } else if (roll < 82) {
      key = '*';
    } else if (roll < 94) {
      // Rolls 82 to 93 land here; 94 to 99 leave the "=" set above.
      key = '/';
    }
    type(entry);
    keys.emplace_back(1, key);
    apply(entry, key);
    if (magnitude > 1e5) {
      // Only a divisor above 1 brings the total down.
      const std::string divisor = pick({"2", "3", "7"});
      type(divisor);
      keys.emplace_back(1, '+');
      apply(divisor, '+');
    }
  }
  // The rest, to the exact count: "+1" steps, then a last number and "=".
  auto operatorAlone = [&](char key) {
    keys.emplace_back(1, key);
    apply("", key);
  };
  // A pass adds one or two keys, so at least three remain afterwards. With five left and "+"
  // pending, "1+" leaves three, and the ending is "77=".
  while (count - keys.size() > 4) {
    if (state.pendingOperator == '=') {
      operatorAlone('+');
      continue;
    }
    type("1");
    keys.emplace_back(1, '+');
    apply("1", '+');
  }
  if (state.pendingOperator == '=' && count - keys.size() >= 2) operatorAlone('+');
  std::string entry;
  if (state.pendingOperator != '=') entry.assign(count - keys.size() - 1, '7');
  type(entry);
  keys.emplace_back(1, '=');
  apply(entry, '=');
  const DisplayField field = FillDisplayField(FormatDecimal(state.accumulator));
  total.assign(field.data(), field.size());
  return keys;
}

std::string MakeFigureColumn(std::size_t count) {
  std::mt19937 random(20250115);
  std::uniform_int_distribution<int> digits(1, 7);
  std::uniform_int_distribution<int> digit(0, 9);
  std::string column;
  for (std::size_t i = 0; i < count; ++i) {
    for (int n = digits(random); n > 0; --n) column += static_cast<char>('0' + digit(random));
    if (digit(random) < 3) {
      column += '.';
      column += static_cast<char>('0' + digit(random));
      column += static_cast<char>('0' + digit(random));
    }
    column += '\r';
  }
  return column;
}

std::vector<std::string> ColumnKeys(const std::string& bytes, bool bracketed) {
  std::vector<std::string> keys;
  if (bracketed) {
    std::string lines = bytes;
    for (char& c : lines) {
      // Inside a bracketed paste the line ends are marked by kPastedLineBreak and the whole column
      // is a single key; unbracketed, a carriage return stays a key of its own.
      if (c == '\r') c = kPastedLineBreak;
    }
    keys.push_back(PastedText(lines, true));
    return keys;
  }
  for (const char c : bytes) keys.emplace_back(1, c);
  return keys;
}

}  // namespace talven::bench
