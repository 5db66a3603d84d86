// Reading and showing numbers, and decoding terminal bytes into keys, on
// arbitrary input. The first byte picks the check by its value modulo 5 (the
// seeds use 'P' to 'T' for 0 to 4):
//   0  ParseEntry of the rest as text, in both modes
//   1  the same, the rest mapped onto the characters an entry can hold
//   2  FormatDecimal and FormatHex of the double in the next 8 bytes
//   3  the same, the double read from the rest as text by strtod
//   4  KeyDecoder: a byte for the dialect (modulo 3) and the escape delay (the
//      rest of its value divided by 3, modulo 4: 50, 0, 10 or 200 ms), then
//      chunks of a header byte (payload length in the low 4 bits, 0 for a
//      tick; time since the last chunk in steps of 10 ms in the high 4 bits)
//      and the payload
// Any violation aborts with the reason.
#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/fault.h"
#include "calc/parse_entry.h"
#include "calc/paste_line.h"
#include "console/keys.h"
#include "terminal/key_decoder.h"
#include "view/number_format.h"

namespace talven {
namespace {

// 2^1024 - 2^970: from here on the nearest double would lie past the largest.
const long double kOverflowThreshold =
    std::ldexp(static_cast<long double>(0x3fffffffffffffULL), 970);

[[noreturn]] void Fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "numbers_fuzz: %s\ninput (%zu bytes):", what, input.size());
  for (const char c : input) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

void Check(bool ok, const char* what, std::string_view input) {
  if (!ok) Fail(what, input);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The decimal reading of talven's own digit scan, its power of ten as a
// decimal text for strtod and strtold, which round correctly.
struct DecimalReading {
  bool zero = true;
  std::string text;  // "<kept digits>E<power>"
};

DecimalReading ReadDecimalText(std::string_view entry) {
  const DecimalDigits scan = ScanDecimalEntry(entry);
  DecimalReading reading;
  if (scan.digits == 0) return reading;
  reading.zero = false;
  reading.text = std::to_string(scan.digits) + "E" + std::to_string(scan.power);
  return reading;
}

bool WithinOneUlp(double a, double b) {
  return a == b || std::nextafter(a, b) == b;
}

// Checks ParseEntry against the readings worked out above; returns the decimal
// reading when there is one.
std::optional<double> CheckParse(std::string_view text, std::string_view input) {
  std::optional<double> decimal;
  const DecimalReading reference = ReadDecimalText(text);
  try {
    const double value = ParseEntry(text, false);
    Check(std::isfinite(value), "decimal reading is not finite", input);
    decimal = value;
  } catch (const Fault& fault) {
    Check(fault.kind() == FaultKind::kOverflow, "decimal reading faults other than by overflow",
          input);
  }
  if (reference.zero) {
    Check(decimal && *decimal == 0, "a text with no significant digit does not read as 0", input);
  } else {
    const long double exact = std::strtold(reference.text.c_str(), nullptr);
    const double nearest = std::strtod(reference.text.c_str(), nullptr);
    // The reading may round either way this close to the threshold.
    constexpr long double kMargin = 0x1p-60L;
    if (exact >= kOverflowThreshold * (1 + kMargin)) {
      Check(!decimal, "a decimal text too large for a double reads without a fault", input);
    } else if (exact < kOverflowThreshold * (1 - kMargin)) {
      Check(decimal.has_value(), "a decimal text within range faults", input);
      // One rounding of the power of ten and one of the product, then to double.
      Check(WithinOneUlp(*decimal, nearest), "decimal reading is off by more than one ulp", input);
    }
  }

  std::uint32_t digits = 0;
  int significant = 0;
  for (const char c : text.substr(0, kEntryReadLimit)) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    if (significant == 0 && digit == 0) continue;
    if (++significant <= 8) digits = digits * 16 + static_cast<std::uint32_t>(digit);
  }
  try {
    const double value = ParseEntry(text, true);
    Check(std::isfinite(value), "hexadecimal reading is not finite", input);
    // Past 8 significant digits any finite value or a fault will do.
    if (significant <= 8) {
      const double want = digits <= 0xFFFF
                              ? static_cast<std::int16_t>(static_cast<std::uint16_t>(digits))
                              : static_cast<double>(static_cast<std::int32_t>(digits));
      Check(value == want, "hexadecimal reading differs from its 16- or 32-bit value", input);
    }
  } catch (const Fault&) {
    Check(significant > 8, "hexadecimal reading of at most 8 digits faults", input);
  }
  return decimal;
}

// The text FormatDecimal gives, taken apart.
struct DecimalForm {
  std::string digits;  // significant digits, no leading or trailing zeros
  int k = 0;           // the value is 0.digits * 10^k
  bool exponentForm = false;
  int exponentLength = 0;
};

DecimalForm TakeApart(const std::string& text, std::string_view input) {
  DecimalForm form;
  const std::string body = text.substr(1);
  const std::size_t d = body.find('D');
  form.exponentForm = d != std::string::npos;
  const std::string mantissa = body.substr(0, d);
  Check(!mantissa.empty(), "no digits", input);
  Check(mantissa.back() != '.', "ends in a point", input);
  const std::size_t point = mantissa.find('.');
  if (point != std::string::npos) {
    Check(mantissa.back() != '0', "a zero follows the last significant digit", input);
    Check(mantissa.find('.', point + 1) == std::string::npos, "two points", input);
  }
  for (const char c : mantissa) Check(IsDigit(c) || c == '.', "a stray character", input);
  Check(mantissa[0] != '0', "a zero before the point or a leading zero", input);

  const std::string whole = mantissa.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : mantissa.substr(point + 1);
  std::string all = whole + fraction;
  form.k = static_cast<int>(whole.size());
  std::size_t lead = 0;
  while (lead < all.size() && all[lead] == '0') ++lead;
  form.k -= static_cast<int>(lead);
  form.digits = all.substr(lead);
  form.digits.erase(form.digits.find_last_not_of('0') + 1);
  Check(!form.digits.empty() && form.digits.size() <= 16, "not 1 to 16 significant digits", input);

  if (form.exponentForm) {
    Check(whole.size() == 1, "the exponent form has not one digit before the point", input);
    const std::string exponent = body.substr(d + 1);
    Check(exponent.size() >= 3 && (exponent[0] == '+' || exponent[0] == '-'),
          "the exponent has no sign", input);
    const std::string magnitude = exponent.substr(1);
    for (const char c : magnitude) Check(IsDigit(c), "the exponent is not decimal", input);
    const int value = std::atoi(magnitude.c_str());
    Check(magnitude.size() == (value >= 100 ? 3u : 2u), "the exponent has the wrong width", input);
    const int e = exponent[0] == '-' ? -value : value;
    Check(e != 0 || exponent[0] == '+', "the exponent -00", input);
    form.k = e + 1;
    form.exponentLength = static_cast<int>(magnitude.size());
  }
  return form;
}

void CheckFormats(double x, std::string_view input) {
  const std::string text = FormatDecimal(x);
  Check(text.size() >= 2 && text.size() <= 22, "FormatDecimal is not 2 to 22 characters", input);
  Check(text[0] == (x < 0 ? '-' : ' '), "FormatDecimal has the wrong sign", input);
  if (x == 0) {
    Check(text == " 0", "zero is not shown as \" 0\"", input);
  } else {
    const DecimalForm form = TakeApart(text, input);
    const int n = static_cast<int>(form.digits.size());
    const bool fixedFits = form.k <= 16 && form.k - n >= -16;
    Check(form.exponentForm != fixedFits, "FormatDecimal chose the wrong form", input);

    // Read back in extended precision, so that only the digits shown limit it.
    std::string readable = text.substr(1);
    const std::size_t d = readable.find('D');
    if (d != std::string::npos) readable[d] = 'E';
    const long double shown = std::strtold(readable.c_str(), nullptr);
    const long double magnitude = std::fabs(static_cast<long double>(x));
    // Sixteen digits are rounded, fifteen where a three-digit exponent needs the room.
    const int places = form.exponentLength == 3 ? 15 : 16;
    const long double unit = std::pow(10.0L, form.k - places);
    // Rounding goes up from 0.50018 units; strtold adds a few parts in 10^4 of a unit.
    Check(std::fabs(shown - magnitude) <= 0.501L * unit,
          "FormatDecimal is further from the value than its last digit allows", input);

    // The entry has no signs: only texts without a negative exponent can be typed back.
    if (readable.find("E-") == std::string::npos) {
      std::string entry = text.substr(1);
      if (d != std::string::npos) entry.replace(d, 2, "E");
      const std::optional<double> typed = CheckParse(entry, input);
      if (typed) {
        const long double ulp =
            std::nextafter(static_cast<double>(magnitude), std::numeric_limits<double>::max()) -
            static_cast<double>(magnitude);
        Check(std::fabs(*typed - magnitude) <= 0.501L * unit + 2 * ulp,
              "the decimal form does not read back as the value", input);
      } else {
        // Only rounding up past the largest double can make the shown text overflow.
        Check(shown >= kOverflowThreshold * (1 - 0x1p-60L),
              "the decimal form of a double does not read back", input);
      }
    }
  }

  // The reference rounding: the default mode rounds half to even.
  Check(std::fegetround() == FE_TONEAREST, "the rounding mode changed", input);
  const double rounded = std::nearbyint(x);
  const bool fits = rounded >= -2147483648.0 && rounded <= 2147483647.0;
  try {
    const std::string hex = FormatHex(x);
    Check(fits, "FormatHex shows a value outside the 32-bit range", input);
    const auto pattern = static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
    char want[16];
    std::snprintf(want, sizeof want, "%X", pattern);
    Check(hex == want, "FormatHex is not the rounded value's 32-bit pattern", input);
    // Typed back in hexadecimal mode: up to FFFF the entry reads as 16 bits.
    const double back = ParseEntry(hex, true);
    const double expected = pattern <= 0xFFFF
                                ? static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern))
                                : static_cast<double>(static_cast<std::int32_t>(pattern));
    Check(back == expected, "FormatHex does not read back in hexadecimal mode", input);
  } catch (const Fault& fault) {
    Check(!fits, "FormatHex faults on a value in the 32-bit range", input);
    Check(fault.kind() == FaultKind::kOverflow, "FormatHex faults other than by overflow", input);
  }
}

