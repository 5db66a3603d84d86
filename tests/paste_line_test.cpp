// The grammar of a pasted line: what the line does, in a table of the forms
// people copy.
#include "calc/paste_line.h"
#include "calc/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "tests/built_locale.h"
#include "tests/scratch_directory.h"

namespace talven {
namespace {

constexpr NumberMarks kPoint{};
constexpr NumberMarks kComma{',', false};
constexpr NumberMarks kSpaces{',', true};

struct LineCase {
  std::string line;
  NumberMarks marks;
  std::string reads;  // the keys, "-" first for a negative figure; "" nothing; "!" and a reason
};

// "!" and the reason for a line not read.
std::string Reading(const PastedLine& line) {
  switch (line.kind) {
    case PastedLine::Kind::kNothing:
      return "";
    case PastedLine::Kind::kKeys:
      return (line.negative ? "-" : "") + line.keys;
    case PastedLine::Kind::kNotRead:
      return "!" + std::string(line.reason);
  }
  return "?";
}

const std::string kTwo = "!" + std::string(not_read::kTwoFigures);
const std::string kNoFigure = "!" + std::string(not_read::kNoFigure);
const std::string kLone = "!" + std::string(not_read::kLoneOperator);
const std::string kInside = "!" + std::string(not_read::kSignInside);
const std::string kTooLong = "!" + std::string(not_read::kTooLong);

const LineCase kDecimalCases[] = {
    // Nothing to add.
    {"", kPoint, ""},
    {" \t ", kPoint, ""},
    {"Amount", kPoint, ""},
    {"Date\tLabel\tAmount", kPoint, ""},
    {"2024-01-15 12:30 Opening", kPoint, ""},
    {"15.01.2024 1/15/24 12:30:45", kPoint, ""},
    // One figure, and what is around it.
    {"12", kPoint, "12"},
    {"  007 ", kPoint, "007"},
    {"Coffee 3.50", kPoint, "3.50"},
    {"2024-01-15\t-12.50", kPoint, "-12.50"},
    {"(25.00)", kPoint, "-25.00"},
    {"25.00-", kPoint, "-25.00"},
    {"\u201325", kPoint, "-25"},
    {"\u22125", kPoint, "-5"},
    {"+5", kPoint, "5"},
    {"$1,200", kPoint, "1200"},
    {"\u20ac300", kPoint, "300"},
    {"300\u20ac", kPoint, "300"},
    {"-$4.99", kPoint, "-4.99"},
    {"US$5", kPoint, "5"},
    {"EUR 12.50", kPoint, "12.50"},
    {".5", kPoint, ".5"},
    {"5.", kPoint, "5."},
    // Grouping and the decimal mark.
    {"1,234.50", kPoint, "1234.50"},
    {"1.234,50", kPoint, "1234.50"},
    {"1.234,50", kComma, "1234.50"},
    {"12,5", kPoint, "12.5"},
    {"12,5", kComma, "12.5"},
    {"1,234", kPoint, "1234"},
    {"1,234", kComma, "1.234"},
    {"12.500", kPoint, "12.500"},
    {"12.500", kComma, "12500"},
    {"0,500", kPoint, "0.500"},
    {"1,234,567", kComma, "1234567"},
    {"1.234.567", kPoint, "1234567"},
    {"1'234.50", kPoint, "1234.50"},
    {"1\u2019234.50", kPoint, "1234.50"},
    {"1\u00a0234,50", kComma, "1234.50"},
    {"1\u202f234,50", kPoint, "1234.50"},
    {"1 234,50", kSpaces, "1234.50"},
    {"1 234,50", kComma, kTwo},
    {"1,23,4", kPoint, kNoFigure},
    {"1.2.3", kPoint, kNoFigure},
    {"1,234.5.6", kPoint, kNoFigure},
    // Exponents.
    {"1e3", kPoint, "1000"},
    {"1.5E-3", kPoint, "0.0015"},
    {"2.50e1", kPoint, "25.0"},
    {"1,5e2", kComma, "150"},
    {"1,000e3", kPoint, kNoFigure},
    {"1e999", kPoint, kTooLong},
    {"1e300", kPoint, kTooLong},
    {"1e254", kPoint, "1" + std::string(254, '0')},
    // Calculations.
    {"12+3*4=", kPoint, "12+3*4="},
    {"12 + 3", kPoint, "12+3"},
    {"3/4", kPoint, "3/4"},
    {"2^3=", kPoint, "2^3="},
    {"6\u00d77", kPoint, "6*7"},
    {"-6+3", kPoint, "-6+3"},
    {"3*", kPoint, "3*"},
    {"12 - 3", kPoint, "12-3"},
    {"12*-3", kPoint, kNoFigure},
    {"12 * -3", kPoint, kInside},
    // Not read.
    {"3\t4.50", kPoint, kTwo},
    {"Invoice 1042  $99.00", kPoint, kTwo},
    {"12 -3", kPoint, kTwo},
    {"555-1234", kPoint, kNoFigure},
    {"2024-01", kPoint, kNoFigure},
    {"A12 3.50", kPoint, kNoFigure},
    {"12abc", kPoint, kNoFigure},
    {"5%", kPoint, kNoFigure},
    {"Coffee - 3.50", kPoint, kLone},
    {"= 12", kPoint, kLone},
    {"1" + std::string(255, '0'), kPoint, kTooLong},
    {"15,-", kComma, kNoFigure},
    {"Price 15.\u2013", kPoint, kNoFigure},
    {"Total \u0661\u0662", kPoint, kNoFigure},
    {"\uff11\uff12", kPoint, kNoFigure},
    {"\xff"
     "12",
     kPoint, kNoFigure},
};

TEST(PastedLineTest, DecimalForms) {
  for (const LineCase& c : kDecimalCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Reading(ReadPastedLine(c.line, false, c.marks)), c.reads);
    // An ASCII line is read straight from its bytes unless a plain space may
    // group; where none stands between digits both ways must agree.
    if (c.line.find(' ') == std::string::npos) {
      NumberMarks spaces = c.marks;
      spaces.spaceGroups = !spaces.spaceGroups;
      EXPECT_EQ(Reading(ReadPastedLine(c.line, false, spaces)), c.reads) << "the other way";
    }
  }
}

const LineCase kHexCases[] = {
    {"ff", kPoint, "ff"},
    {"Coffee FF", kPoint, "FF"},
    {"-a0", kPoint, "-a0"},
    {"cafe", kPoint, "cafe"},
    {"ff+1=", kPoint, "ff+1="},
    {"ff+a", kPoint, "ff+a"},
    {"bad cafe", kPoint, kTwo},
    {"12.50", kPoint, kNoFigure},
    {"0x1F", kPoint, kNoFigure},
    {"1e3", kPoint, "1e3"},
    {"2024-01-15 ff", kPoint, "ff"},
    {std::string(256, 'f'), kPoint, kTooLong},
};

TEST(PastedLineTest, HexadecimalFieldsAreAllDigitsOrNothing) {
  for (const LineCase& c : kHexCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Reading(ReadPastedLine(c.line, true, c.marks)), c.reads);
  }
}

