#include "calc/parse_entry.h"

#include <cstddef>
#include <cstdint>

#include "calc/arithmetic.h"
#include "calc/fault.h"

namespace talven {
namespace {

constexpr int kKeptDigits = 18;
constexpr int kExponentCap = 32767;
constexpr int kMaxSignificantHexDigits = 8;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

double ReadHex(std::string_view text) {
  std::uint32_t value = 0;
  int significant = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    if (significant == 0 && digit == 0) continue;
    // A ninth significant digit would not fit in 32 bits.
    if (++significant > kMaxSignificantHexDigits) throw Fault(FaultKind::kOverflow);
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  // Up to FFFF the digits are a signed 16-bit integer, above it a signed 32-bit one.
  if (value <= 0xFFFF) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(value);
}

}  // namespace

DecimalDigits ScanDecimalEntry(std::string_view entryText) {
  const std::string_view text = entryText.substr(0, kEntryReadLimit);
  std::uint64_t kept = 0;  // the first 18 significant digits
  int significant = 0;
  int scale = 0;  // the value is kept * 10^scale, before the exponent
  bool sawPoint = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (sawPoint) break;
      sawPoint = true;
      continue;
    }
    if (!IsDigit(c)) break;
    const int digit = c - '0';
    if (significant == 0 && digit == 0) {
      if (sawPoint) --scale;
    } else if (significant < kKeptDigits) {
      kept = kept * 10 + static_cast<std::uint64_t>(digit);
      ++significant;
      if (sawPoint) --scale;
    } else if (!sawPoint) {
      ++scale;  // dropped, but it still counts a place before the point
    }
  }
  if (kept == 0) return {};

  int exponent = 0;
  if (i < text.size() && (text[i] == 'D' || text[i] == 'd' || text[i] == 'E' || text[i] == 'e')) {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
  }
  return {kept, scale + exponent};
}

double ParseEntry(std::string_view entryText, bool hexMode) {
  const std::string_view text = entryText.substr(0, kEntryReadLimit);
  if (hexMode) return ReadHex(text);
  // No significant digit means zero whatever the exponent, and never 0 times a huge power.
  const DecimalDigits scan = ScanDecimalEntry(text);
  if (scan.digits == 0) return 0.0;
  // The digits are exact, so only the scaling rounds; a magnitude of
  // 2^1024 - 2^970 or more faults there as an overflow.
  return ScaleByPowerOfTen(scan.digits, scan.power);
}

}  // namespace talven
