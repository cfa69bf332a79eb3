// What a client's page options may hold: the rules by tables of cases.
#include "wizard/page_options.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameAncestors, TakesSelfNoneAloneAndSchemeAndHostSources) {
  // An empty fault means the list is accepted. The cases cover a wildcard as the whole host or its
  // first label, a port given as a number or *, a bare trailing slash, and spaces or tabs between
  // and around sources.
  for (const char* good : {"'self'", "'none'", "https://dealer.example", "http://127.0.0.1:8080",
                           "https://*.dealer.example:8443", "https://dealer.example/", "https://dealer.example:*",
                           "https://*", "'self'   https://a.example\thttps://b.example", "  https://a.example  "})
    EXPECT_EQ(wizard::FrameAncestorsFault(good), "") << good;
}

TEST(FrameAncestors, RefusesWhatAHeaderCannotCarryOrABrowserWouldReadOtherwise) {
  // Each reason is a fragment to be found in the fault, so the rest of the wording may change. A
  // semicolon would end the directive and a comma would split the header into two policies, hence
  // their own messages. The non-ASCII literal is in two pieces because a hex escape takes every
  // hex digit after it, and the "a" of "aler" would join \xa9. Port 84433 lies above the highest
  // port, 65535.
  const std::pair<const char*, const char*> cases[] = {
      {"", "names no source"},
      {" \t ", "names no source"},
      {"https://a.example; script-src *", "\";\""},
      {"https://a.example,https://b.example", "\",\""},
      {"https://a.example\r\nSet-Cookie: x=1", "control character"},
      {"https://a.example\n", "control character"},
      {"https://d\xc3\xa9" "aler.example", "beyond ASCII"},
      {"'none' 'self'", "'none' stands alone"},
      {"https://a.example 'none'", "'none' stands alone"},
      {"*", "the source * is not"},
      {"dealer.example", "the source dealer.example is not"},
      {"https:", "is not"},
      {"ftp://dealer.example", "is not"},
      {"'unsafe-inline'", "is not"},
      {"\"https://a.example\"", "is not"},
      {"https://dealer.example/path", "is not"},
      {"https://dealer.example:84433", "is not"},
      {"https://dealer.example:", "is not"},
      {"https://-dealer.example", "is not"},
      {"https://dealer..example", "is not"},
      {"https://dealer.*.example", "is not"},
      {"https://user@dealer.example", "is not"},
  };
  for (const auto& [sources, reason] : cases) {
    const std::string fault = wizard::FrameAncestorsFault(sources);
    EXPECT_NE(fault.find(reason), std::string::npos) << "[" << sources << "] gave: " << fault;
  }
}

TEST(LanguageTag, IsLettersDigitsAndHyphensFromALetterUpTo35) {
  // The last tag is exactly 35 long: three groups of ten, three hyphens and two letters. The last
  // bad tag adds one letter, making 36.
  for (const char* good : {"en", "de-CH", "sr-Latn-RS", "x", "zh-Hant-TW", "abcdefghij-abcdefghij-abcdefghij-ab"})
    EXPECT_TRUE(wizard::IsLanguageTag(good)) << good;
  for (const char* bad : {"", "1en", "-en", "en GB", "en_GB", "en\"", "en<", "\xc3\xa9n",
                          "abcdefghij-abcdefghij-abcdefghij-abc"})
    EXPECT_FALSE(wizard::IsLanguageTag(bad)) << bad;
}

}  // namespace
