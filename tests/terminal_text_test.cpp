// Pure pieces of text/ and the terminal layer: how messages quote what they were
// given, and which terminfo strings take only numbers.
#include <clocale>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "terminal/capabilities.h"
#include "text/quoting.h"

namespace talven {
namespace {

struct QuotingCase {
  std::string_view text;
  std::string_view quoted;
};

TEST(QuotingTest, ControlCharactersAndBytesThatPrintNothingComeOutAsEscapes) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  using namespace std::string_view_literals;
  const QuotingCase cases[] = {
      {"/tmp/tape.txt", "'/tmp/tape.txt'"},
      {"", "''"},
      {"/x/\x1b]2;T\a", "'/x/\\033]2;T\\a'"},
      {"\b\t\n\v\f\r", "'\\b\\t\\n\\v\\f\\r'"},
      {"nul\0here"sv, "'nul\\000here'"},
      {"\x7f\x01\x1f", "'\\177\\001\\037'"},
      {"back\\slash", "'back\\\\slash'"},
      {"it's", "'it's'"},
      {"Rechnung-\xc3\xa4.txt", "'Rechnung-\xc3\xa4.txt'"},  // a printable character stays
      {"\xc2\x9b"
       "2J",
       "'\\302\\2332J'"},            // C1 CSI: no printable character
      {"\xff\xc3", "'\\377\\303'"},  // not UTF-8 at all
  };
  for (const QuotingCase& c : cases) {
    EXPECT_EQ(Quoted(c.text), c.quoted);
  }
}

TEST(QuotingTest, WithoutAUtf8LocaleEveryByteBeyondAsciiIsEscaped) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(Quoted("\xc3\xa4"), "'\\303\\244'");
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

struct ParameterCase {
  std::string_view capability;
  bool onlyNumbers;
};

TEST(CapabilityParametersTest, TextParametersAreFoundWhereverTheyAreUsed) {
  const ParameterCase cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", true},
      {"\x1b[%i%p1%s;%p2%dH", false},
      {"\x1b[%p1%l%dm", false},
      {"\x1b[%p1%:-10sX", false},  // flags, width, then s
      {"\x1b[%p1%02.3dX", true},
      {"\x1b[%p1%ds", true},  // the s after %d is a plain character
      {"100%%s", true},       // a literal percent sign
      {"%'s'%c", true},       // the character constant s
      {"%p1%Ps%gs%d", true},  // the variable s
      {"%{115}%c", true},
      {"%?%p9%t\x1b(0%e\x1b(B%;\x1b[0%?%p6%t;1%;m", true},
      {"%?%p1%t%p2%s%;", false},
      {"%{12", true},  // unfinished: nothing taken as a text
      {"%", true},
      {"", true},
  };
  for (const ParameterCase& c : cases) {
    EXPECT_EQ(TakesOnlyNumbers(c.capability), c.onlyNumbers) << c.capability;
  }
}

}  // namespace
}  // namespace talven
