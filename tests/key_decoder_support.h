// What the key decoder tests share: a readable form of decoded keys, and
// decoding the same bytes split every way.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "terminal/key_decoder.h"

namespace talven {

using Keys = std::vector<std::string>;

// A whole paste of `text`, "\n" a line break.
inline std::string Pasted(std::string_view text) {
  return PastedText(text, true);
}

// "<0,59>" for extended keys, the character for printables, "{12|3}" for a
// paste of 12 and 3 on two lines however many parts it came in, "<13>" otherwise.
inline std::string Show(const Keys& keys) {
  std::string out;
  bool inPaste = false;
  for (const std::string& key : keys) {
    if (IsPastedKey(key)) {
      if (!inPaste) out += out.empty() ? "{" : " {";
      for (const char c : PastedTextOf(key)) out += c == kPastedLineBreak ? '|' : c;
      inPaste = !PasteEnds(key);
      if (!inPaste) out += '}';
      continue;
    }
    if (inPaste) out += "}<unended>";
    inPaste = false;
    if (!out.empty()) out += ' ';
    if (key.size() == 2 && key[0] == '\0') {
      out += "<0," + std::to_string(static_cast<unsigned char>(key[1])) + ">";
    } else if (key.size() == 1 && key[0] > 32 && key[0] < 127) {
      out += key;
    } else {
      out += '<';
      for (std::size_t i = 0; i < key.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(static_cast<unsigned char>(key[i]));
      }
      out += '>';
    }
  }
  return out;
}

inline constexpr KeyDecoder::Clock::time_point kT0{};

struct Arrival {
  int ms;
  std::string_view bytes;
};

struct TimedCase {
  const char* name;
  std::vector<Arrival> arrivals;
  int tickMs;  // a final Tick
  Keys expected;
};

struct ExpectedCase {
  const char* name;
  std::string_view bytes;
  Keys expected;
};

// Feeds each arrival at its time after kT0, then lets time pass to `tickMs`.
inline Keys FeedArrivals(KeyDecoder& decoder, const TimedCase& c) {
  Keys keys;
  for (const Arrival& a : c.arrivals) {
    decoder.Feed(a.bytes, kT0 + std::chrono::milliseconds(a.ms), keys);
  }
  decoder.Tick(kT0 + std::chrono::milliseconds(c.tickMs), keys);
  return keys;
}

// The keys `bytes` decode to, the same fed whole, split in two anywhere,
// or a byte at a time.
inline std::string DecodeEveryWay(std::string_view bytes) {
  auto decode = [](const std::vector<std::string_view>& pieces) {
    KeyDecoder decoder;
    Keys keys;
    for (const std::string_view piece : pieces) decoder.Feed(piece, kT0, keys);
    decoder.Tick(kT0 + KeyDecoder::kDefaultEscapeDelay, keys);
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
    return Show(keys);
  };
  const std::string whole = decode({bytes});
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    EXPECT_EQ(decode({bytes.substr(0, at), bytes.substr(at)}), whole) << "split at " << at;
  }
  std::vector<std::string_view> bytewise;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytewise.push_back(bytes.substr(i, 1));
  EXPECT_EQ(decode(bytewise), whole) << "one byte per Feed";
  return whole;
}

}  // namespace talven
