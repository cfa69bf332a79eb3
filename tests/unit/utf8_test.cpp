#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

// Each byte that begins no well-formed sequence becomes one U+FFFD; the
// bytes after it are read afresh, so a sequence cut short keeps what
// follows it.
TEST(ValidUtf8, ReplacesEachByteThatBeginsNoSequence) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"Citro\xC3\xABn \xE2\x82\xAC \xF0\x9F\x9A\x97", "Citro\xC3\xABn \xE2\x82\xAC \xF0\x9F\x9A\x97"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"Citro\xEBn", "Citro" + r + "n"},                  // Latin-1
      {"\x80" "a\xBF", r + "a" + r},                      // stray continuation bytes
      {"\xC0\xAF", r + r},                                // overlong "/"
      {"\xE0\x80\xAF", r + r + r},                        // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},                        // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},                // past U+10FFFF
      {"\xF5\x80", r + r},                                // no lead byte at all
      {"\xE2\x82", r + r},                                // cut short by the end
      {"\xE2\x82" "a", r + r + "a"},                      // cut short by the next character
      {"\xC3\xAB\xC3", "\xC3\xAB" + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // a NUL is well-formed
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ValidUtf8(text), want) << testing::PrintToString(text);
}

TEST(Utf8SequenceLength, GivesTheLengthAtAnyPosition) {
  const std::string text = "a\xC3\xAB\xE2\x82\xAC\xF0\x9F\x9A\x97\x80";
  const size_t want[] = {1, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0};
  for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(Utf8SequenceLength(text, i), want[i]) << "at " << i;
}

}  // namespace