// Well-formed characters come whole; a byte no character begins with stands
// on its own as U+FFFD, and the bytes after it are read afresh.
TEST(Utf8Test, BrokenBytesStandAlone) {
  constexpr char32_t X = kBrokenCharacter;
  const struct {
    std::string text;
    std::u32string characters;
  } cases[] = {
      {"a\u00e9\u20ac\U0001F600", U"a\u00e9\u20ac\U0001F600"},
      {"\xc0\xaf", {X, X}},         // overlong
      {"\xed\xa0\x80", {X, X, X}},  // a surrogate
      {"\xe2\x82"
       "1",
       {X, X, U'1'}},  // cut off
      {"\x80"
       "5\xf5",
       {X, U'5', X}},                      // stray continuation, no lead
      {"\xf4\x90\x80\x80", {X, X, X, X}},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.characters) << c.text;
}

// The locale's marks, without the process's numeric locale changing: the
// point stays the point in everything the program writes.
TEST(NumberMarksTest, ComeFromTheLocaleNamed) {
  EXPECT_EQ(NumberMarksOf("C").decimal, '.');
  EXPECT_EQ(NumberMarksOf("no_SUCH.locale").decimal, '.');
  const testing::ScratchDirectory directory;
  ASSERT_TRUE(testing::BuildLocale(directory.path(), "de_DE.UTF-8"));
  ASSERT_TRUE(testing::BuildLocale(directory.path(), "fr_FR.UTF-8"));
  ASSERT_TRUE(testing::BuildLocale(directory.path(), "en_US.UTF-8"));
  setenv("LOCPATH", directory.path().c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();  // glibc's newlocale keeps the LOCPATH list it splits
#endif
  const NumberMarks german = NumberMarksOf("de_DE.UTF-8");
  const NumberMarks french = NumberMarksOf("fr_FR.UTF-8");
  const NumberMarks english = NumberMarksOf("en_US.UTF-8");
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  unsetenv("LOCPATH");
  EXPECT_EQ(german.decimal, ',');
  EXPECT_FALSE(german.spaceGroups);
  EXPECT_EQ(french.decimal, ',');
  EXPECT_TRUE(french.spaceGroups);
  EXPECT_EQ(english.decimal, '.');
  EXPECT_FALSE(english.spaceGroups);
  char written[16];
  std::snprintf(written, sizeof written, "%.1f", 1.5);
  EXPECT_STREQ(written, "1.5") << "the process's own locale is untouched";
}

}  // namespace
}  // namespace talven