// What the paste grammar makes of a line: keys an entry and the operator
// keys take, each figure one the entry reads whole, or a reason.
// Whether a plain space stands between two digits, the one place where a
// locale that groups with spaces reads a line otherwise.
bool SpaceBetweenDigits(std::string_view line) {
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] == ' ' && line[i - 1] >= '0' && line[i - 1] <= '9' && line[i + 1] >= '0' &&
        line[i + 1] <= '9') {
      return true;
    }
  }
  return false;
}

bool SameReading(const PastedLine& a, const PastedLine& b) {
  return a.kind == b.kind && a.keys == b.keys && a.negative == b.negative && a.reason == b.reason;
}

void CheckPastedLine(std::string_view line, bool hexMode, std::string_view input) {
  // The quick reading of an ASCII line and the whole one agree.
  if (!SpaceBetweenDigits(line)) {
    Check(SameReading(ReadPastedLine(line, hexMode, NumberMarks{}),
                      ReadPastedLine(line, hexMode, NumberMarks{'.', true})),
          "the quick reading of a line differs from the whole one", input);
  }
  for (const NumberMarks marks : {NumberMarks{}, NumberMarks{',', true}}) {
    const PastedLine reading = ReadPastedLine(line, hexMode, marks);
    if (reading.kind == PastedLine::Kind::kNotRead) {
      Check(!reading.reason.empty(), "a line not read for no reason", input);
      continue;
    }
    Check(reading.reason.empty(), "a reason for a line read", input);
    Check((reading.kind == PastedLine::Kind::kKeys) == !reading.keys.empty(),
          "keys that are none, or none that are keys", input);
    std::size_t figure = 0;
    int points = 0;
    for (const char c : reading.keys) {
      if (std::string_view("+-*/^=").find(c) != std::string_view::npos) {
        Check(figure > 0, "an operator with no figure before it", input);
        figure = 0;
        points = 0;
        continue;
      }
      const bool digit =
          (c >= '0' && c <= '9') || (hexMode && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      Check(digit || (!hexMode && c == '.' && ++points == 1), "a pasted key no entry takes", input);
      Check(++figure <= kEntryReadLimit, "a pasted figure longer than the entry reads", input);
    }
  }
}

// The keys with each paste's parts joined into one: how many parts a paste
// comes in depends on the reads, what it holds must not.
std::vector<std::string> JoinedPastes(const std::vector<std::string>& keys) {
  std::vector<std::string> joined;
  bool inPaste = false;
  for (const std::string& key : keys) {
    if (inPaste) {
      joined.back() += PastedTextOf(key);
    } else {
      joined.push_back(
          IsPastedKey(key) ? std::string(1, kPastedMark) + std::string(PastedTextOf(key)) : key);
    }
    inPaste = IsPastedKey(key) && !PasteEnds(key);
  }
  return joined;
}

void CheckKey(const std::string& key, std::string_view input) {
  Check(!key.empty(), "an empty key", input);
  if (IsPastedKey(key)) {
    Check(key[1] == kPasteGoesOn || key[1] == kPasteEnds, "a pasted key of no kind", input);
    std::string_view text = PastedTextOf(key);
    while (!text.empty()) {
      const std::size_t end = std::min(text.find(kPastedLineBreak), text.size());
      Check(end <= kMaxPastedLine, "a pasted line longer than the most kept", input);
      for (const char c : text.substr(0, end)) {
        Check(c == '\t' || static_cast<unsigned char>(c) >= 0x20, "a control in pasted text",
              input);
        Check(c != '\x7f', "a DEL in pasted text", input);
      }
      Check(end < text.size() || PasteEnds(key), "a line cut before the paste ends", input);
      for (const bool hexMode : {false, true}) CheckPastedLine(text.substr(0, end), hexMode, input);
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    return;
  }
  Check(key.size() <= 2, "a key longer than 2", input);
  if (key.size() == 1) {
    Check(key[0] != '\0', "a lone 0 key", input);
    Check(static_cast<unsigned char>(key[0]) < 0x80, "a non-ASCII one-character key", input);
  } else {
    Check(key[0] == '\0', "a two-character key that is neither extended nor pasted", input);
  }
}

void CheckDecoder(std::string_view data, std::string_view input) {
  if (data.empty()) return;
  const auto setup = static_cast<unsigned char>(data[0]);
  const auto dialect = static_cast<KeyDialect>(setup % 3);
  constexpr std::chrono::milliseconds kDelays[] = {
      KeyDecoder::kDefaultEscapeDelay, std::chrono::milliseconds(0), std::chrono::milliseconds(10),
      std::chrono::milliseconds(200)};
  const std::chrono::milliseconds delay = kDelays[setup / 3 % 4];
  data.remove_prefix(1);
  using Clock = KeyDecoder::Clock;
  KeyDecoder decoder(dialect, delay);
  KeyDecoder sameTime(dialect, delay);
  std::vector<std::string> keys;
  std::vector<std::string> sameTimeKeys;
  std::string bytes;
  Clock::time_point now{};
  const Clock::time_point start = now;
  while (!data.empty()) {
    const auto header = static_cast<unsigned char>(data[0]);
    data.remove_prefix(1);
    now += std::chrono::milliseconds(10 * (header >> 4));
    const std::string_view chunk = data.substr(0, std::min<std::size_t>(header & 15, data.size()));
    data.remove_prefix(chunk.size());
    if (chunk.empty()) {
      decoder.Tick(now, keys);
    } else {
      decoder.Feed(chunk, now, keys);
      sameTime.Feed(chunk, start, sameTimeKeys);
      bytes += chunk;
    }
    // Whatever is still held is decided later than now (with no delay, now).
    const auto deadline = decoder.Deadline();
    Check(!deadline || *deadline > now || (delay.count() == 0 && *deadline == now),
          "a deadline that has already passed", input);
  }
  decoder.Tick(now + std::chrono::seconds(1), keys);
  Check(!decoder.Deadline(), "bytes still held long after the last one", input);
  for (const std::string& key : keys) CheckKey(key, input);

  // Without time passing, how the bytes were split cannot matter (with no
  // delay at all, only bytes read together belong together).
  KeyDecoder whole(dialect, delay);
  std::vector<std::string> wholeKeys;
  whole.Feed(bytes, start, wholeKeys);
  whole.Tick(start + std::chrono::seconds(1), wholeKeys);
  sameTime.Tick(start + std::chrono::seconds(1), sameTimeKeys);
  if (delay.count() > 0) {
    Check(JoinedPastes(wholeKeys) == JoinedPastes(sameTimeKeys),
          "the keys depend on how the bytes were split", input);
  }
  for (const std::string& key : wholeKeys) CheckKey(key, input);

  // A control string swallows whatever text it holds, and an X10 mouse report
  // any three bytes; the key after either still comes out.
  auto decodesToPlus = [dialect, delay, start](const std::string& report) {
    KeyDecoder decoder(dialect, delay);
    std::vector<std::string> keys;
    decoder.Feed(report + "+", start, keys);
    return keys == std::vector<std::string>{"+"};
  };
  std::string text;
  for (const char c : bytes) {
    if (c != '\x1b' && c != '\a' && c != '\x9c') text += c;
  }
  Check(decodesToPlus("\x1b]" + text + "\x1b\\"), "a control string's text made a key", input);
  if (bytes.size() >= 3) {
    Check(decodesToPlus("\x1b[M" + bytes.substr(0, 3)), "an X10 mouse report made a key", input);
  }

  // With no ESC, nothing is a sequence: every printable character is its own key, in order.
  if (bytes.find('\x1b') == std::string::npos) {
    std::string printable;
    for (const char c : bytes) {
      if (c >= 0x20 && c <= 0x7E) printable += c;
    }
    std::string typed;
    for (const std::string& key : keys) {
      if (key.size() == 1 && key[0] >= 0x20 && key[0] <= 0x7E) typed += key;
    }
    Check(typed == printable, "printable bytes without ESC do not come out as themselves", input);
  }
}

}  // namespace
}  // namespace talven

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talven;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view rest = input.substr(1);
  switch (data[0] % 5) {
    case 0:
      CheckParse(rest, input);
      break;
    case 1: {
      constexpr std::string_view kEntryKeys = "0123456789.abcdefABCDEF";
      std::string entry;
      for (const char c : rest)
        entry += kEntryKeys[static_cast<unsigned char>(c) % kEntryKeys.size()];
      CheckParse(entry, input);
      break;
    }
    case 2: {
      if (rest.size() < sizeof(double)) break;
      double x;
      std::memcpy(&x, rest.data(), sizeof x);
      if (std::isfinite(x)) CheckFormats(x, input);
      break;
    }
    case 3: {
      const std::string text(rest.substr(0, 64));
      const double x = std::strtod(text.c_str(), nullptr);
      if (std::isfinite(x)) CheckFormats(x, input);
      break;
    }
    default:
      CheckDecoder(rest, input);
      break;
  }
  return 0;
}
