#include "web/own_pages.h"

#include <gtest/gtest.h>

namespace {

struct OwnPageCase {
  const char* url;  // the Referer
  const char* host = "wizard.example";
  const char* script = "/cgi-bin/korvan.exe";
};

// The script's own pages, however the path is spelt and whatever follows
// it: the path as the web server reads it (dot segments removed, repeated
// slashes folded, escapes of unreserved characters decoded), on the host
// the request names.
TEST(IsOwnPage, KnowsTheScriptsPagesOnItsHostHoweverTheirPathIsSpelt) {
  const OwnPageCase cases[] = {
      {"http://wizard.example/cgi-bin/korvan.exe"},
      {"https://wizard.example/cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example/cgi-bin/korvan.exe/"},
      {"http://wizard.example/cgi-bin/korvan.exe?Company_Name=Disc"},
      {"http://wizard.example/cgi-bin/korvan.exe#top"},
      {"http://wizard.example//cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example/cgi-bin///korvan.exe/GetType"},
      {"http://wizard.example/cgi-bin/./korvan.exe/GetType"},
      {"http://wizard.example/site/../cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example/../cgi-bin/korvan.exe"},
      {"http://wizard.example/cgi-bin/korvan.exe/."},
      {"http://wizard.example/cgi-bin/%6Borvan.exe/GetType"},
      {"http://wizard.example/%63gi-bin/korvan%2eexe"},
      {"http://wizard.example/%2E/cgi-bin/%2e%2E/cgi-bin/korvan.exe"},
      {"http://WIZARD.Example/cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example:80/cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example:/cgi-bin/korvan.exe/GetType"},
      {"https://wizard.example:443/cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example/cgi-bin/korvan.exe/GetType", "wizard.example:80"},
      {"http://wizard.example:8080/cgi-bin/korvan.exe/GetType", "Wizard.Example:8080"},
      {"http://[::1]:8080/cgi-bin/korvan.exe", "[::1]:8080"},
      {"http://user@wizard.example/cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example/cgi-bin/korvan.exe/GetType", "wizard.example", "/cgi-bin//./korvan%2Eexe"},
  };
  for (const OwnPageCase& c : cases)
    EXPECT_TRUE(IsOwnPage(c.url, c.host, c.script)) << c.url << " on " << c.host << c.script;
}

// Any other page, whatever its path: another host or port, a name that
// only begins with the script's, a path that leaves the script.
TEST(IsOwnPage, LeavesEveryOtherPageForeign) {
  const OwnPageCase cases[] = {
      {"http://other.example/cgi-bin/korvan.exe/GetType"},
      {"https://wizard.example.other/cgi-bin/korvan.exe"},
      {"http://wizard.example@other.example/cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example:8080/cgi-bin/korvan.exe/GetType"},
      {"https://wizard.example:80/cgi-bin/korvan.exe/GetType"},
      {"http://wizard.example/cgi-bin/korvan.exe", "wizard.example:8080"},
      {"http://[::1]/cgi-bin/korvan.exe", "[::1]:8080"},
      {"http://wizard.example/cgi-bin/korvan.exe2/page"},
      {"http://wizard.example/cgi-bin/korvan.exeX"},
      {"http://wizard.example/cgi-bin/korvan.exe/../cars"},
      {"http://wizard.example/cgi-bin/korvan.exe%2FGetType"},
      {"http://wizard.example/cgi-bin/korvan"},
      {"http://wizard.example/cgi-bin/"},
      {"http://wizard.example?/cgi-bin/korvan.exe"},
      {"http://wizard.example/cars#/cgi-bin/korvan.exe"},
      {"http://wizard.example"},
      {"https://other.example/?back=https://wizard.example/cgi-bin/korvan.exe"},
      {"ftp://wizard.example/cgi-bin/korvan.exe"},
      {"/cgi-bin/korvan.exe/GetType"},
      {""},
      // A script without a name or a request without a host cannot tell
      // its own pages.
      {"http://wizard.example/cgi-bin/korvan.exe", "wizard.example", ""},
      {"http://wizard.example/", "wizard.example", ""},
      {"http://wizard.example/cgi-bin/korvan.exe", ""},
  };
  for (const OwnPageCase& c : cases)
    EXPECT_FALSE(IsOwnPage(c.url, c.host, c.script)) << c.url << " on " << c.host << c.script;
}

TEST(NormalisedPath, DecodesUnreservedEscapesFoldsSlashesAndRemovesDotSegments) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"/", "/"},
      {"/a/b", "/a/b"},
      {"/a/b/", "/a/b/"},
      {"/a/b/c/./../../g", "/a/g"},
      {"/a/b/.", "/a/b/"},
      {"/a/b/..", "/a/"},
      {"/..", "/"},
      {"/../../a", "/a"},
      {"/a/.b/..c/...", "/a/.b/..c/..."},
      {"//a///b//", "/a/b/"},
      {"/a//../b", "/b"},  // folded first, as the web server does: "/a/../b"
      {"/%7Euser/%41%2d%5F%2e%30", "/~user/A-_.0"},
      {"/%2e%2E/a/%2E/b", "/a/b"},
      {"/a%2fb%3f%c3%ab", "/a%2Fb%3F%C3%AB"},  // reserved and non-ASCII bytes stay escaped
      {"/a%/b%4/c%zz%", "/a%/b%4/c%zz%"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(NormalisedPath(path), want) << path;
}

}  // namespace
