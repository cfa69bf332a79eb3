/*
 * Pins the text helpers at their edges: whole-number conversion, trimming and HTML escaping. Each
 * refused number goes through both StrToInt, which throws, and StrToIntDef, which returns the
 * given default.
 */
#include "base/errors.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct IntCase {
  const char* text;
  std::optional<int32_t> want;  // nullopt: refused
};

TEST(StrToInt, FollowsTheTextToIntegerRule) {
  // Leading blanks are skipped, but a trailing blank or a leading tab is refused. The prefixes $,
  // x and 0x mean hexadecimal, which ends at 7fffffff and takes no minus sign: $80000000 is
  // refused rather than wrapped to a negative number.
  const IntCase cases[] = {
      {"7", 7},           {" 7", 7},          {"   -12", -12},     {"+5", 5},
      {"$1F", 31},        {"x1f", 31},        {"X10", 16},        {"0x1F", 31},
      {"0X7fffffff", 2147483647},             {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},              {"007", 7},
      {"7 ", std::nullopt},  {"", std::nullopt},    {" ", std::nullopt},
      {"-", std::nullopt},   {"$", std::nullopt},   {"0x", std::nullopt},
      {"2147483648", std::nullopt},           {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},            {"-$1F", std::nullopt},
      {"1.5", std::nullopt}, {"abc", std::nullopt}, {"\t7", std::nullopt},
      {"12a", std::nullopt}, {"$1G", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.want) {
      EXPECT_EQ(StrToInt(c.text), *c.want) << "text: '" << c.text << "'";
    } else {
      EXPECT_THROW(StrToInt(c.text), ConvertError) << "text: '" << c.text << "'";
      EXPECT_EQ(StrToIntDef(c.text, -1), -1) << "text: '" << c.text << "'";
    }
  }
}

TEST(StrToInt, RefusalNamesTheText) {
  try {
    StrToInt("19x9");
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'19x9' is not a valid integer value");
  }
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
  EXPECT_EQ(Trim(" \t2005\r\n "), "2005");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
  // Where char is signed these bytes are negative, so a plain comparison with the blank would trim
  // them away.
  EXPECT_EQ(Trim("\xC3\xA9"), "\xC3\xA9");  // bytes above 127 stay
}

TEST(HtmlEscape, EscapesTheFiveCharacters) {
  EXPECT_EQ(HtmlEscape("A&B <x> \"q\" 'a'"), "A&amp;B &lt;x&gt; &quot;q&quot; &#39;a&#39;");
  EXPECT_EQ(HtmlEscape("Citro\xC3\xABn"), "Citro\xC3\xABn");
}

}  // namespace
