// A bracketed paste through the key decoder: its text is data, handed over
// in whole lines however the reads split it; control strings inside it are
// swallowed whole; a paste whose end never comes is over after a second.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "terminal/key_decoder.h"
#include "tests/key_decoder_support.h"

namespace talven {
namespace {

using namespace std::string_view_literals;
using std::chrono::milliseconds;

// Everything between the paste markers is data, split anywhere across reads.
const ExpectedCase kPasteCases[] = {
    {"a column with CR line ends", "\033[200~12\r3\r4\r\033[201~", {Pasted("12\n3\n4\n")}},
    {"LF, CR LF as one break, LF CR as two",
     "\033[200~1\n2\r\n3\n\r4\033[201~",
     {Pasted("1\n2\n3\n\n4")}},
    {"keys are text, controls but the tab blanks",
     "\033[200~q H\x7f\b\t\x1a\x0c\x03\0=\033[201~"sv,
     {Pasted("q H  \t    =")}},
    {"control strings and sequences inside are swallowed whole",
     "\033[200~1\033]2;title7\a2\033[11~3\033OP4\033P1$r0m\033\\5\033(B6\033[200~7\033]0;\xc4\x9c"
     "8\x9c"
     "9\033[201~",
     {Pasted("12345679")}},
    {"UTF-8 passes as it is",
     "\033[200~\xe2\x88\x92"
     "5 \xe2\x82\xac\033[201~",
     {Pasted("\xe2\x88\x92"
             "5 \xe2\x82\xac")}},
    {"what looks like the end marker but is not is swallowed",
     "\033[200~1\033[201\033[20~2\033[2017~3\033\033[201~",
     {Pasted("123")}},
    {"a string cut short by the end marker", "\033[200~1\033]0;x\033[201~2", {Pasted("1"), "2"}},
    {"Esc just before a paste", "\033\033[200~5\033[201~", {"\033", Pasted("5")}},
    {"a line break after the end marker is typed",
     "\033[200~1\r\033[201~\n",
     {Pasted("1\n"), "\r"}},
    {"two pastes", "\033[200~1\033[201~+\033[200~2\033[201~", {Pasted("1"), "+", Pasted("2")}},
};

TEST(KeyDecoderTest, PastedTextIsDataHoweverItIsSplit) {
  for (const ExpectedCase& c : kPasteCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeEveryWay(c.bytes), Show(c.expected));
  }
}

const TimedCase kUnendedPasteCases[] = {
    {"a paste whose end never comes is over after a second",
     {{0, "\033[200~12"}, {1000, "q"}},
     1000,
     {Pasted("12"), "q"}},
    {"just inside the second, it goes on", {{0, "\033[200~1"}, {999, "q"}}, 1999, {Pasted("1q")}},
    {"every byte gives it another second",
     {{0, "\033[200~1"}, {900, "2"}, {1800, "3"}, {2800, "h"}},
     2800,
     {Pasted("123"), "h"}},
    {"a cut-off end marker goes with it",
     {{0, "\033[200~5\033[20"}, {1000, "1~"}},
     1000,
     {Pasted("5"), "1", "~"}},
};

TEST(KeyDecoderTest, UnendedPasteIsOverAfterASecond) {
  for (const TimedCase& c : kUnendedPasteCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    EXPECT_EQ(Show(FeedArrivals(decoder, c)), Show(c.expected));
  }
  // The deadline is a second after the newest byte; a longer escape delay,
  // set for a slow link, counts for pastes too.
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed("\033[200~1", kT0, keys);
  decoder.Feed("2", kT0 + milliseconds(300), keys);
  EXPECT_EQ(decoder.Deadline(), kT0 + milliseconds(1300));
  KeyDecoder slow(KeyDialect::kStandard, milliseconds(2500));
  slow.Feed("\033[200~1", kT0, keys);
  EXPECT_EQ(slow.Deadline(), kT0 + milliseconds(2500));
}

// Memory stays bounded however long a pasted line: it comes cut to the most
// kept, and the lines after it whole.
TEST(KeyDecoderTest, LongPastedLineIsCut) {
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed("\033[200~", kT0, keys);
  const std::string chunk(4096, '7');
  for (int i = 0; i < 8; ++i) decoder.Feed(chunk, kT0, keys);
  decoder.Feed("\r5\033[201~", kT0, keys);
  std::string text;
  for (const std::string& key : keys) text += PastedTextOf(key);
  EXPECT_EQ(text, std::string(kMaxPastedLine, '7') + "\n5");
}

}  // namespace
}  // namespace talven
