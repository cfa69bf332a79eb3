// Which client a request's client text loads, and the branding it brings.
#include "tests/cgi/frame_lines.h"
#include "tests/support/cgi_site.h"
#include "tests/support/client_row.h"

#include <gtest/gtest.h>

namespace korvan_test {
namespace {

// Ends just after the value's opening quote, so the text that follows a match is the value itself.
// The attributes must stand in exactly this order for the search to find them.
const std::string kHidden = "<input type=\"hidden\" id=\"Company_Name\" name=\"Company_Name\" value=\"";

// The client name the vehicle-type page sends on, or "</html>" when the
// page is that line alone.
std::string LoadedClient(const CgiResult& r) {
  // The whole body must be this one line. A page that merely ends with the closing tag goes on to
  // the search below.
  if (r.Body() == "</html>\r\n") return "</html>";
  size_t at = r.Body().find(kHidden);
  // The page takes the place of the name, so a failed comparison prints what was served.
  if (at == std::string::npos) return "<no page: " + r.Body() + ">";
  at += kHidden.size();
  // Reads up to the closing quote and leaves HTML entities as they are: a client name with an
  // ampersand would come back escaped.
  return r.Body().substr(at, r.Body().find('"', at) - at);
}

class ClientProfile : public ::testing::TestWithParam<SiteKind> {
 protected:
  void SetUp() override {
    KORVAN_SKIP_UNLESS_READY(GetParam());
    site_ = std::make_unique<Site>(GetParam());
    // The rows are made to collide. ID 8 is named 123 while ID 123 is Acme, "7 " differs from the
    // number 7 by a blank alone, and 31 is hexadecimal 1F. The client named -1 has the lowest ID,
    // 5, and is the one expected where a pattern matches every row. A new row can change which
    // client a case below finds.
    site_->Sql(ClientRow(ClientSpec(5, "-1")) +
               ClientRow(ClientSpec(7, "Seven")) +
               ClientRow(ClientSpec(8, "123")) +
               ClientRow(ClientSpec(31, "Hex")) +
               ClientRow(ClientSpec(40, "7 ")) +
               ClientRow(ClientSpec(123, "Acme")));
  }
  std::unique_ptr<Site> site_;
};

TEST_P(ClientProfile, ClientTextIsAnIdWhenItReadsAsAnIntegerAndANamePatternOtherwise) {
  // The left side goes into the query string as it stands, so it is already URL-encoded: %20 is a
  // blank, %24 a dollar sign and %25 a percent sign. In a name, an underscore stands for one
  // character and a percent sign for any run of them, and case is ignored.
  const std::pair<const char*, const char*> cases[] = {
      {"7", "Seven"},      {"+7", "Seven"},   {"%207", "Seven"},   // a leading blank is skipped
      {"7%20", "7 "},       // a trailing blank makes it a name
      {"%241F", "Hex"},     // $1F
      {"0x1f", "Hex"},
      {"-1", "-1"},         // -1 means "not an id": looked up as the name -1
      {"123", "Acme"},      // by id, not the client named 123
      {"Acme", "Acme"},     {"acme", "Acme"},  {"Ac_e", "Acme"}, {"A%25", "Acme"},
      {"%25", "-1"},        // "%" matches every row: the first one
      {"99", "</html>"},    {"Nobody", "</html>"}, {"", "</html>"},
  };
  for (const auto& [query_value, want] : cases) {
    EXPECT_EQ(LoadedClient(site_->Run({"/GetType", std::string("Company=") + query_value, ""})), want)
        << "Company=" << query_value;
  }
}

TEST_P(ClientProfile, PostedClientNameCountsWhenTheQueryHasNone) {
  EXPECT_EQ(LoadedClient(site_->Run({"/GetType", "", "Company_Name=Hex"})), "Hex");
  // An empty Company counts as none, so the posted name is used.
  EXPECT_EQ(LoadedClient(site_->Run({"/GetType", "Company=", "Company_Name=Hex"})), "Hex");
  EXPECT_EQ(LoadedClient(site_->Run({"/GetType", "Company=Seven", "Company_Name=Hex"})), "Seven");
  // A client named 123 reached by its name travels on as 123: the next page
  // reads that as id 123.
  EXPECT_EQ(LoadedClient(site_->Run({"/GetType", "", "Company_Name=123"})), "Acme");
}

TEST_P(ClientProfile, NullFlagsAndTitleLoadAsFalseAndEmpty) {
  // Written out by hand so that the columns hold NULL itself, not false or an empty text.
  site_->Sql("INSERT INTO kv_Client (ID, Name, Disclaimer, Logo, QQLogo, StyleSheet, Title, ShowTrade, ShowRetail) "
             "VALUES (50, 'Nulls', NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
  CgiResult r = site_->Run({"/form", "Company=Nulls", ""});
  EXPECT_EQ(LoadedClient(r), "Nulls");
  // Index 2 is the line after "<html>" and "<head>", where a style sheet link would stand.
  EXPECT_EQ(r.Lines()[2], " <script language=\"JavaScript\">");  // no style sheet
  EXPECT_EQ(r.Body().find("<h1"), std::string::npos);
  EXPECT_EQ(r.Body().find("DISCLAIMER"), std::string::npos);
}

TEST_P(ClientProfile, ALookupThatFailsGivesAnEmptyPageAndANoMatchGivesTheClosingTagAlone) {
  // Seven still has its row, so its empty page comes from the missing column. Nobody matches no
  // row and still gets the closing tag: the column matters only once a client is found.
  site_->Sql("ALTER TABLE kv_Client DROP COLUMN Title;");
  EXPECT_EQ(site_->Run({"/form", "Company=Seven", ""}).Body(), "");
  EXPECT_EQ(site_->Run({"/form", "Company=Nobody", ""}).Body(), "</html>\r\n");
}

// A client's flags and the lines they put on the page. The name is also the stem of the client's
// own files, as in css/sheet.css and images/own.jpg.
struct BrandingCase {
  const char* name;
  bool stylesheet, logo, qqlogo;
  std::vector<std::string> head;       // between "<head>" and the script
  std::vector<std::string> logo_cell;  // between the outer table's first cell and the content cell
};

TEST_P(ClientProfile, BrandingFollowsTheFlags) {
  const std::string path = "http://localhost:8080/cgi-bin/";
  const std::string publisher = std::string("<a href=\"") + KORVAN_PUBLISHER_URL + "\"><img src=\"" + path +
                                "images/qqlogo.jpg\" alt=\"Visit the Quorran website\"></a>";
  // With either logo the table has two rows, the client's logo above the publisher's, and the row
  // of an absent logo stays empty. With neither there is a single empty cell.
  const std::string open = "<table><tr align=\"center\"><td>", close = "</td></tr></table>",
                    between = "</td></tr><tr align=\"center\"><td>";
  const BrandingCase cases[] = {
      {"none", false, false, false, {}, {open, close}},
      {"sheet", true, false, false, {"<link rel=\"stylesheet\" href=\"" + path + "css/sheet.css\" type=\"text/css\" />"},
       {open, close}},
      {"own", false, true, false, {}, {open, "<img src=\"" + path + "images/own.jpg\" align=\"left\">", between, close}},
      {"pub", false, false, true, {}, {open, between, publisher, close}},
      {"Bo & 'th'", true, true, true,
       {"<link rel=\"stylesheet\" href=\"" + path + "css/Bo &amp; &#39;th&#39;.css\" type=\"text/css\" />"},
       {open, "<img src=\"" + path + "images/Bo &amp; &#39;th&#39;.jpg\" align=\"left\">", between, publisher, close}},
  };
  // The cases take IDs 61 to 65, clear of the rows from SetUp. Each client is requested by ID, so
  // the name with an ampersand needs no URL encoding.
  int id = 60;
  for (const auto& c : cases) {
    site_->Sql(ClientRow(ClientSpec(++id, c.name).Logo(c.logo).QQLogo(c.qqlogo).StyleSheet(c.stylesheet)));
    std::vector<std::string> want =
        Join({{"<html>", "<head>"}, c.head, NoRightClickScript(),
              {"</head>", "<body>", "<table><tr><td valign=\"top\">"}, c.logo_cell,
              {"</td><td align=\"left\" valign=\"top\">"}});
    std::vector<std::string> lines = site_->Run({"/GetType", "Company=" + std::to_string(id), ""}).Lines();
    // Only the start of the page is compared. The smaller size is taken so that a short page isn't
    // padded with empty lines.
    lines.resize(std::min(lines.size(), want.size()));
    EXPECT_EQ(lines, want) << c.name;
  }
}

TEST_P(ClientProfile, ServerPathIsTheProgramsFolderUrl) {
  // The style sheet link is where the page shows the address under test.
  site_->Sql(ClientRow(ClientSpec(70, "S").StyleSheet()));
  // A last segment of korvan.exe, in upper or lower case, is dropped, and only once; any other
  // script name is kept whole with a slash added. An empty host leaves three slashes in a row, and
  // a quote in the host is escaped.
  const std::pair<std::map<std::string, std::string>, const char*> cases[] = {
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}}, "http://localhost:8080/cgi-bin/"},
      {{{"SCRIPT_NAME", "/cgi-bin/KORVAN.EXE"}}, "http://localhost:8080/cgi-bin/"},
      {{{"SCRIPT_NAME", "/app/other.cgi"}}, "http://localhost:8080/app/other.cgi/"},
      {{{"SCRIPT_NAME", "/korvan.exe/korvan.exe"}}, "http://localhost:8080/korvan.exe/"},
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}, {"HTTP_HOST", ""}}, "http:///cgi-bin/"},
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}, {"HTTP_HOST", "a\"b"}}, "http://a&quot;b/cgi-bin/"},
      // The scheme is the request's: a page over TLS links its files over TLS.
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}, {"HTTPS", "on"}}, "https://localhost:8080/cgi-bin/"},
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}, {"HTTPS", "ON"}}, "https://localhost:8080/cgi-bin/"},
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}, {"HTTPS", "off"}}, "http://localhost:8080/cgi-bin/"},
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}, {"REQUEST_SCHEME", "https"}}, "https://localhost:8080/cgi-bin/"},
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}, {"REQUEST_SCHEME", "http"}}, "http://localhost:8080/cgi-bin/"},
      {{{"SCRIPT_NAME", "/cgi-bin/korvan.exe"}, {"HTTPS", "on"}, {"REQUEST_SCHEME", "https"}},
       "https://localhost:8080/cgi-bin/"},
  };
  for (const auto& [env, want] : cases) {
    std::vector<std::string> lines = site_->Run({"/GetType", "Company=S", "", env}).Lines();
    // Guards the index below; a shorter page ends the test here.
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[2], std::string("<link rel=\"stylesheet\" href=\"") + want + "css/S.css\" type=\"text/css\" />");
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, ClientProfile, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
