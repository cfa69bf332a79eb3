/*
 * Checks how form text becomes fields: splitting it into pieces, decoding them and looking values
 * up by name. DecodePiece is tried alone first, then through FieldList::Parse, which lets the same
 * DecodeError out.
 */
#include "base/errors.h"
#include "web/form_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(DecodePiece, DecodesPlusEscapesAndDoublePercent) {
  // The text is decoded in one pass: in "a=%%41" the doubled percent yields one percent, and the
  // 41 after it stays plain text instead of becoming "A".
  const std::pair<const char*, const char*> cases[] = {
      {"a=1+2%2B3%25", "a=1 2+3%"},
      {"a=%%", "a=%"},
      {"a=%41%62", "a=Ab"},
      {"a=%c3%a9", "a=\xC3\xA9"},
      {"a=b%3Dc%26d", "a=b=c&d"},
      {"a=%%41", "a=%41"},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(DecodePiece(raw), want) << raw;
}

TEST(DecodePiece, ReportsMalformedEscapesWithTheirPosition) {
  // Positions count from 1 and point at the percent sign, the fourth character of "a=5%4". The
  // first message is for text that ends too soon after it, the second for two characters that are
  // not both hex digits.
  const std::pair<const char*, const char*> cases[] = {
      {"a=5%4", "Error decoding URL style (%XX) encoded string at position 4"},
      {"a=%", "Error decoding URL style (%XX) encoded string at position 3"},
      {"a=%zz1", "Invalid URL encoded character (%zz) at position 3"},
      {"ab%4%", "Invalid URL encoded character (%4%) at position 3"},
  };
  for (const auto& [raw, message] : cases) {
    try {
      DecodePiece(raw);
      ADD_FAILURE() << raw << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_STREQ(e.what(), message) << raw;
    }
  }
}

TEST(FieldList, SplitsAtAmpersandAndLineEndsAndDropsEmptyPieces) {
  FieldList fields = FieldList::Parse("a=1&&b=2\r\nc=3\n&d\re=5&");
  EXPECT_EQ(fields.Pieces(), (std::vector<std::string>{"a=1", "b=2", "c=3", "d", "e=5"}));
}

TEST(FieldList, LooksUpByNameWithoutCaseAndTakesTheFirst) {
  // Company_Name holds an escaped ampersand, so pieces must be split before they are decoded; the
  // other way round its value would be cut off after "Acme".
  FieldList fields = FieldList::Parse("Variant=A&variant=B&flag&x=&Company_Name=Acme+%26+Co");
  EXPECT_EQ(fields.Value("variant"), "A");
  EXPECT_EQ(fields.Value("VARIANT"), "A");
  EXPECT_EQ(fields.Value("flag"), "");   // a piece without "=" never matches
  EXPECT_EQ(fields.Value("x"), "");
  EXPECT_EQ(fields.Value("missing"), "");
  EXPECT_EQ(fields.Value("company_name"), "Acme & Co");
}

TEST(FieldList, FailsOnTheFirstMalformedPiece) {
  EXPECT_THROW(FieldList::Parse("ok=1&a=5%4"), DecodeError);
}

}  // namespace
